#include "common/emitter/CodePosition.h"
#include "common/emitter/EncodeBytes.h"
#include "common/emitter/GeneralForms.h"

namespace x86Emitter {

using namespace Encode;

namespace {

const char* const kAluMnemonics[8] = {"ADD", "OR", "ADC", "SBB", "AND", "SUB", "XOR", "CMP"};

uint8_t AluOpcode(const AluGroup& kind, int32_t size, uint8_t direction)
{
  return ByteOrWide(size, static_cast<uint8_t>(kind.kind * 8 + direction));
}

// An unspecified access size counts as 4 bytes.
int32_t MemoryOperandSize(const MemOperand& mem)
{
  return mem.access_size == 0 ? 4 : mem.access_size;
}

// 66, REX, the opcode and ModRM /digit of a one-register form.
uint8_t* RegisterForm(uint8_t* p, uint8_t opcode, int reg_field, RegOperand reg)
{
  p = OperandSizePrefix(p, reg.size);
  p = RexReg(p, reg);
  p = Byte(p, opcode);
  return ModRmRegField(p, reg_field, reg);
}

// 66, REX, the opcode and ModRM /digit of a one-memory-operand form.
uint8_t* MemoryForm(uint8_t* p, uint8_t opcode, int reg_field, const MemOperand& mem, int bytes_following)
{
  p = OperandSizePrefix(p, MemoryOperandSize(mem));
  p = RexMem(p, mem);
  p = Byte(p, opcode);
  return ModRmMem(p, reg_field, mem, bytes_following);
}

} // namespace

void EmitAluRegReg(const AluGroup& kind, RegOperand to, RegOperand from)
{
  uint8_t* p = OperandSizePrefix(CodePointer, to.size);
  p = RexRegRegBytes(p, from, to, kAluMnemonics[kind.kind]);
  p = Byte(p, AluOpcode(kind, to.size, 0x00));
  CodePointer = ModRmRegReg(p, from, to);
}

void EmitAluRegMem(const AluGroup& kind, RegOperand to, const MemOperand& mem)
{
  uint8_t* p = OperandSizePrefix(CodePointer, to.size);
  p = RexRegMemBytes(p, to, mem, kAluMnemonics[kind.kind]);
  p = Byte(p, AluOpcode(kind, to.size, 0x02));
  CodePointer = ModRmRegMem(p, to, mem, 0);
}

void EmitAluMemReg(const AluGroup& kind, const MemOperand& mem, RegOperand from)
{
  uint8_t* p = OperandSizePrefix(CodePointer, from.size);
  p = RexRegMemBytes(p, from, mem, kAluMnemonics[kind.kind]);
  p = Byte(p, AluOpcode(kind, from.size, 0x00));
  CodePointer = ModRmRegMem(p, from, mem, 0);
}

void EmitAluRegImm(const AluGroup& kind, RegOperand to, int32_t imm)
{
  uint8_t* p;
  if (to.size > 1 && FitsInt8(imm))
  {
    p = RegisterForm(CodePointer, 0x83, kind.kind, to);
    CodePointer = Byte(p, static_cast<uint8_t>(imm));
    return;
  }
  if (to.id == 0)
  {
    p = OperandSizePrefix(CodePointer, to.size);
    p = RexReg(p, to);
    p = Byte(p, AluOpcode(kind, to.size, 0x04));
  }
  else
  {
    p = RegisterForm(CodePointer, ByteOrWide(to.size, 0x80), kind.kind, to);
  }
  CodePointer = Immediate(p, ImmediateWidth(to.size), imm);
}

void EmitAluMemImm(const AluGroup& kind, const MemOperand& mem, int32_t imm)
{
  const int32_t size = MemoryOperandSize(mem);
  const int width = size == 1 || FitsInt8(imm) ? 1 : ImmediateWidth(size);
  const uint8_t opcode = size == 1 ? 0x80 : width == 1 ? 0x83 : 0x81;
  uint8_t* p = MemoryForm(CodePointer, opcode, kind.kind, mem, width);
  CodePointer = Immediate(p, width, imm);
}

void EmitShiftRegImm(const ShiftGroup& kind, RegOperand reg, uint8_t count)
{
  if (count == 0)
    return;
  uint8_t* p = RegisterForm(CodePointer, ByteOrWide(reg.size, count == 1 ? 0xD0 : 0xC0), kind.kind, reg);
  CodePointer = count == 1 ? p : Byte(p, count);
}

void EmitShiftRegCl(const ShiftGroup& kind, RegOperand reg)
{
  CodePointer = RegisterForm(CodePointer, ByteOrWide(reg.size, 0xD2), kind.kind, reg);
}

void EmitUnaryGroupReg(const UnaryGroup& kind, RegOperand reg)
{
  CodePointer = RegisterForm(CodePointer, ByteOrWide(reg.size, 0xF6), kind.kind, reg);
}

void EmitUnaryGroupMem(const UnaryGroup& kind, const MemOperand& mem)
{
  CodePointer = MemoryForm(CodePointer, ByteOrWide(MemoryOperandSize(mem), 0xF6), kind.kind, mem, 0);
}

void EmitIncDecReg(const IncDecKind& kind, RegOperand reg)
{
  CodePointer = RegisterForm(CodePointer, ByteOrWide(reg.size, 0xFE), kind.kind, reg);
}

void EmitTestRegReg(RegOperand a, RegOperand b)
{
  uint8_t* p = OperandSizePrefix(CodePointer, a.size);
  p = RexRegRegBytes(p, b, a, "TEST");
  p = Byte(p, ByteOrWide(a.size, 0x84));
  CodePointer = ModRmRegReg(p, b, a);
}

void EmitTestRegImm(RegOperand reg, int32_t imm)
{
  uint8_t* p;
  if (reg.id == 0)
  {
    p = OperandSizePrefix(CodePointer, reg.size);
    p = RexReg(p, reg);
    p = Byte(p, ByteOrWide(reg.size, 0xA8));
  }
  else
  {
    p = RegisterForm(CodePointer, ByteOrWide(reg.size, 0xF6), 0, reg);
  }
  CodePointer = Immediate(p, ImmediateWidth(reg.size), imm);
}

void EmitTestMemImm(const MemOperand& mem, int32_t imm)
{
  const int32_t size = MemoryOperandSize(mem);
  const int width = ImmediateWidth(size);
  uint8_t* p = MemoryForm(CodePointer, ByteOrWide(size, 0xF6), 0, mem, width);
  CodePointer = Immediate(p, width, imm);
}

void EmitBitScanRegReg(const BitScanKind& kind, RegOperand to, RegOperand from)
{
  uint8_t* p = OperandSizePrefix(CodePointer, from.size);
  p = RexRegReg(p, to, from);
  p = Opcode0F(p, 0, kind.opcode);
  CodePointer = ModRmRegReg(p, to, from);
}

} // namespace x86Emitter
