#include "common/emitter/Frames.h"

#include "common/emitter/CodePosition.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/simd/SimdForms.h"
#include "common/emitter/simd/SimdRecords.h"

#include <iterator>

namespace x86Emitter {

namespace {

constexpr int32_t kSavedXmmBytes = 160; // XMM6-XMM15
constexpr int32_t kShadowSpaceBytes = 32;
constexpr RegOperand kPushedRegisters[] = {RBX, R12, R13, R14, R15, RDI, RSI};

// What keeps RSP 16-byte aligned below the pushes.
int32_t AlignmentPad(int32_t pushed_bytes)
{
  return (16 - pushed_bytes % 16) % 16;
}

MemOperand XmmSaveSlot(int i)
{
  MemOperand slot = MakeMemOperand(RSP, NoRegister, 0, 16 * i);
  slot.access_size = 16;
  return slot;
}

RegOperand SavedXmm(int i)
{
  return RegOperand{16, 6 + i};
}

} // namespace

void EmitFunctionPrologue(StackFrameRecord* record, bool base_frame, bool save_base_pointer, int32_t extra)
{
  record->base_frame = base_frame;
  record->save_base_pointer = save_base_pointer;
  record->pushed_bytes = extra + 8;
  if (base_frame || save_base_pointer)
  {
    EmitPushReg(RBP);
    if (base_frame)
      EmitMovRegReg(RBP, RSP);
    record->pushed_bytes += 8;
  }
  for (RegOperand reg : kPushedRegisters)
    EmitPushReg(reg);
  record->pushed_bytes += 8 * static_cast<int32_t>(std::size(kPushedRegisters));

  EmitAluRegImm(kAdd, RSP, -AlignmentPad(record->pushed_bytes));
  EmitAluRegImm(kSub, RSP, kSavedXmmBytes);
  for (int i = 0; i < 10; i++)
    EmitSimdStore(kMovaps, XmmSaveSlot(i), SavedXmm(i));
  EmitAluRegImm(kSub, RSP, kShadowSpaceBytes);

  if (CodeBase)
    EmitLoadAddress(RBX, CodeBase);
}

void EmitFunctionEpilogue(const StackFrameRecord& record)
{
  EmitAluRegImm(kAdd, RSP, kShadowSpaceBytes);
  for (int i = 0; i < 10; i++)
    EmitSimdLoad(kMovaps, SavedXmm(i), XmmSaveSlot(i));
  EmitAluRegImm(kAdd, RSP, kSavedXmmBytes);
  EmitAluRegImm(kAdd, RSP, AlignmentPad(record.pushed_bytes));
  for (size_t i = std::size(kPushedRegisters); i-- > 0;)
    EmitPopReg(kPushedRegisters[i]);
  if (record.base_frame)
    EmitByte(0xC9); // LEAVE
  else if (record.save_base_pointer)
    EmitPopReg(RBP);
}

} // namespace x86Emitter
