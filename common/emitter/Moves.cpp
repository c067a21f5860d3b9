#include "common/emitter/CodePosition.h"
#include "common/emitter/EncodeBytes.h"
#include "common/emitter/Failure.h"
#include "common/emitter/GeneralForms.h"

namespace x86Emitter {

using namespace Encode;

void EmitMovRegReg(RegOperand to, RegOperand from)
{
  if (SameRegister(to, from) && to.size == from.size)
    return;
  uint8_t* p = OperandSizePrefix(CodePointer, from.size);
  p = RexRegRegBytes(p, from, to, "MOV");
  p = Byte(p, ByteOrWide(from.size, 0x88));
  CodePointer = ModRmRegReg(p, from, to);
}

void EmitMovMemReg(const MemOperand& mem, RegOperand from)
{
  uint8_t* p = OperandSizePrefix(CodePointer, from.size);
  p = RexRegMemBytes(p, from, mem, "MOV");
  p = Byte(p, ByteOrWide(from.size, 0x88));
  CodePointer = ModRmRegMem(p, from, mem, 0);
}

void EmitMovRegMem(RegOperand to, const MemOperand& mem)
{
  uint8_t* p = OperandSizePrefix(CodePointer, to.size);
  p = RexRegMemBytes(p, to, mem, "MOV");
  p = Byte(p, ByteOrWide(to.size, 0x8A));
  CodePointer = ModRmRegMem(p, to, mem, 0);
}

void EmitMovMemImm(const MemOperand& mem, int32_t imm)
{
  const int width = ImmediateWidth(mem.access_size);
  uint8_t* p = OperandSizePrefix(CodePointer, mem.access_size);
  p = RexMem(p, mem);
  p = Byte(p, ByteOrWide(mem.access_size, 0xC6));
  p = ModRmMem(p, 0, mem, width);
  CodePointer = Immediate(p, width, imm);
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
    uint8_t* p = RexReg(CodePointer, to);
    p = Byte(p, 0xC7);
    p = ModRmRegField(p, 0, to);
    CodePointer = Dword(p, static_cast<uint32_t>(imm));
    return;
  }
  // The processor zero-extends a 32-bit move into the 64-bit register.
  const RegOperand target = to.size == 8 ? ViewAs(to, 4) : to;
  uint8_t* p = OperandSizePrefix(CodePointer, target.size);
  p = RexReg(p, target);
  p = Byte(p, static_cast<uint8_t>((target.size == 1 ? 0xB0 : 0xB8) + LowBits(target)));
  CodePointer = Immediate(p, ImmediateWidth(target.size), imm);
}

void EmitMovRegImm64(RegOperand to, int64_t imm, bool preserve_flags)
{
  if (to.size != 8 || (imm >= INT32_MIN && imm <= static_cast<int64_t>(UINT32_MAX)))
  {
    EmitMovRegImm(to, imm, preserve_flags);
    return;
  }
  uint8_t* p = RexReg(CodePointer, to);
  p = Byte(p, static_cast<uint8_t>(0xB8 + LowBits(to)));
  CodePointer = Qword(p, static_cast<uint64_t>(imm));
}

void EmitMovExtend8(const ExtendKind& kind, RegOperand to, RegOperand from8)
{
  uint8_t* p = OperandSizePrefix(CodePointer, to.size);
  p = RexRegRegBytes(p, to, from8, kind.kind ? "MOVSX" : "MOVZX");
  p = Opcode0F(p, 0, static_cast<uint16_t>(0xB6 + 8 * kind.kind));
  CodePointer = ModRmRegReg(p, to, from8);
}

void EmitMovExtend8Mem(const ExtendKind& kind, RegOperand to, const MemOperand& mem8)
{
  uint8_t* p = OperandSizePrefix(CodePointer, to.size);
  p = RexRegMem(p, to, mem8);
  p = Opcode0F(p, 0, static_cast<uint16_t>(0xB6 + 8 * kind.kind));
  CodePointer = ModRmRegMem(p, to, mem8, 0);
}

