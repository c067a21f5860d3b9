// The FPU's full-precision emitters: operands widened to doubles (exponent 255 as the number
// 2^128 x 1.m), the operation in double precision, and the result narrowed back by the EE's rules:
// 2^128 up to 2^129 keeps exponent field 255, beyond overflows to the largest EE value with O and
// SO, below 2^-126 underflows to zero with U and SU (adds and subtracts keep the mantissa bits),
// and the accumulator carries an overflow mark that the multiply-accumulates honour.
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/EE/EeRecompilerFpu.h"

#include "vemux/x86/RegCache/RegCache.h"

#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeRegisters.h"

using namespace x86Emitter;
using namespace EeRecInfoBits;

namespace EeRecFpu {
namespace {

alignas(16) const uint32_t FullPositiveBig[4] = {0x7F800000, 0, 0, 0};
alignas(16) const uint32_t FullNegativeBig[4] = {0xFF800000, 0, 0, 0};
alignas(16) const uint32_t FullSingleUnit[4] = {0x00800000, 0, 0, 0};
alignas(16) const uint64_t FullDoubleUnit[2] = {0x0010000000000000, 0};
// Read 8 bytes at a time: 2^128, from which the conversion cannot give the EE value directly;
// 2^129, from which the EE result overflows; 2^-126, below which it underflows.
alignas(16) const uint64_t FullLimits[3] = {0x47F0000000000000, 0x4800000000000000, 0x3810000000000000};
alignas(16) const uint64_t FullDoubleMagnitude[2] = {0x7FFFFFFFFFFFFFFF, 0};
alignas(16) const uint64_t FullOrderMask[2] = {0x80000000FFFFFFFF, 0};
alignas(16) const uint64_t FullOrderBias[2] = {0x4000000000000000, 0};

// The control word SQRT.S and RSQRT.S run under: the EE's with round-to-nearest.
uint32_t recFullSqrtMxcsr;

MemOperand Limit(int which)
{
  return recMem(&FullLimits[which], 8);
}

// The word after ACC: bit 0 marks an accumulator whose last accumulating write overflowed.
MemOperand AccOverflowWord()
{
  return recMem(&eeFpuRegs.recompilerScratch, 4);
}

// 32-bit forward jumps on any condition.
uint8_t* OpenJcc32(ConditionCode condition)
{
  ForwardJump jump;
  BeginForwardJump(&jump, 4, condition);
  return jump.end - 4;
}

// Lane 0 of r, a single, becomes a double in the low 64 bits. Exponent-255 patterns compare equal
// to or unordered with a big pattern; they convert with exponent 254 and get their step back in
// the double. Denormals become zero through DAZ.
void recFullWiden(int r)
{
  EmitSimdRegMem(kUcomi.ss, X(r), Table(FullPositiveBig));
  uint8_t* const big1 = OpenJz8(0);
  EmitSimdRegMem(kUcomi.ss, X(r), Table(FullNegativeBig));
  uint8_t* const big2 = OpenJz8(0);
  EmitCvtss2sd(X(r), X(r), X(r));
  uint8_t* const end = OpenJmp8(0);
  PatchJump8(big1);
  PatchJump8(big2);
  EmitSimdRegMem(kPsub.d, X(r), Table(FullSingleUnit));
  EmitCvtss2sd(X(r), X(r), X(r));
  EmitSimdRegMem(kPadd.q, X(r), Table(FullDoubleUnit));
  PatchJump8(end);
}

struct NarrowForm
{
  bool flags, acc, addSub;
};

// The double in r back to a single pattern in lane 0; s is overwritten. With flags O and U are
// cleared first and set by the result (the accumulator form keeps the overflow mark likewise).
void recFullNarrow(int r, NarrowForm form, int s)
{
  if (form.flags)
  {
    AndFcr31(kClearOverflowUnderflow);
    if (form.acc)
      EmitAluMemImm(kAnd, AccOverflowWord(), ~1);
  }
  EmitSimd3Mem(kAnd.pd, X(s), X(r), Table(FullDoubleMagnitude));
  EmitSimdRegMem(kUcomi.sd, X(s), Limit(0));
  uint8_t* const complex = OpenJae8(0);
  EmitSimdRegMem(kUcomi.sd, X(s), Limit(2));
  uint8_t* const under = OpenJcc32(kCondB);
  EmitCvtsd2ss(X(r), X(r), X(r));
  uint8_t* const end1 = OpenJmp32(0);

  // 2^128 up to 2^129: converted one exponent step lower, then given exponent field 255. A value
  // that rounds up to 2^129 wraps the field and comes back as 0x80000000 or 0: it becomes the
  // largest EE value of its sign (the pattern inverted).
  PatchJump8(complex);
  EmitSimdRegMem(kUcomi.sd, X(s), Limit(1));
  uint8_t* const over = OpenJae8(0);
  EmitSimdRegMem(kPsub.q, X(r), Table(FullDoubleUnit));
  EmitCvtsd2ss(X(r), X(r), X(r));
  EmitSimdRegMem(kPadd.d, X(r), Table(FullSingleUnit));
  EmitMovdFromXmm(EAX, X(r));
  EmitTestRegImm(EAX, 0x7FFFFFFF);
  uint8_t* const end2 = OpenJnz32(0);
  EmitUnaryGroupReg(kNot, EAX);
  EmitMovdToXmm(X(r), EAX);
  uint8_t* const end3 = OpenJmp32(0);

  PatchJump8(over);
  EmitCvtsd2ss(X(r), X(r), X(r));
  EmitSimdRegMem(kOr.ps, X(r), Table(FpuAbsMask));
  if (form.flags)
  {
    OrFcr31(kSetOverflow);
    if (form.acc)
      EmitAluMemImm(kOr, AccOverflowWord(), 1);
  }
  uint8_t* const end4 = OpenJmp32(0);

  PatchJump32(under);
  uint8_t* zero = nullptr;
  uint8_t* end5 = nullptr;
  if (form.flags)
  {
    EmitSimdRegReg(kXor.pd, X(s), X(s));
    EmitSimdRegReg(kUcomi.sd, X(r), X(s));
    zero = OpenJz32(0);
    OrFcr31(kSetUnderflow);
    if (form.addSub)
    {
      // Sign in bit 31, exponent field 0, the double's top 23 mantissa bits.
      EmitSimdMove(kMovaps, X(s), X(r));
      EmitSimdShiftImm(kPsll.q, X(r), X(r), 12);
      EmitSimdShiftImm(kPsrl.q, X(r), X(r), 41);
      EmitSimdShiftImm(kPsrl.q, X(s), X(s), 63);
      EmitSimdShiftImm(kPsll.q, X(s), X(s), 31);
      EmitSimdRegReg(kPor, X(r), X(s));
      end5 = OpenJmp32(0);
    }
    PatchJump32(zero);
  }
  EmitCvtsd2ss(X(r), X(r), X(r));
  EmitSimdRegMem(kAnd.ps, X(r), Table(FpuNegMask));

  PatchJump32(end1);
  PatchJump32(end2);
  PatchJump32(end3);
  PatchJump32(end4);
  if (end5)
    PatchJump32(end5);
}

constexpr NarrowForm kNoFlags{false, false, false};

// destination = a x b (singles; a and b become doubles). With the multiply fix 0.25 x 0x40490FDB
// gives 0x3F490FDA, the flags and mark cleared as for any in-range product.
void recFullMul(int destination, int a, int b, bool acc)
{
  uint8_t* fixed = nullptr;
  if (g_emulator_config.Gamefixes.FpuMul)
  {
    AndFcr31(kClearOverflowUnderflow);
    if (acc)
      EmitAluMemImm(kAnd, AccOverflowWord(), ~1);
    EmitMovdFromXmm(ECX, X(a));
    EmitMovdFromXmm(EDX, X(b));
    EmitAluRegImm(kXor, ECX, 0x3E800000);
    EmitAluRegImm(kXor, EDX, 0x40490FDB);
    EmitAluRegReg(kOr, EDX, ECX);
    uint8_t* const multiply = OpenJnz8(0);
    EmitSimdLoad(kMovaps, X(destination), Table(FpuMulFixResult));
    fixed = OpenJmp32(0);
    PatchJump8(multiply);
  }
  recFullWiden(a);
  recFullWiden(b);
  EmitSimdRegReg(kImul.sd, X(a), X(b));
  recFullNarrow(a, {true, acc, false}, b);
  MoveResult(destination, a);
  if (fixed)
    PatchJump32(fixed);
}

// MUL and MULA.
void recFullMulInto(EeRecInfo info, int destination, bool acc)
{
  const int a = TempWithFs(info);
  const int b = TempWithFt(info);
  recFullMul(destination, a, b, acc);
  _releaseXMMreg(b);
  _releaseXMMreg(a);
}

// ADD, SUB and their accumulator forms.
void recFullAddSub(EeRecInfo info, int destination, int operation, bool acc)
{
  static void (*const kOperation[2])(int, int) = {EmitAddsdRegs, EmitSubsdRegs};
  const int u = TempWithFs(info);
  const int v = TempWithFt(info);
  TruncateOperands(u, v);
  recFullWiden(u);
  recFullWiden(v);
  kOperation[operation](u, v);
  recFullNarrow(u, {true, acc, true}, v);
  MoveResult(destination, u);
  _releaseXMMreg(v);
  _releaseXMMreg(u);
}

// MADD, MSUB and their accumulator forms: ACC + product or ACC - product; an overflowed product or
// accumulator gives the largest EE value of the overflowed term's sign, the product first.
void recFullMaddMsub(EeRecInfo info, int destination, bool subtract, bool acc)
{
  const int v = TempWithFs(info);
  const int w = TempWithFt(info);
  recFullMul(v, v, w, false);
  LoadAcc(w, info);
  TruncateOperands(w, v);
  EmitTestMemImm(Fcr31(), static_cast<int32_t>(EeFpuFlags::kOverflow));
  uint8_t* const productOverflow = OpenJnz32(0);
  recFullWiden(v);
  EmitTestMemImm(AccOverflowWord(), 1);
  uint8_t* const accOverflow = OpenJnz32(0);
  recFullWiden(w);
  uint8_t* const compute = OpenJmp32(0);

  PatchJump32(productOverflow);
  if (subtract)
    EmitSimdRegMem(kXor.ps, X(v), Table(FpuNegMask));
  EmitSimdMove(kMovaps, X(w), X(v));
  PatchJump32(accOverflow);
  EmitSimdRegMem(kOr.ps, X(w), Table(FpuAbsMask));
  AndFcr31(kClearOverflowUnderflow);
  OrFcr31(kSetOverflow);
  if (acc)
    EmitAluMemImm(kOr, AccOverflowWord(), 1);
  uint8_t* const end = OpenJmp32(0);

  PatchJump32(compute);
  (subtract ? EmitSubsdRegs : EmitAddsdRegs)(w, v);
  recFullNarrow(w, {true, acc, true}, v);
  PatchJump32(end);
  MoveResult(destination, w);
  _releaseXMMreg(w);
  _releaseXMMreg(v);
}

// a = a / b; x/0 and 0/0 give the largest EE value with the quotient's sign and set D or I.
void recFullDivCore(int a, int b)
{
  const int z = _takeTempXMMreg();
  AndFcr31(kClearInvalidDivide);
  uint8_t* const divide = JumpIfNonZero(b, z);
  SetZeroDivisorFlags(a, z);
  EmitSimdRegReg(kXor.ps, X(a), X(b));
  EmitSimdRegMem(kOr.ps, X(a), Table(FpuAbsMask));
  uint8_t* const end = OpenJmp32(0);
  PatchJump32(divide);
  recFullWiden(a);
  recFullWiden(b);
  EmitSimdRegReg(kIdiv.sd, X(a), X(b));
  recFullNarrow(a, kNoFlags, b);
  PatchJump32(end);
  _releaseXMMreg(z);
}

// a = a / sqrt(|b|); a negative b sets I, a zero root gives the largest EE value with a's sign and
// sets I (a zero) or D.
void recFullRsqrtCore(int a, int b)
{
  const int z = _takeTempXMMreg();
  TakeRootMagnitude(b);
  uint8_t* const root = JumpIfNonZero(b, z);
  SetZeroDivisorFlags(a, z);
  EmitSimdRegMem(kOr.ps, X(a), Table(FpuAbsMask));
  uint8_t* const end = OpenJmp32(0);
  PatchJump32(root);
  recFullWiden(b);
  recFullWiden(a);
  EmitSimdRegReg(kSqrt.sd, X(b), X(b));
  EmitSimdRegReg(kIdiv.sd, X(a), X(b));
  recFullNarrow(a, kNoFlags, b);
  PatchJump32(end);
  _releaseXMMreg(z);
}

// MAX and MIN on keys whose double order is the EE's order: the sign, exponent field 0x400 and
// the float's 32 bits as the low mantissa bits; the chosen key's low lane is the operand itself.
void recFullMinMax(EeRecInfo info, bool min)
{
  const int a = TempWithFs(info);
  const int b = TempWithFt(info);
  AndFcr31(kClearOverflowUnderflow);
  for (const int x : {a, b})
  {
    EmitSimdRegRegImm(kPshuf.d, X(x), X(x), 0x00);
    EmitSimdRegMem(kPand, X(x), Table(FullOrderMask));
    EmitSimdRegMem(kPor, X(x), Table(FullOrderBias));
  }
  EmitSimdRegReg(min ? kMin.sd : kMax.sd, X(a), X(b));
  MoveResult(eeRecInfoD(info), a);
  _releaseXMMreg(b);
  _releaseXMMreg(a);
}

template <uint8_t* (*OpenSet)(uint8_t)>
void recFullCompare(EeRecInfo info)
{
  const int a = TempWithFs(info);
  const int b = TempWithFt(info);
  recFullWiden(a);
  recFullWiden(b);
  EmitSimdRegReg(kUcomi.sd, X(a), X(b));
  _releaseXMMreg(b);
  _releaseXMMreg(a);
  SetConditionFromFlags(OpenSet);
}

} // namespace

void recFullADD(EeRecInfo info)
{
  recFullAddSub(info, eeRecInfoD(info), 0, false);
}

void recFullSUB(EeRecInfo info)
{
  recFullAddSub(info, eeRecInfoD(info), 1, false);
}

void recFullADDA(EeRecInfo info)
{
  recFullAddSub(info, eeRecInfoAcc(info), 0, true);
}

void recFullSUBA(EeRecInfo info)
{
  recFullAddSub(info, eeRecInfoAcc(info), 1, true);
}

void recFullMUL(EeRecInfo info)
{
  recFullMulInto(info, eeRecInfoD(info), false);
}

void recFullMULA(EeRecInfo info)
{
  recFullMulInto(info, eeRecInfoAcc(info), true);
}

void recFullMADD(EeRecInfo info)
{
  recFullMaddMsub(info, eeRecInfoD(info), false, false);
}

void recFullMSUB(EeRecInfo info)
{
  recFullMaddMsub(info, eeRecInfoD(info), true, false);
}

void recFullMADDA(EeRecInfo info)
{
  recFullMaddMsub(info, eeRecInfoAcc(info), false, true);
}

void recFullMSUBA(EeRecInfo info)
{
  recFullMaddMsub(info, eeRecInfoAcc(info), true, true);
}

// Under the divide control word.
void recFullDIV(EeRecInfo info)
{
  const bool switched = EnterDivideWord();
  const int a = TempWithFs(info);
  const int b = TempWithFt(info);
  recFullDivCore(a, b);
  MoveResult(eeRecInfoD(info), a);
  _releaseXMMreg(b);
  _releaseXMMreg(a);
  LeaveSwitchedWord(switched);
}

// D = sqrt(|ft|), rounded to nearest; a negative ft (-0 too) sets I.
void recFullSQRT(EeRecInfo info)
{
  const bool switched = EnterNearestWord(&recFullSqrtMxcsr);
  const int d = eeRecInfoD(info);
  LoadFt(d, info);
  TakeRootMagnitude(d);
  recFullWiden(d);
  EmitSimdRegReg(kSqrt.sd, X(d), X(d));
  const int s = _takeTempXMMreg();
  recFullNarrow(d, kNoFlags, s);
  _releaseXMMreg(s);
  LeaveSwitchedWord(switched);
}

void recFullRSQRT(EeRecInfo info)
{
  const bool switched = EnterNearestWord(&recFullSqrtMxcsr);
  const int a = TempWithFs(info);
  const int b = TempWithFt(info);
  recFullRsqrtCore(a, b);
  MoveResult(eeRecInfoD(info), a);
  _releaseXMMreg(b);
  _releaseXMMreg(a);
  LeaveSwitchedWord(switched);
}

void recFullABS(EeRecInfo info)
{
  const int d = eeRecInfoD(info);
  LoadFs(d, info);
  AndFcr31(kClearOverflowUnderflow);
  EmitSimdRegMem(kAnd.ps, X(d), Table(FpuAbsMask));
}

void recFullNEG(EeRecInfo info)
{
  const int d = eeRecInfoD(info);
  LoadFs(d, info);
  AndFcr31(kClearOverflowUnderflow);
  EmitSimdRegMem(kXor.ps, X(d), Table(FpuNegMask));
}

void recFullMAX(EeRecInfo info)
{
  recFullMinMax(info, false);
}

void recFullMIN(EeRecInfo info)
{
  recFullMinMax(info, true);
}

void recFullC_EQ(EeRecInfo info)
{
  recFullCompare<OpenJz8>(info);
}

void recFullC_LT(EeRecInfo info)
{
  recFullCompare<OpenJb8>(info);
}

void recFullC_LE(EeRecInfo info)
{
  recFullCompare<OpenJbe8>(info);
}

} // namespace EeRecFpu
