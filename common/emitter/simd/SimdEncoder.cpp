#include "common/emitter/simd/SimdEncoder.h"

#include "common/emitter/CodePosition.h"
#include "common/emitter/EncodeBytes.h"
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
uint8_t* SimdOpcodeBytes(uint8_t* p, SimdOpcode op, bool w, bool r, bool x, bool b)
{
  if (const uint8_t prefix = SimdPrefixByte(op))
    p = Encode::Byte(p, prefix);
  p = Encode::Rex(p, w, r, x, b, false);
  return Encode::Opcode0F(p, 0, MapAndOpcode(op));
}

// dst = src with the descriptor's copy instruction (MOVAPS 0F 28, MOVDQA 66 0F 6F or MOVAPD
// 66 0F 28), register to register.
uint8_t* RegisterCopy(uint8_t* p, SimdOpcode op, RegOperand dst, RegOperand src)
{
  const SimdCopy copy = SimdCopyKind(op);
  if (copy != SimdCopy::Movaps)
    p = Encode::Byte(p, 0x66);
  p = Encode::Rex(p, false, IsExtended(dst), false, IsExtended(src), false);
  p = Encode::Opcode0F(p, 0, copy == SimdCopy::Movdqa ? 0x6F : 0x28);
  return Encode::ModRmRegReg(p, dst, src);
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
  uint8_t* p = CodePointer;
  if (!SameRegister(dst, src1))
    p = RegisterCopy(p, op, dst, src1);
  const bool w = (TakesWFromReg(op) && dst.size == 8) || (TakesWFromRm(op) && src2.size == 8);
  p = SimdOpcodeBytes(p, op, w, IsExtended(dst), false, IsExtended(src2));
  CodePointer = Encode::ModRmRegReg(p, dst, src2);
}

void EmitSIMDImplMem(SimdOpcode op, RegOperand dst, RegOperand src1, const MemOperand& src2, int trailing)
{
  const bool x = AddressNeedsRexX(src2), b = AddressNeedsRexB(src2);
  if (IsCommutative(op) && !SameRegister(dst, src1))
  {
    // MOVAPS dst, [src2]; then dst = dst op src1.
    uint8_t* p = SimdOpcodeBytes(CodePointer, SimdBits::kMap0F | 0x28, false, IsExtended(dst), x, b);
    CodePointer = Encode::ModRmRegMem(p, dst, src2, 0);
    EmitSIMDImpl(op, dst, dst, src1, trailing);
    return;
  }
  uint8_t* p = CodePointer;
  if (!SameRegister(dst, src1))
    p = RegisterCopy(p, op, dst, src1);
  const bool w = (TakesWFromReg(op) && dst.size == 8) || (TakesWFromRm(op) && src2.access_size == 8);
  p = SimdOpcodeBytes(p, op, w, IsExtended(dst), x, b);
  CodePointer = Encode::ModRmRegMem(p, dst, src2, trailing);
}

void EmitSIMDImplExt(SimdOpcode op, RegOperand dst, RegOperand src, int)
{
  uint8_t* p = CodePointer;
  if (!SameRegister(dst, src))
    p = RegisterCopy(p, op, dst, src);
  p = SimdOpcodeBytes(p, op, TakesWFromRm(op) && dst.size == 8, false, false, IsExtended(dst));
  CodePointer = Encode::ModRmRegField(p, SimdExtension(op), dst);
}

} // namespace x86Emitter
