#pragma once

#include "common/emitter/CodeBuffer.h"
#include "common/emitter/JitCall.h"

#include <cstdint>
#include <functional>

// Functions of the Windows x64 convention written by the emitter: prologue, body, epilogue, RET.
using BinaryFunction = uint64_t(VEMUX_JIT_CALL*)(uint64_t first, uint64_t second);

struct FrameShape
{
  bool base_frame = false;
  bool save_base_pointer = false;
  int32_t extra = 0; // bytes pushed before the prologue and dropped after the epilogue
};

// Writes functions one after another from `start`; the thread's code pointer is restored when
// the writer goes.
class FunctionWriter
{
public:
  // Into the start of the recompiler code area, near this program: host functions are called
  // directly.
  FunctionWriter();
  // Into `start`.
  explicit FunctionWriter(uint8_t* start);

  const void* Write(const std::function<void()>& body, FrameShape shape = {});
  BinaryFunction WriteBinary(const std::function<void()>& body, FrameShape shape = {})
  {
    return reinterpret_cast<BinaryFunction>(const_cast<void*>(Write(body, shape)));
  }

private:
  ScopedCodePosition m_saved;
};
