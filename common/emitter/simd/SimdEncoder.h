#pragma once

#include "common/emitter/Address.h"
#include "common/emitter/Registers.h"
#include "common/emitter/simd/SimdOpcode.h"

// The central SIMD encoders. Recompilers write three-operand code (dst = src1 op src2); the
// legacy two-operand encoding gets it by copying src1 into dst first when they differ, or by
// exchanging the sources of a commutative instruction when dst is src2. A non-commutative
// instruction whose dst is its second source cannot be written and stops the program.
// `trailing` is the number of immediate bytes the caller writes after the instruction, which a
// RIP-relative displacement measures past.
namespace x86Emitter {

// The VEX encodings are not written: every SIMD form uses its legacy SSE encoding.
inline constexpr bool UseVexEncoding = false;

// ModRM reg = dst, r/m = src2.
void EmitSIMDImpl(SimdOpcode op, RegOperand dst, RegOperand src1, RegOperand src2, int trailing);
// ModRM reg = dst, r/m = the memory operand. A commutative instruction with dst other than src1
// loads the memory operand with MOVAPS first, so that operand must be 16-byte aligned.
void EmitSIMDImplMem(SimdOpcode op, RegOperand dst, RegOperand src1, const MemOperand& src2, int trailing);
// Opcode-extension form: ModRM reg = the descriptor's extension, r/m = dst (after dst = src).
void EmitSIMDImplExt(SimdOpcode op, RegOperand dst, RegOperand src, int trailing);

} // namespace x86Emitter
