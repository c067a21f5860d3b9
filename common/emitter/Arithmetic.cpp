#include "common/emitter/CodePosition.h"
#include "common/emitter/Encoding.h"
#include "common/emitter/GeneralForms.h"

namespace x86Emitter {

namespace {

uint8_t AluOpcode(const AluGroup& kind, int32_t size, uint8_t direction)
{
  return ByteOrWide(size, static_cast<uint8_t>(kind.kind * 8 + direction));
}

// An unspecified access size counts as 4 bytes.
int32_t MemoryOperandSize(const MemOperand& mem)
{
  return mem.access_size == 0 ? 4 : mem.access_size;
}

} // namespace

void EmitAluRegReg(const AluGroup& kind, RegOperand to, RegOperand from)
{
  EmitOperandSizePrefix(to.size);
  EmitRexRegReg(from, to);
  EmitByte(AluOpcode(kind, to.size, 0x00));
  EmitModRmRegReg(from, to);
}

void EmitAluRegMem(const AluGroup& kind, RegOperand to, const MemOperand& mem)
{
  EmitOperandSizePrefix(to.size);
  EmitRexRegMem(to, mem);
  EmitByte(AluOpcode(kind, to.size, 0x02));
  EmitModRmRegMem(to, mem, 0);
}

void EmitAluMemReg(const AluGroup& kind, const MemOperand& mem, RegOperand from)
{
  EmitOperandSizePrefix(from.size);
  EmitRexRegMem(from, mem);
  EmitByte(AluOpcode(kind, from.size, 0x00));
  EmitModRmRegMem(from, mem, 0);
}

void EmitAluRegImm(const AluGroup& kind, RegOperand to, int32_t imm)
{
  EmitOperandSizePrefix(to.size);
  EmitRexReg(to);
  if (to.size > 1 && FitsInt8(imm))
  {
    EmitByte(0x83);
    EmitModRmRegField(kind.kind, to);
    EmitByte(static_cast<uint8_t>(imm));
    return;
  }
  if (to.id == 0)
    EmitByte(AluOpcode(kind, to.size, 0x04));
  else
  {
    EmitByte(ByteOrWide(to.size, 0x80));
    EmitModRmRegField(kind.kind, to);
  }
  EmitImmediate(ImmediateWidth(to.size), imm);
}

void EmitAluMemImm(const AluGroup& kind, const MemOperand& mem, int32_t imm)
{
  const int32_t size = MemoryOperandSize(mem);
  EmitOperandSizePrefix(size);
  EmitRexMem(mem);
  const int width = size == 1 || FitsInt8(imm) ? 1 : ImmediateWidth(size);
  EmitByte(size == 1 ? 0x80 : width == 1 ? 0x83 : 0x81);
  EmitModRmMem(kind.kind, mem, width);
  EmitImmediate(width, imm);
}

void EmitShiftRegImm(const ShiftGroup& kind, RegOperand reg, uint8_t count)
{
  if (count == 0)
    return;
  EmitOperandSizePrefix(reg.size);
  EmitRexReg(reg);
  EmitByte(ByteOrWide(reg.size, count == 1 ? 0xD0 : 0xC0));
  EmitModRmRegField(kind.kind, reg);
  if (count != 1)
    EmitByte(count);
}

void EmitShiftRegCl(const ShiftGroup& kind, RegOperand reg)
{
  EmitOperandSizePrefix(reg.size);
  EmitRexReg(reg);
  EmitByte(ByteOrWide(reg.size, 0xD2));
  EmitModRmRegField(kind.kind, reg);
}

void EmitUnaryGroupReg(const UnaryGroup& kind, RegOperand reg)
{
  EmitOperandSizePrefix(reg.size);
  EmitRexReg(reg);
  EmitByte(ByteOrWide(reg.size, 0xF6));
  EmitModRmRegField(kind.kind, reg);
}

void EmitUnaryGroupMem(const UnaryGroup& kind, const MemOperand& mem)
{
  const int32_t size = MemoryOperandSize(mem);
  EmitOperandSizePrefix(size);
  EmitRexMem(mem);
  EmitByte(ByteOrWide(size, 0xF6));
  EmitModRmMem(kind.kind, mem, 0);
}

void EmitIncDecReg(const IncDecKind& kind, RegOperand reg)
{
  EmitOperandSizePrefix(reg.size);
  EmitRexReg(reg);
  EmitByte(ByteOrWide(reg.size, 0xFE));
  EmitModRmRegField(kind.kind, reg);
}

void EmitTestRegReg(RegOperand a, RegOperand b)
{
  EmitOperandSizePrefix(a.size);
  EmitRexRegReg(b, a);
  EmitByte(ByteOrWide(a.size, 0x84));
  EmitModRmRegReg(b, a);
}

void EmitTestRegImm(RegOperand reg, int32_t imm)
{
  EmitOperandSizePrefix(reg.size);
  EmitRexReg(reg);
  if (reg.id == 0)
    EmitByte(ByteOrWide(reg.size, 0xA8));
  else
  {
    EmitByte(ByteOrWide(reg.size, 0xF6));
    EmitModRmRegField(0, reg);
  }
  EmitImmediate(ImmediateWidth(reg.size), imm);
}

void EmitTestMemImm(const MemOperand& mem, int32_t imm)
{
  const int32_t size = MemoryOperandSize(mem);
  const int width = ImmediateWidth(size);
  EmitOperandSizePrefix(size);
  EmitRexMem(mem);
  EmitByte(ByteOrWide(size, 0xF6));
  EmitModRmMem(0, mem, width);
  EmitImmediate(width, imm);
}

void EmitBitScanRegReg(const BitScanKind& kind, RegOperand to, RegOperand from)
{
  EmitOperandSizePrefix(from.size);
  EmitRexRegReg(to, from);
  EmitOpcode0F(0, kind.opcode);
  EmitModRmRegReg(to, from);
}

} // namespace x86Emitter
