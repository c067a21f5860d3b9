// The generators of the FPU (COP1) instructions: moves to and from the GPRs and the control
// register, arithmetic on lane 0 of XMM registers with the unit's clamps, truncated adds and fixed
// results, compares into the C bit and the conversions. With "fpuFullMode" set the arithmetic
// goes to the full-precision emitters instead.
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/EE/EeRecompilerFpu.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EE/EeRecTemplates.h"
#include "vemux/x86/EeInstUsage.h"
#include "vemux/x86/RegCache/RegCache.h"

#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeFpu.h"
#include "vemux/EE/EeInterpreterFields.h"
#include "vemux/EE/EeOpcodes.h"
#include "vemux/EE/EeRegisters.h"

#include <iterator>

using namespace x86Emitter;
using namespace EeRecUse;
using namespace EeRecInfoBits;

namespace EeRecFpu {

alignas(16) const uint32_t FpuAbsMask[4] = {0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
alignas(16) const uint32_t FpuNegMask[4] = {0x80000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
alignas(16) const uint32_t FpuMulFixResult[4] = {0x3F490FDA, 0, 0, 0};

RegOperand X(int xmm)
{
  return RegOperand{16, xmm};
}

MemOperand Table(const void* table)
{
  return recMem(table, 16);
}

MemOperand Fcr31()
{
  return recMem(&eeFpuRegs.fcr[31], 4);
}

MemOperand Fpr(int index)
{
  return recMem(&eeFpuRegs.fpr[index], 4);
}

int Fs()
{
  return static_cast<int>(EeInterpreter::RdField());
}
int Ft()
{
  return static_cast<int>(EeInterpreter::RtField());
}
int Fd()
{
  return static_cast<int>(EeInterpreter::SaField());
}

void OrFcr31(uint32_t bits)
{
  EmitAluMemImm(kOr, Fcr31(), static_cast<int32_t>(bits));
}

void AndFcr31(uint32_t bits)
{
  EmitAluMemImm(kAnd, Fcr31(), static_cast<int32_t>(bits));
}

// Register copies move the whole register: only lane 0 means anything, and a whole move (unlike a
// lane merge) does not wait for the destination's last writer, often a long division or root.
void LoadOperand(int xmm, bool inRegister, int reg, const MemOperand& home)
{
  if (inRegister)
    EmitSimdMove(kMovaps, X(xmm), X(reg));
  else
    EmitMovssLoad(X(xmm), home);
}

void LoadFs(int xmm, EeRecInfo info)
{
  LoadOperand(xmm, info & HasS, eeRecInfoS(info), Fpr(Fs()));
}

void LoadFt(int xmm, EeRecInfo info)
{
  LoadOperand(xmm, info & HasT, eeRecInfoT(info), Fpr(Ft()));
}

void LoadAcc(int xmm, EeRecInfo info)
{
  LoadOperand(xmm, info & HasAcc, eeRecInfoAcc(info), recMem(&eeFpuRegs.acc, 4));
}

int TempWithFs(EeRecInfo info)
{
  const int t = _takeTempXMMreg();
  LoadFs(t, info);
  return t;
}

int TempWithFt(EeRecInfo info)
{
  const int t = _takeTempXMMreg();
  LoadFt(t, info);
  return t;
}

void MoveResult(int regd, int from)
{
  EmitSimdMove(kMovaps, X(regd), X(from));
}

// The exponent fields' difference picks the operand and the mask; the mask keeps the bits from
// 2^(difference - 1) of the smaller operand's mantissa up.
void TruncateOperands(int a, int b)
{
  const int t = _takeTempXMMreg();
  EmitMovdFromXmm(ECX, X(a));
  EmitMovdFromXmm(EAX, X(b));
  EmitShiftRegImm(kShr, ECX, 23);
  EmitShiftRegImm(kShr, EAX, 23);
  EmitAluRegImm(kAnd, ECX, 0xFF);
  EmitAluRegImm(kAnd, EAX, 0xFF);
  EmitAluRegReg(kSub, ECX, EAX);
  EmitAluRegImm(kCmp, ECX, 25);
  uint8_t* const big = OpenJge8(0);
  EmitAluRegImm(kCmp, ECX, 0);
  uint8_t* const positive = OpenJg8(0);
  uint8_t* const equal = OpenJz8(0);
  EmitAluRegImm(kCmp, ECX, -25);
  uint8_t* const small = OpenJle8(0);
  // a is the smaller, by 1 to 24.
  EmitUnaryGroupReg(kNeg, ECX);
  EmitIncDecReg(kDec, ECX);
  EmitMovRegImm(EAX, 0xFFFFFFFF, false);
  EmitShiftRegCl(kShl, EAX);
  EmitMovdToXmm(X(t), EAX);
  EmitSimdRegReg(kAnd.ps, X(a), X(t));
  uint8_t* const end1 = OpenJmp8(0);
  // b is negligible: a zero of its sign.
  PatchJump8(big);
  EmitSimdRegMem(kAnd.ps, X(b), Table(FpuNegMask));
  uint8_t* const end2 = OpenJmp8(0);
  // b is the smaller, by 1 to 24.
  PatchJump8(positive);
  EmitIncDecReg(kDec, ECX);
  EmitMovRegImm(EAX, 0xFFFFFFFF, false);
  EmitShiftRegCl(kShl, EAX);
  EmitMovdToXmm(X(t), EAX);
  EmitSimdRegReg(kAnd.ps, X(b), X(t));
  uint8_t* const end3 = OpenJmp8(0);
  // a is negligible.
  PatchJump8(small);
  EmitSimdRegMem(kAnd.ps, X(a), Table(FpuNegMask));
  PatchJump8(equal);
  PatchJump8(end1);
  PatchJump8(end2);
  PatchJump8(end3);
  _releaseXMMreg(t);
}

void SetZeroDivisorFlags(int d, int z)
{
  EmitSimdRegReg(kXor.ps, X(z), X(z));
  EmitCmpss(kCmpEq, X(z), X(z), X(d));
  EmitMovmskps(EAX, X(z));
  EmitAluRegImm(kAnd, EAX, 1);
  uint8_t* const nonZero = OpenJz8(0);
  OrFcr31(kSetInvalid);
  uint8_t* const done = OpenJmp8(0);
  PatchJump8(nonZero);
  OrFcr31(kSetDivide);
  PatchJump8(done);
}

uint8_t* JumpIfNonZero(int v, int z)
{
  EmitSimdRegReg(kXor.ps, X(z), X(z));
  EmitCmpss(kCmpEq, X(z), X(z), X(v));
  EmitMovmskps(EAX, X(z));
  EmitAluRegImm(kAnd, EAX, 1);
  return OpenJz32(0);
}

bool EnterDivideWord()
{
  const auto& cpu = g_emulator_config.Cpu;
  const bool switchWord = cpu.FPUFPCR.bitmask != cpu.FPUDivFPCR.bitmask;
  if (switchWord)
    EmitLdmxcsr(recMem(&cpu.FPUDivFPCR.bitmask, 4));
  return switchWord;
}

bool EnterNearestWord(uint32_t* word)
{
  const uint32_t eeWord = g_emulator_config.Cpu.FPUFPCR.bitmask;
  const bool switchWord = (eeWord & 0x6000) != 0;
  if (switchWord)
  {
    *word = eeWord & ~0x6000u;
    EmitLdmxcsr(recMem(word, 4));
  }
  return switchWord;
}

void LeaveSwitchedWord(bool switched)
{
  if (switched)
    EmitLdmxcsr(recMem(&g_emulator_config.Cpu.FPUFPCR.bitmask, 4));
}

void TakeRootMagnitude(int r)
{
  AndFcr31(kClearInvalidDivide);
  EmitMovmskps(EAX, X(r));
  EmitAluRegImm(kAnd, EAX, 1);
  uint8_t* const positive = OpenJz8(0);
  OrFcr31(kSetInvalid);
  EmitSimdRegMem(kAnd.ps, X(r), Table(FpuAbsMask));
  PatchJump8(positive);
}

void SetConditionFromFlags(uint8_t* (*openSetJump)(uint8_t))
{
  uint8_t* const set = openSetJump(0);
  AndFcr31(~EeFpuFlags::kCondition);
  uint8_t* const end = OpenJmp8(0);
  PatchJump8(set);
  OrFcr31(EeFpuFlags::kCondition);
  PatchJump8(end);
}

namespace {

alignas(16) const uint32_t FpuMinValue[4] = {0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF};
alignas(16) const uint32_t FpuMaxValue[4] = {0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF};

// The control word SQRT.S runs under: the EE's with round-to-nearest.
uint32_t recFpuSqrtMxcsr;

bool Overflow()
{
  return g_emulator_config.Cpu.Recompiler.fpuOverflow;
}
bool ExtraOverflow()
{
  return g_emulator_config.Cpu.Recompiler.fpuOverflow && g_emulator_config.Cpu.Recompiler.fpuExtraOverflow;
}

// MIN first, so that a NaN pattern (for which MINSS answers the memory operand) becomes the
// largest finite value.
void recFpuClampResult(int r)
{
  EmitSimdRegMem(kMin.ss, X(r), Table(FpuMaxValue));
  EmitSimdRegMem(kMax.ss, X(r), Table(FpuMinValue));
}

// On the patterns as integers: exponent 255 becomes the largest finite value of its sign.
void recFpuClampOperand(int r)
{
  EmitSimdRegMem(kPmin.sd, X(r), Table(FpuMaxValue));
  EmitSimdRegMem(kPmin.ud, X(r), Table(FpuMinValue));
}

int TempWithAcc(EeRecInfo info)
{
  const int t = _takeTempXMMreg();
  LoadAcc(t, info);
  return t;
}

// The register the result goes to: the accumulator's for the A forms, D's otherwise.
int ResultReg(EeRecInfo info, bool toAcc)
{
  return toAcc ? eeRecInfoAcc(info) : eeRecInfoD(info);
}

// a = a op b, where the smaller operand keeps one guard bit below the larger one's mantissa: the
// bits beyond it are cleared before the host adds, as the EE's adder drops them.
void recFpuAddSubTruncated(int a, int b, bool subtract)
{
  TruncateOperands(a, b);
  EmitSimdRegReg(subtract ? kSub.ss : kAdd.ss, X(a), X(b));
}

// a = fs x ft (a holds fs, b ft); with the multiply fix 0.25 x 0x40490FDB gives 0x3F490FDA.
void recFpuMulFixed(int a, int b)
{
  if (!g_emulator_config.Gamefixes.FpuMul)
  {
    EmitSimdRegReg(kImul.ss, X(a), X(b));
    return;
  }
  EmitMovdFromXmm(ECX, X(a));
  EmitMovdFromXmm(EDX, X(b));
  EmitAluRegImm(kXor, ECX, 0x3E800000);
  EmitAluRegImm(kXor, EDX, 0x40490FDB);
  EmitAluRegReg(kOr, EDX, ECX);
  uint8_t* const multiply = OpenJnz8(0);
  EmitSimdLoad(kMovaps, X(a), Table(FpuMulFixResult));
  uint8_t* const end = OpenJmp8(0);
  PatchJump8(multiply);
  EmitSimdRegReg(kImul.ss, X(a), X(b));
  PatchJump8(end);
}

enum class Arith
{
  Add,
  Sub,
  Mul,
  Max,
  Min
};

// ADD, SUB, MUL, MAX, MIN and their accumulator forms: fs op ft, computed in a temporary so that
// no source register is lost whatever the template shared.
template <Arith Op, bool ToAcc>
void recArithmetic(EeRecInfo info)
{
  const int regd = ResultReg(info, ToAcc);
  const int a = TempWithFs(info);
  const int b = TempWithFt(info);
  const bool minMax = Op == Arith::Max || Op == Arith::Min;
  if (minMax ? Overflow() : ExtraOverflow())
  {
    recFpuClampOperand(a);
    recFpuClampOperand(b);
  }
  switch (Op)
  {
    case Arith::Add: recFpuAddSubTruncated(a, b, false); break;
    case Arith::Sub: recFpuAddSubTruncated(a, b, true); break;
    case Arith::Mul: recFpuMulFixed(a, b); break;
    case Arith::Max: EmitSimdRegReg(kMax.ss, X(a), X(b)); break;
    case Arith::Min: EmitSimdRegReg(kMin.ss, X(a), X(b)); break;
  }
  if (!minMax && Overflow())
    recFpuClampResult(a);
  MoveResult(regd, a);
  _releaseXMMreg(b);
  _releaseXMMreg(a);
}

// MADD (ACC + fs x ft) and MSUB (ACC - fs x ft), into D or the accumulator.
template <bool Subtract, bool ToAcc>
void recMultiplyAccumulate(EeRecInfo info)
{
  const int regd = ResultReg(info, ToAcc);
  const int product = TempWithFs(info);
  const int other = TempWithFt(info);
  if (ExtraOverflow())
  {
    recFpuClampOperand(product);
    recFpuClampOperand(other);
  }
  EmitSimdRegReg(kImul.ss, X(product), X(other));
  const int acc = TempWithAcc(info);
  if (ExtraOverflow())
  {
    recFpuClampResult(product);
    recFpuClampResult(acc);
  }
  const int result = Subtract ? acc : product;
  recFpuAddSubTruncated(result, Subtract ? product : acc, Subtract);
  if (Overflow())
    recFpuClampResult(result);
  MoveResult(regd, result);
  _releaseXMMreg(acc);
  _releaseXMMreg(other);
  _releaseXMMreg(product);
}

// The largest finite value with the sign of (d XOR v) in d.
void SignedMaxOf(int d, int v)
{
  if (v >= 0)
    EmitSimdRegReg(kXor.ps, X(d), X(v));
  EmitSimdRegMem(kAnd.ps, X(d), Table(FpuNegMask));
  EmitSimdRegMem(kOr.ps, X(d), Table(FpuMaxValue));
}

// D = fs / ft under the divide control word; x/0 and 0/0 give the largest finite value with the
// quotient's sign and set D or I.
void recDIV(EeRecInfo info)
{
  const bool switched = EnterDivideWord();
  const int d = TempWithFs(info);
  const int v = TempWithFt(info);
  const int z = _takeTempXMMreg();
  AndFcr31(kClearInvalidDivide);
  uint8_t* const divide = JumpIfNonZero(v, z);
  SetZeroDivisorFlags(d, z);
  SignedMaxOf(d, v);
  uint8_t* const end = OpenJmp32(0);
  PatchJump32(divide);
  if (ExtraOverflow())
  {
    recFpuClampOperand(d);
    recFpuClampOperand(v);
  }
  EmitSimdRegReg(kIdiv.ss, X(d), X(v));
  if (Overflow())
    recFpuClampResult(d);
  PatchJump32(end);
  MoveResult(eeRecInfoD(info), d);
  _releaseXMMreg(z);
  _releaseXMMreg(v);
  _releaseXMMreg(d);
  LeaveSwitchedWord(switched);
}

// D = sqrt(|ft|), rounded to nearest; a negative ft (-0 too) sets I.
void recSQRT(EeRecInfo info)
{
  const bool switched = EnterNearestWord(&recFpuSqrtMxcsr);
  const int d = TempWithFt(info);
  TakeRootMagnitude(d);
  if (Overflow())
    EmitSimdRegMem(kMin.ss, X(d), Table(FpuMaxValue));
  EmitSimdRegReg(kSqrt.ss, X(d), X(d));
  if (ExtraOverflow())
    recFpuClampResult(d);
  MoveResult(eeRecInfoD(info), d);
  _releaseXMMreg(d);
  LeaveSwitchedWord(switched);
}

// D = fs / sqrt(|ft|); a zero root gives the largest finite value with fs's sign and sets I (fs
// zero) or D.
void recRSQRT(EeRecInfo info)
{
  const int d = TempWithFs(info);
  const int t = TempWithFt(info);
  const int z = _takeTempXMMreg();
  TakeRootMagnitude(t);
  uint8_t* const root = JumpIfNonZero(t, z);
  SetZeroDivisorFlags(d, z);
  SignedMaxOf(d, -1);
  uint8_t* const end = OpenJmp32(0);
  PatchJump32(root);
  if (g_emulator_config.Cpu.Recompiler.fpuExtraOverflow)
  {
    EmitSimdRegMem(kMin.ss, X(t), Table(FpuMaxValue));
    if (Overflow())
      recFpuClampOperand(d);
  }
  EmitSimdRegReg(kSqrt.ss, X(t), X(t));
  EmitSimdRegReg(kIdiv.ss, X(d), X(t));
  if (Overflow())
    recFpuClampResult(d);
  PatchJump32(end);
  MoveResult(eeRecInfoD(info), d);
  _releaseXMMreg(z);
  _releaseXMMreg(t);
  _releaseXMMreg(d);
}

void recABS(EeRecInfo info)
{
  const int d = eeRecInfoD(info);
  LoadOperand(d, info & HasS, eeRecInfoS(info), Fpr(Fs()));
  EmitSimdRegMem(kAnd.ps, X(d), Table(FpuAbsMask));
  if (Overflow())
    EmitSimdRegMem(kMin.ss, X(d), Table(FpuMaxValue));
}

void recNEG(EeRecInfo info)
{
  const int d = eeRecInfoD(info);
  LoadOperand(d, info & HasS, eeRecInfoS(info), Fpr(Fs()));
  EmitSimdRegMem(kXor.ps, X(d), Table(FpuNegMask));
  recFpuClampOperand(d);
}

void recMOV(EeRecInfo info)
{
  const int d = eeRecInfoD(info);
  LoadOperand(d, info & HasS, eeRecInfoS(info), Fpr(Fs()));
}

// C.EQ, C.LT and C.LE on the clamped values.
using OpenJump8 = uint8_t* (*)(uint8_t);

template <OpenJump8 OpenSet>
void recCompare(EeRecInfo info)
{
  const int a = TempWithFs(info);
  const int b = TempWithFt(info);
  recFpuClampOperand(a);
  recFpuClampOperand(b);
  EmitSimdRegReg(kUcomi.ss, X(a), X(b));
  _releaseXMMreg(b);
  _releaseXMMreg(a);
  SetConditionFromFlags(OpenSet);
}

void recCVT_S(EeRecInfo info)
{
  const int d = eeRecInfoD(info);
  if (info & HasS)
    EmitCvtdq2ps(X(d), X(eeRecInfoS(info)));
  else
    EmitCvtsi2ssMem(X(d), X(d), Fpr(Fs()));
}

// Runs `Gen` through the FPU template, or the full-precision `Full` under "fpuFullMode"; decided
// each time an instruction is compiled.
template <EeRecGen Gen, EeRecGen Full, EeRecUsage Usage>
void recSelect()
{
  recGenFpuXmm(g_emulator_config.Cpu.Recompiler.fpuFullMode ? Full : Gen, nullptr, Usage);
}

template <EeRecGen Gen, EeRecUsage Usage>
void recTemplate()
{
  recGenFpuXmm(Gen, nullptr, Usage);
}

constexpr EeRecUsage kBinary = WriteD | ReadS | ReadT;
constexpr EeRecUsage kUnary = WriteD | ReadS;
constexpr EeRecUsage kToAcc = WriteAcc | ReadS | ReadT;
constexpr EeRecUsage kAccumulate = ReadAcc | WriteD | ReadS | ReadT;
constexpr EeRecUsage kAccumulateToAcc = WriteAcc | ReadAcc | ReadS | ReadT;

void recMFC1()
{
  const int rt = recRt();
  if (rt == 0)
    return;
  const int fs = Fs();
  const int xs = _checkXMMreg(AllocFpr, fs, AllocMode::Read);
  _evictGPRfromXMM(rt, EvictAction::Release);
  recConstForget(rt);
  const RegOperand r{8, _obtainX86reg(AllocGpr, rt, AllocMode::Write)};
  if (xs >= 0)
  {
    EmitMovdFromXmm(RegOperand{4, r.id}, X(xs));
    EmitMovsxdRegReg(r, RegOperand{4, r.id});
  }
  else
  {
    EmitMovsxdRegMem(r, Fpr(fs));
  }
}

void recMTC1()
{
  const int fs = Fs();
  recLoadGPRToHost64(RAX, recRt(), false);
  const int xs = _checkXMMreg(AllocFpr, fs, AllocMode::Write);
  if (xs >= 0)
    EmitMovdToXmm(X(xs), EAX);
  else
    EmitMovMemReg(Fpr(fs), EAX);
}

// Control registers 16-31 read as FCR31 with only the flags and C, bits 24 and 0 set; 0-15 as
// FCR0.
void recCFC1()
{
  const int rt = recRt();
  if (rt == 0)
    return;
  _evictGPRfromXMM(rt, EvictAction::Release);
  recConstForget(rt);
  const RegOperand r{8, _obtainX86reg(AllocGpr, rt, AllocMode::Write)};
  const RegOperand r32{4, r.id};
  if (Fs() >= 16)
  {
    EmitMovRegMem(r32, Fcr31());
    EmitAluRegImm(kAnd, r32, 0x0083C078);
    EmitAluRegImm(kOr, r32, 0x01000001);
    EmitMovsxdRegReg(r, r32);
  }
  else
  {
    EmitMovsxdRegMem(r, recMem(&eeFpuRegs.fcr[0], 4));
  }
}

// Only FCR31 is written, whole.
void recCTC1()
{
  if (Fs() != 31)
    return;
  recLoadGPRToHost64(RAX, recRt(), false);
  EmitMovMemReg(Fcr31(), EAX);
}

void recC_F()
{
  EmitAluMemImm(kAnd, Fcr31(), static_cast<int32_t>(~EeFpuFlags::kCondition));
}

// Truncates toward zero; 2^31 and above (positive exponent-255 patterns too) give 0x7FFFFFFF.
void recCVT_W()
{
  const int fs = Fs();
  const int s = _checkXMMreg(AllocFpr, fs, AllocMode::Read);
  if (s >= 0)
  {
    EmitCvttss2si(EAX, X(s));
    EmitMovdFromXmm(EDX, X(s));
  }
  else
  {
    EmitCvttss2siMem(EAX, Fpr(fs));
    EmitMovRegMem(EDX, Fpr(fs));
  }
  _evictFPRfromXMM(Fd(), EvictAction::Discard);
  EmitAluRegImm(kCmp, EDX, 0x4F000000);
  EmitMovRegImm(EDX, 0x7FFFFFFF, false);
  EmitCmovRegReg(kCondGE, EAX, EDX);
  EmitMovMemReg(Fpr(Fd()), EAX);
}

constexpr uint32_t Cop1(uint32_t rs, uint32_t funct = 0)
{
  return (17u << 26) | (rs << 21) | funct;
}
constexpr uint32_t S(uint32_t funct)
{
  return Cop1(16, funct);
}

const EeRecGeneratorEntry kFpuGenerators[] = {
  {Cop1(0), recMFC1},
  {Cop1(2), recCFC1},
  {Cop1(4), recMTC1},
  {Cop1(6), recCTC1},
  {S(0x00), recSelect<recArithmetic<Arith::Add, false>, recFullADD, kBinary>},
  {S(0x01), recSelect<recArithmetic<Arith::Sub, false>, recFullSUB, kBinary>},
  {S(0x02), recSelect<recArithmetic<Arith::Mul, false>, recFullMUL, kBinary>},
  {S(0x03), recSelect<recDIV, recFullDIV, kBinary>},
  {S(0x04), recSelect<recSQRT, recFullSQRT, WriteD | ReadT>},
  {S(0x05), recSelect<recABS, recFullABS, kUnary>},
  {S(0x06), recTemplate<recMOV, kUnary>},
  {S(0x07), recSelect<recNEG, recFullNEG, kUnary>},
  {S(0x16), recSelect<recRSQRT, recFullRSQRT, kBinary>},
  {S(0x18), recSelect<recArithmetic<Arith::Add, true>, recFullADDA, kToAcc>},
  {S(0x19), recSelect<recArithmetic<Arith::Sub, true>, recFullSUBA, kToAcc>},
  {S(0x1A), recSelect<recArithmetic<Arith::Mul, true>, recFullMULA, kToAcc>},
  {S(0x1C), recSelect<recMultiplyAccumulate<false, false>, recFullMADD, kAccumulate>},
  {S(0x1D), recSelect<recMultiplyAccumulate<true, false>, recFullMSUB, kAccumulate>},
  {S(0x1E), recSelect<recMultiplyAccumulate<false, true>, recFullMADDA, kAccumulateToAcc>},
  {S(0x1F), recSelect<recMultiplyAccumulate<true, true>, recFullMSUBA, kAccumulateToAcc>},
  {S(0x24), recCVT_W},
  {S(0x28), recSelect<recArithmetic<Arith::Max, false>, recFullMAX, kBinary>},
  {S(0x29), recSelect<recArithmetic<Arith::Min, false>, recFullMIN, kBinary>},
  {S(0x30), recC_F},
  {S(0x32), recSelect<recCompare<OpenJz8>, recFullC_EQ, ReadS | ReadT>},
  {S(0x34), recSelect<recCompare<OpenJb8>, recFullC_LT, ReadS | ReadT>},
  {S(0x36), recSelect<recCompare<OpenJbe8>, recFullC_LE, ReadS | ReadT>},
  {Cop1(20, 0x20), recTemplate<recCVT_S, kUnary>},
};

} // namespace
} // namespace EeRecFpu

void recRegisterFpuGenerators()
{
  recAddGenerators(EeRecFpu::kFpuGenerators, static_cast<int>(std::size(EeRecFpu::kFpuGenerators)));
}
