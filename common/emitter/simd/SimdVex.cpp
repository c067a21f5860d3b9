#include "common/emitter/simd/SimdVex.h"

#include "common/emitter/CodePosition.h"
#include "common/emitter/EncodeBytes.h"
#include "common/emitter/Encoding.h"

namespace x86Emitter {

namespace {

// pp field: implied prefix none or 66.
constexpr int kPpNone = 0;
constexpr int kPp66 = 1;

// The VEX prefix for map 0F: R, X, B are the extension bits the operands need; vvvv names the
// second source (0 when the form has none).
uint8_t* Vex(uint8_t* p, bool r, bool x, bool b, int vvvv, bool wide, int pp)
{
  const uint8_t tail = static_cast<uint8_t>(((~vvvv & 15) << 3) | (wide << 2) | pp);
  if (!x && !b)
    return Encode::Byte(Encode::Byte(p, 0xC5), static_cast<uint8_t>((!r << 7) | tail));
  p = Encode::Byte(p, 0xC4);
  p = Encode::Byte(p, static_cast<uint8_t>((!r << 7) | (!x << 6) | (!b << 5) | 0x01));
  return Encode::Byte(p, tail);
}

void VexRegMem(uint8_t opcode, int pp, RegOperand reg, int vvvv, const MemOperand& mem)
{
  uint8_t* p = Vex(CodePointer, IsExtended(reg), AddressNeedsRexX(mem), AddressNeedsRexB(mem), vvvv,
                   reg.size == 32, pp);
  p = Encode::Byte(p, opcode);
  CodePointer = Encode::ModRmMem(p, LowBits(reg), mem, 0);
}

void VexRegReg(uint8_t opcode, int pp, RegOperand reg, int vvvv, RegOperand rm, bool wide)
{
  uint8_t* p = Vex(CodePointer, IsExtended(reg), false, IsExtended(rm), vvvv, wide, pp);
  p = Encode::Byte(p, opcode);
  CodePointer = Encode::ModRmRegReg(p, reg, rm);
}

} // namespace

void EmitVmovupsLoad(RegOperand dst, const MemOperand& mem)
{
  VexRegMem(0x10, kPpNone, dst, 0, mem);
}

void EmitVmovupsStore(const MemOperand& mem, RegOperand src)
{
  VexRegMem(0x11, kPpNone, src, 0, mem);
}

void EmitVmovapsLoad(RegOperand dst, const MemOperand& mem)
{
  VexRegMem(0x28, kPpNone, dst, 0, mem);
}

void EmitVmovapsStore(const MemOperand& mem, RegOperand src)
{
  VexRegMem(0x29, kPpNone, src, 0, mem);
}

void EmitVpcmpeqd(RegOperand dst, RegOperand src1, RegOperand src2)
{
  VexRegReg(0x76, kPp66, dst, src1.id, src2, dst.size == 32);
}

void EmitVpcmpeqdMem(RegOperand dst, RegOperand src1, const MemOperand& mem)
{
  VexRegMem(0x76, kPp66, dst, src1.id, mem);
}

void EmitVpand(RegOperand dst, RegOperand src1, RegOperand src2)
{
  VexRegReg(0xDB, kPp66, dst, src1.id, src2, dst.size == 32);
}

void EmitVpmovmskb(RegOperand general, RegOperand src)
{
  VexRegReg(0xD7, kPp66, general, 0, src, src.size == 32);
}

} // namespace x86Emitter
