#pragma once

#include "common/emitter/JitCall.h"

#include <cstdint>

// Bits of CallWithSentinels' report: a register the callee did not give back.
enum SentinelBit : uint64_t
{
  kSentinelRbx = 1 << 0,
  kSentinelRbp = 1 << 1,
  kSentinelRsi = 1 << 2,
  kSentinelRdi = 1 << 3,
  kSentinelR12 = 1 << 4, // R13-R15 follow
  kSentinelXmm6 = 1 << 8, // XMM7-XMM15 follow
};

extern "C" {
// Calls a function of the Windows x64 convention with `first` in RCX and `second` in RDX, after
// filling RBX, RBP, RSI, RDI, R12-R15 and XMM6-XMM15 with sentinels; returns its RAX and stores in
// `changed` the SentinelBits of the registers that no longer hold their sentinel.
uint64_t CallWithSentinels(const void* function, uint64_t first, uint64_t second, uint64_t* changed);

// A host function for generated code: returns first + second when it was entered with the stack
// 16-byte aligned, all ones otherwise; writes over its 32 bytes of shadow space and every register
// the convention lets it change.
uint64_t VEMUX_JIT_CALL ClobberShadowSpace(uint64_t first, uint64_t second);
}
