#pragma once

#include <cstdint>

// The frame of a generated function entered from host code under the Windows x64 convention: the
// callee-saved RBX, R12-R15, RDI, RSI and XMM6-XMM15 are kept, the stack is 16-byte aligned and 32
// bytes of shadow space lie below it for the host functions the body calls.
namespace x86Emitter {

// Filled by the prologue, read by the epilogue.
struct StackFrameRecord
{
  uint8_t base_frame;        // RBP set up as frame pointer (MOV RBP, RSP)
  uint8_t save_base_pointer; // RBP pushed without being set up
  int32_t pushed_bytes;      // below the caller's stack pointer: return address, pushes, extra
};

// `extra` counts bytes the caller already put on the stack below its return address. When a code
// base is set, RBX is loaded with it last.
void EmitFunctionPrologue(StackFrameRecord* record, bool base_frame, bool save_base_pointer, int32_t extra);
// Undoes the prologue; the caller writes the RET.
void EmitFunctionEpilogue(const StackFrameRecord& record);

} // namespace x86Emitter
