#include "common/emitter/GeneratedFunction.h"

#include "common/RecompilerCodeArea.h"
#include "common/emitter/CodePosition.h"
#include "common/emitter/Frames.h"
#include "common/emitter/GeneralForms.h"

using namespace x86Emitter;

FunctionWriter::FunctionWriter() : FunctionWriter(RecompilerCodeArea::Base() + RecompilerCodeArea::kEeOffset)
{
}

FunctionWriter::FunctionWriter(uint8_t* start)
{
  SetCodePointer(start);
}

const void* FunctionWriter::Write(const std::function<void()>& body, FrameShape shape)
{
  uint8_t* const entry = GetCodePointer();
  for (int32_t pushed = 0; pushed < shape.extra; pushed += 8)
    EmitPushReg(RAX);
  StackFrameRecord record{};
  EmitFunctionPrologue(&record, shape.base_frame, shape.save_base_pointer, shape.extra);
  body();
  EmitFunctionEpilogue(record);
  if (shape.extra)
    EmitAluRegImm(kAdd, RSP, shape.extra);
  EmitRet();
  return entry;
}
