#pragma once

#include <cstdint>

// A setjmp/longjmp pair that restores the System V callee-saved registers and jumps back without
// running destructors or unwinding anything. Every frame it abandons must therefore be free of
// objects with destructors. The MXCSR and x87 control words are not saved.
struct alignas(16) jmpctx
{
  uint64_t rip; // where the save call returns to
  uint64_t rbx;
  uint64_t rsp; // the stack pointer after the save call returns
  uint64_t rbp;
  uint64_t r12;
  uint64_t r13;
  uint64_t r14;
  uint64_t r15;
};

extern "C" {
// 0 when called; the value passed to jmpctx_resume when resumed (0 stays 0).
__attribute__((returns_twice)) int jmpctx_save(jmpctx* ctx);
// Only to a save point on the same thread whose frame is still alive.
[[noreturn]] void jmpctx_resume(jmpctx* ctx, int value);
}
