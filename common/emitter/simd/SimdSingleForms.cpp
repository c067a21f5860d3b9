#include "common/emitter/CodePosition.h"
#include "common/emitter/EncodeBytes.h"
#include "common/emitter/InstructionKinds.h"
#include "common/emitter/simd/SimdForms.h"
#include "common/emitter/simd/SimdOpcodeBuilders.h"

namespace x86Emitter {

using namespace SimdBuild;

namespace {

constexpr SimdOpcode kCvtdq2ps = Op0F(0x5B, kTwoOperand);
constexpr SimdOpcode kCvtsd2ss = OpF20F(0x5A);
constexpr SimdOpcode kCvtsi2ss = OpF30F(0x2A, kWFromRm);
constexpr SimdOpcode kCvtss2sd = OpF30F(0x5A);
constexpr SimdOpcode kCvttps2dq = OpF30F(0x5B, kTwoOperand);
constexpr SimdOpcode kCvttss2si = OpF30F(0x2C, kTwoOperand | kWFromReg);
constexpr SimdOpcode kCmpps = Op0F(0xC2);
constexpr SimdOpcode kCmpss = OpF30F(0xC2);
constexpr SimdOpcode kShufps = Op0F(0xC6);
constexpr SimdOpcode kPinsrd = Op660F3A(0x22, kWFromRm);
constexpr SimdOpcode kPextrd = Op660F3A(0x16, kTwoOperand | kWFromRm);
constexpr SimdOpcode kMovmskps = Op0F(0x50, kTwoOperand);
constexpr SimdOpcode kPmovmskb = Op660F(0xD7, kTwoOperand);
constexpr SimdOpcode kInsertps = Op660F3A(0x21);
constexpr SimdOpcode kExtractps = Op660F3A(0x17, kTwoOperand);

RegOperand Xmm(int number)
{
  return RegOperand{16, number};
}

} // namespace

void EmitCvtdq2ps(RegOperand dst, RegOperand src)
{
  EmitSIMDImpl(kCvtdq2ps, dst, dst, src, 0);
}

void EmitCvtsd2ss(RegOperand dst, RegOperand src1, RegOperand src2)
{
  EmitSIMDImpl(kCvtsd2ss, dst, src1, src2, 0);
}

void EmitCvtss2sd(RegOperand dst, RegOperand src1, RegOperand src2)
{
  EmitSIMDImpl(kCvtss2sd, dst, src1, src2, 0);
}

void EmitCvtsi2ssMem(RegOperand dst, RegOperand src1, const MemOperand& mem)
{
  EmitSIMDImplMem(kCvtsi2ss, dst, src1, mem, 0);
}

void EmitCvttps2dq(RegOperand dst, RegOperand src)
{
  EmitSIMDImpl(kCvttps2dq, dst, dst, src, 0);
}

void EmitCvttss2si(RegOperand dst, RegOperand src)
{
  EmitSIMDImpl(kCvttss2si, dst, dst, src, 0);
}

void EmitCvttss2siMem(RegOperand dst, const MemOperand& mem)
{
  EmitSIMDImplMem(kCvttss2si, dst, dst, mem, 0);
}

void EmitCmpps(const SimdComparePredicate& predicate, RegOperand dst, RegOperand src1, RegOperand src2)
{
  EmitSIMDImpl(kCmpps, dst, src1, src2, 1);
  EmitByte(predicate.imm);
}

void EmitCmppsMem(const SimdComparePredicate& predicate, RegOperand dst, RegOperand src1, const MemOperand& mem)
{
  EmitSIMDImplMem(kCmpps, dst, src1, mem, 1);
  EmitByte(predicate.imm);
}

void EmitCmpss(const SimdComparePredicate& predicate, RegOperand dst, RegOperand src1, RegOperand src2)
{
  EmitSIMDImpl(kCmpss, dst, src1, src2, 1);
  EmitByte(predicate.imm);
}

void EmitShufps(RegOperand dst, RegOperand src1, RegOperand src2, uint8_t imm)
{
  EmitSIMDImpl(kShufps, dst, src1, src2, 1);
  EmitByte(imm);
}

void EmitInsertps(RegOperand dst, RegOperand src1, RegOperand src2, uint8_t imm)
{
  EmitSIMDImpl(kInsertps, dst, src1, src2, 1);
  EmitByte(imm);
}

void EmitExtractpsStore(const MemOperand& mem, RegOperand src, uint8_t imm)
{
  EmitSIMDImplMem(kExtractps, src, src, mem, 1);
  EmitByte(imm);
}

void EmitPinsrd(RegOperand dst, RegOperand src1, RegOperand general, uint8_t imm)
{
  EmitSIMDImpl(kPinsrd, dst, src1, general, 1);
  EmitByte(imm);
}

void EmitPinsrdMem(RegOperand dst, RegOperand src1, const MemOperand& mem, uint8_t imm)
{
  EmitSIMDImplMem(kPinsrd, dst, src1, mem, 1);
  EmitByte(imm);
}

void EmitPextrd(RegOperand general, RegOperand src, uint8_t imm)
{
  EmitSIMDImpl(kPextrd, src, src, general, 1);
  EmitByte(imm);
}

void EmitPextrdMem(const MemOperand& mem, RegOperand src, uint8_t imm)
{
  EmitSIMDImplMem(kPextrd, src, src, mem, 1);
  EmitByte(imm);
}

void EmitPmovExtBDMem(const SimdExtendRecord& record, RegOperand dst, const MemOperand& mem)
{
  EmitSIMDImplMem(record.bw + 1, dst, dst, mem, 0);
}

void EmitPmovExtWDMem(const SimdExtendRecord& record, RegOperand dst, const MemOperand& mem)
{
  EmitSIMDImplMem(record.bw + 3, dst, dst, mem, 0);
}

void EmitPmovExtWD(const SimdExtendRecord& record, RegOperand dst, RegOperand src)
{
  EmitSIMDImpl(record.bw + 3, dst, dst, src, 0);
}

void EmitPmovExtDQ(const SimdExtendRecord& record, RegOperand dst, RegOperand src)
{
  EmitSIMDImpl(record.bw + 5, dst, dst, src, 0);
}

void EmitMovmskps(RegOperand general, RegOperand xmm)
{
  EmitSIMDImpl(kMovmskps, general, general, xmm, 0);
}

void EmitPmovmskb(RegOperand general, RegOperand xmm)
{
  EmitSIMDImpl(kPmovmskb, general, general, xmm, 0);
}

void EmitLdmxcsr(const MemOperand& mem)
{
  uint8_t* p = Encode::Rex(CodePointer, false, false, AddressNeedsRexX(mem), AddressNeedsRexB(mem), false);
  p = Encode::Opcode0F(p, 0, 0xAE);
  CodePointer = Encode::ModRmMem(p, 2, mem, 0);
}

void EmitStmxcsr(const MemOperand& mem)
{
  uint8_t* p = Encode::Rex(CodePointer, false, false, AddressNeedsRexX(mem), AddressNeedsRexB(mem), false);
  p = Encode::Opcode0F(p, 0, 0xAE);
  CodePointer = Encode::ModRmMem(p, 3, mem, 0);
}

void EmitVzeroupper()
{
  uint8_t* p = Encode::Byte(CodePointer, 0xC5);
  CodePointer = Encode::Byte(Encode::Byte(p, 0xF8), 0x77);
}

void EmitAddsdRegs(int dst, int src)
{
  EmitSIMDImpl(kAdd.sd, Xmm(dst), Xmm(dst), Xmm(src), 0);
}

void EmitSubsdRegs(int dst, int src)
{
  EmitSIMDImpl(kSub.sd, Xmm(dst), Xmm(dst), Xmm(src), 0);
}

void EmitMinssRegs(int dst, int src)
{
  EmitSIMDImpl(kMin.ss, Xmm(dst), Xmm(dst), Xmm(src), 0);
}

void EmitMaxssRegs(int dst, int src)
{
  EmitSIMDImpl(kMax.ss, Xmm(dst), Xmm(dst), Xmm(src), 0);
}

} // namespace x86Emitter