void EmitMovExtend16(const ExtendKind& kind, RegOperand to, RegOperand from16)
{
  uint8_t* p = RexRegReg(CodePointer, to, from16);
  p = Opcode0F(p, 0, static_cast<uint16_t>(0xB7 + 8 * kind.kind));
  CodePointer = ModRmRegReg(p, to, from16);
}

void EmitMovExtend16Mem(const ExtendKind& kind, RegOperand to, const MemOperand& mem16)
{
  uint8_t* p = RexRegMem(CodePointer, to, mem16);
  p = Opcode0F(p, 0, static_cast<uint16_t>(0xB7 + 8 * kind.kind));
  CodePointer = ModRmRegMem(p, to, mem16, 0);
}

void EmitMovsxdRegReg(RegOperand to64, RegOperand from32)
{
  uint8_t* p = Rex(CodePointer, true, IsExtended(to64), false, IsExtended(from32), false);
  p = Byte(p, 0x63);
  CodePointer = ModRmRegReg(p, to64, from32);
}

void EmitMovsxdRegMem(RegOperand to64, const MemOperand& mem32)
{
  uint8_t* p = Rex(CodePointer, true, IsExtended(to64), AddressNeedsRexX(mem32), AddressNeedsRexB(mem32), false);
  p = Byte(p, 0x63);
  CodePointer = ModRmRegMem(p, to64, mem32, 0);
}

void EmitCmovRegReg(ConditionCode condition, RegOperand to, RegOperand from)
{
  uint8_t* p = OperandSizePrefix(CodePointer, to.size);
  p = RexRegReg(p, to, from);
  p = Opcode0F(p, 0, static_cast<uint16_t>(0x40 + condition));
  CodePointer = ModRmRegReg(p, to, from);
}

void EmitCmovRegMem(ConditionCode condition, RegOperand to, const MemOperand& mem)
{
  uint8_t* p = OperandSizePrefix(CodePointer, to.size);
  p = RexRegMem(p, to, mem);
  p = Opcode0F(p, 0, static_cast<uint16_t>(0x40 + condition));
  CodePointer = ModRmRegMem(p, to, mem, 0);
}

void EmitSetcc(ConditionCode condition, RegOperand reg8)
{
  uint8_t* p = RexReg(CodePointer, reg8);
  p = Opcode0F(p, 0, static_cast<uint16_t>(0x90 + condition));
  CodePointer = ModRmRegField(p, 0, reg8);
}

void EmitPushReg(RegOperand reg)
{
  // 64 bits is the default size: no W.
  uint8_t* p = IsExtended(reg) ? Byte(CodePointer, 0x41) : CodePointer;
  CodePointer = Byte(p, static_cast<uint8_t>(0x50 + LowBits(reg)));
}

void EmitPopReg(RegOperand reg)
{
  uint8_t* p = IsExtended(reg) ? Byte(CodePointer, 0x41) : CodePointer;
  CodePointer = Byte(p, static_cast<uint8_t>(0x58 + LowBits(reg)));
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
  EmitWord(0x9848);
}

void EmitNop()
{
  EmitByte(0x90);
}

void EmitNopsToAlign(uintptr_t alignment)
{
  // The long forms, 1 to 8 bytes: a stretch of padding decodes as few instructions.
  static constexpr uint8_t kNops[8][8] = {
    {0x90},
    {0x66, 0x90},
    {0x0F, 0x1F, 0x00},
    {0x0F, 0x1F, 0x40, 0x00},
    {0x0F, 0x1F, 0x44, 0x00, 0x00},
    {0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00},
    {0x0F, 0x1F, 0x80, 0x00, 0x00, 0x00, 0x00},
    {0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00},
  };
  uintptr_t missing = (alignment - reinterpret_cast<uintptr_t>(CodePointer) % alignment) % alignment;
  while (missing > 0)
  {
    const uintptr_t size = missing < 8 ? missing : 8;
    for (uintptr_t i = 0; i < size; i++)
      EmitByte(kNops[size - 1][i]);
    missing -= size;
  }
}

} // namespace x86Emitter
