#include "common/emitter/CodePosition.h"
#include "common/emitter/Encoding.h"
#include "common/emitter/Failure.h"
#include "common/emitter/GeneralForms.h"

namespace x86Emitter {

void EmitMovRegReg(RegOperand to, RegOperand from)
{
  if (SameRegister(to, from) && to.size == from.size)
    return;
  EmitOperandSizePrefix(from.size);
  EmitRexRegReg(from, to);
  EmitByte(ByteOrWide(from.size, 0x88));
  EmitModRmRegReg(from, to);
}

void EmitMovMemReg(const MemOperand& mem, RegOperand from)
{
  EmitOperandSizePrefix(from.size);
  EmitRexRegMem(from, mem);
  EmitByte(ByteOrWide(from.size, 0x88));
  EmitModRmRegMem(from, mem, 0);
}

void EmitMovRegMem(RegOperand to, const MemOperand& mem)
{
  EmitOperandSizePrefix(to.size);
  EmitRexRegMem(to, mem);
  EmitByte(ByteOrWide(to.size, 0x8A));
  EmitModRmRegMem(to, mem, 0);
}

void EmitMovMemImm(const MemOperand& mem, int32_t imm)
{
  const int width = ImmediateWidth(mem.access_size);
  EmitOperandSizePrefix(mem.access_size);
  EmitRexMem(mem);
  EmitByte(ByteOrWide(mem.access_size, 0xC6));
  EmitModRmMem(0, mem, width);
  EmitImmediate(width, imm);
}

void EmitMovRegImm(RegOperand to, int64_t imm, bool preserve_flags)
{
  if (imm == 0 && !preserve_flags)
  {
    // The 32-bit XOR clears the whole 64-bit register.
    const RegOperand cleared = to.size == 8 ? ViewAs(to, 4) : to;
    EmitAluRegReg(kXor, cleared, cleared);
    return;
  }
  if (to.size == 8 && static_cast<uint64_t>(imm) > UINT32_MAX)
  {
    if (!FitsInt32(imm))
      VEMUX_EMITTER_STOP("immediate does not fit a sign-extended 32-bit value");
    EmitRexReg(to);
    EmitByte(0xC7);
    EmitModRmRegField(0, to);
    EmitDword(static_cast<uint32_t>(imm));
    return;
  }
  // The processor zero-extends a 32-bit move into the 64-bit register.
  const RegOperand target = to.size == 8 ? ViewAs(to, 4) : to;
  EmitOperandSizePrefix(target.size);
  EmitRexReg(target);
  EmitByte(static_cast<uint8_t>((target.size == 1 ? 0xB0 : 0xB8) + LowBits(target)));
  EmitImmediate(ImmediateWidth(target.size), imm);
}

void EmitMovRegImm64(RegOperand to, int64_t imm, bool preserve_flags)
{
  if (to.size != 8 || (imm >= INT32_MIN && imm <= static_cast<int64_t>(UINT32_MAX)))
  {
    EmitMovRegImm(to, imm, preserve_flags);
    return;
  }
  EmitRexReg(to);
  EmitByte(static_cast<uint8_t>(0xB8 + LowBits(to)));
  EmitQword(static_cast<uint64_t>(imm));
}

void EmitMovExtend8(const ExtendKind& kind, RegOperand to, RegOperand from8)
{
  EmitOperandSizePrefix(to.size);
  EmitRexRegReg(to, from8);
  EmitOpcode0F(0, static_cast<uint16_t>(0xB6 + 8 * kind.kind));
  EmitModRmRegReg(to, from8);
}

void EmitMovExtend8Mem(const ExtendKind& kind, RegOperand to, const MemOperand& mem8)
{
  EmitOperandSizePrefix(to.size);
  EmitRexRegMem(to, mem8);
  EmitOpcode0F(0, static_cast<uint16_t>(0xB6 + 8 * kind.kind));
  EmitModRmRegMem(to, mem8, 0);
}

void EmitMovExtend16(const ExtendKind& kind, RegOperand to, RegOperand from16)
{
  EmitRexRegReg(to, from16);
  EmitOpcode0F(0, static_cast<uint16_t>(0xB7 + 8 * kind.kind));
  EmitModRmRegReg(to, from16);
}

void EmitMovExtend16Mem(const ExtendKind& kind, RegOperand to, const MemOperand& mem16)
{
  EmitRexRegMem(to, mem16);
  EmitOpcode0F(0, static_cast<uint16_t>(0xB7 + 8 * kind.kind));
  EmitModRmRegMem(to, mem16, 0);
}

void EmitMovsxdRegReg(RegOperand to64, RegOperand from32)
{
  EmitRex(true, IsExtended(to64), false, IsExtended(from32), false);
  EmitByte(0x63);
  EmitModRmRegReg(to64, from32);
}

void EmitMovsxdRegMem(RegOperand to64, const MemOperand& mem32)
{
  EmitRex(true, IsExtended(to64), AddressNeedsRexX(mem32), AddressNeedsRexB(mem32), false);
  EmitByte(0x63);
  EmitModRmRegMem(to64, mem32, 0);
}

void EmitCmovRegReg(ConditionCode condition, RegOperand to, RegOperand from)
{
  EmitOperandSizePrefix(to.size);
  EmitRexRegReg(to, from);
  EmitOpcode0F(0, static_cast<uint16_t>(0x40 + condition));
  EmitModRmRegReg(to, from);
}

void EmitCmovRegMem(ConditionCode condition, RegOperand to, const MemOperand& mem)
{
  EmitOperandSizePrefix(to.size);
  EmitRexRegMem(to, mem);
  EmitOpcode0F(0, static_cast<uint16_t>(0x40 + condition));
  EmitModRmRegMem(to, mem, 0);
}

void EmitSetcc(ConditionCode condition, RegOperand reg8)
{
  EmitRexReg(reg8);
  EmitOpcode0F(0, static_cast<uint16_t>(0x90 + condition));
  EmitModRmRegField(0, reg8);
}

void EmitPushReg(RegOperand reg)
{
  // 64 bits is the default size: no W.
  if (IsExtended(reg))
    EmitByte(0x41);
  EmitByte(static_cast<uint8_t>(0x50 + LowBits(reg)));
}

void EmitPopReg(RegOperand reg)
{
  if (IsExtended(reg))
    EmitByte(0x41);
  EmitByte(static_cast<uint8_t>(0x58 + LowBits(reg)));
}

void EmitRet()
{
  EmitByte(0xC3);
}

void EmitCdq()
{
  EmitByte(0x99);
}

void EmitCdqe()
{
  EmitByte(0x48);
  EmitByte(0x98);
}

void EmitNop()
{
  EmitByte(0x90);
}

} // namespace x86Emitter
