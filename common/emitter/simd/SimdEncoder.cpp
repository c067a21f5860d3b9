#include "common/emitter/simd/SimdEncoder.h"

#include "common/emitter/CodePosition.h"
#include "common/emitter/Encoding.h"
#include "common/emitter/Failure.h"

#include <utility>

namespace x86Emitter {

namespace {

uint16_t MapAndOpcode(SimdOpcode op)
{
  constexpr uint16_t kEscape[4] = {0, 0, 0x38, 0x3A};
  const uint32_t map = SimdMap(op);
  return map >= 2 ? static_cast<uint16_t>(kEscape[map & 3] | (SimdOpcodeByte(op) << 8)) : SimdOpcodeByte(op);
}

// Mandatory prefix, REX, escape bytes and opcode.
void EmitSimdOpcode(SimdOpcode op, bool w, bool r, bool x, bool b)
{
  if (const uint8_t prefix = SimdPrefixByte(op))
    EmitByte(prefix);
  EmitRex(w, r, x, b, false);
  EmitOpcode0F(0, MapAndOpcode(op));
}

// dst = src with the descriptor's copy instruction (MOVAPS 0F 28, MOVDQA 66 0F 6F or MOVAPD
// 66 0F 28), register to register.
void EmitRegisterCopy(SimdOpcode op, RegOperand dst, RegOperand src)
{
  const SimdCopy copy = SimdCopyKind(op);
  if (copy != SimdCopy::Movaps)
    EmitByte(0x66);
  EmitRex(false, IsExtended(dst), false, IsExtended(src), false);
  EmitOpcode0F(0, copy == SimdCopy::Movdqa ? 0x6F : 0x28);
  EmitModRmRegReg(dst, src);
}

} // namespace

void EmitSIMDImpl(SimdOpcode op, RegOperand dst, RegOperand src1, RegOperand src2, int)
{
  if (!SameRegister(dst, src1) && SameRegister(dst, src2))
  {
    if (!IsCommutative(op))
      VEMUX_EMITTER_STOP("SSE4 auto mov would destroy the second source!");
    std::swap(src1, src2);
  }
  if (!SameRegister(dst, src1))
    EmitRegisterCopy(op, dst, src1);
  const bool w = (TakesWFromReg(op) && dst.size == 8) || (TakesWFromRm(op) && src2.size == 8);
  EmitSimdOpcode(op, w, IsExtended(dst), false, IsExtended(src2));
  EmitModRmRegReg(dst, src2);
}

void EmitSIMDImplMem(SimdOpcode op, RegOperand dst, RegOperand src1, const MemOperand& src2, int trailing)
{
  if (IsCommutative(op) && !SameRegister(dst, src1))
  {
    EmitSimdOpcode(SimdBits::kMap0F | 0x28, false, IsExtended(dst), AddressNeedsRexX(src2), AddressNeedsRexB(src2));
    EmitModRmRegMem(dst, src2, 0);
    EmitSIMDImpl(op, dst, dst, src1, trailing);
    return;
  }
  if (!SameRegister(dst, src1))
    EmitRegisterCopy(op, dst, src1);
  const bool w = (TakesWFromReg(op) && dst.size == 8) || (TakesWFromRm(op) && src2.access_size == 8);
  EmitSimdOpcode(op, w, IsExtended(dst), AddressNeedsRexX(src2), AddressNeedsRexB(src2));
  EmitModRmRegMem(dst, src2, trailing);
}

void EmitSIMDImplExt(SimdOpcode op, RegOperand dst, RegOperand src, int)
{
  if (!SameRegister(dst, src))
    EmitRegisterCopy(op, dst, src);
  EmitSimdOpcode(op, TakesWFromRm(op) && dst.size == 8, false, false, IsExtended(dst));
  EmitModRmRegField(SimdExtension(op), dst);
}

} // namespace x86Emitter
