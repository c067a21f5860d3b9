#include "common/emitter/CodePosition.h"
#include "common/emitter/simd/SimdForms.h"

namespace x86Emitter {

void EmitSimdRegReg(SimdOpcode op, RegOperand dst, RegOperand src)
{
  EmitSIMDImpl(op, dst, dst, src, 0);
}

void EmitSimdRegMem(SimdOpcode op, RegOperand dst, const MemOperand& mem)
{
  EmitSIMDImplMem(op, dst, dst, mem, 0);
}

void EmitSimdRegRegImm(SimdOpcode op, RegOperand dst, RegOperand src, uint8_t imm)
{
  EmitSIMDImpl(op, dst, dst, src, 1);
  EmitByte(imm);
}

void EmitSimd3Reg(SimdOpcode op, RegOperand dst, RegOperand src1, RegOperand src2)
{
  EmitSIMDImpl(op, dst, src1, src2, 0);
}

void EmitSimd3Mem(SimdOpcode op, RegOperand dst, RegOperand src1, const MemOperand& mem)
{
  EmitSIMDImplMem(op, dst, src1, mem, 0);
}

void EmitSimd3RegImm(SimdOpcode op, RegOperand dst, RegOperand src1, RegOperand src2, uint8_t imm)
{
  EmitSIMDImpl(op, dst, src1, src2, 1);
  EmitByte(imm);
}

void EmitSimdShiftImm(const SimdShiftOp& shift, RegOperand dst, RegOperand src, uint8_t imm)
{
  EmitSIMDImplExt(shift.imm, dst, src, 1);
  EmitByte(imm);
}

void EmitSimdByteShiftImm(const SimdShiftRecord& shift, RegOperand dst, RegOperand src, uint8_t imm)
{
  // PSRLDQ is /3 beside PSRLQ's /2, PSLLDQ /7 beside PSLLQ's /6.
  const SimdOpcode op = shift.q.imm + SimdBits::Extension(1);
  EmitSIMDImplExt(op, dst, src, 1);
  EmitByte(imm);
}

} // namespace x86Emitter
