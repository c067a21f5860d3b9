#include "vemux/x86/microVU/VuLowerSpecial.h"

#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/VU/VuLowerFields.h"
#include "vemux/x86/microVU/MicroVuClamp.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"

using namespace x86Emitter;
using namespace VuLowerFields;

namespace {

// The divide unit's flags in the working status format: I with IS, D with DS.
constexpr int32_t kDivInvalid = 0x1040000;
constexpr int32_t kDivByZero = 0x2080000;
constexpr int32_t kROne = 0x3F800000;
constexpr int32_t kRMantissa = 0x7FFFFF;

MemOperand RandomRegister(const MicroVuUnit& unit)
{
  return mvuMem(&vuRegisterFiles[unit.index].VI[VuReg::R], 4);
}

// The analysis shared by DIV, SQRT and RSQRT: fs and ft lanes read, Q busy for `latency` cycles.
void AnalyzeDivide(MicroVuUnit& unit, bool readsFs, int latency)
{
  const uint32_t code = unit.code;
  if (readsFs)
    mVUAnalyzeVfRead(unit, 0, mVUField(Fs(code)), 8 >> Fsf(code));
  mVUAnalyzeVfRead(unit, 1, mVUField(Ft(code)), 8 >> Ftf(code));
  unit.compile.scratch.qLat = static_cast<uint8_t>(latency);
  mVUAnalyzeQStall(unit);
}

// Jumps (8-bit) when element 0 of `value` is not a signed zero; `scratch` is clobbered.
void BeginNonZeroJump(ForwardJump* jump, RegOperand scratch, RegOperand value)
{
  EmitSimdRegReg(kXor.ps, scratch, scratch);
  EmitCmpss(kCmpEq, scratch, scratch, value);
  EmitSimdRegReg(kPtest, scratch, scratch);
  BeginForwardJump(jump, 1, kCondZ);
}

// The zero-divisor case of DIV and RSQRT: I for 0/0, D otherwise, and +-FLT_MAX in `dividend`
// with the sign already left in it. Ends with a jump over the normal path, returned in `done`.
void EmitZeroDivisor(MicroVuUnit& unit, RegOperand dividend, RegOperand scratch, ForwardJump* done)
{
  ForwardJump byZero;
  BeginNonZeroJump(&byZero, scratch, dividend);
  EmitMovMemImm(mvuMem(&unit.divFlag, 4), kDivInvalid);
  ForwardJump sign;
  BeginForwardJump(&sign, 1, kCondAlways);
  SetForwardJumpTarget(byZero, 1);
  EmitMovMemImm(mvuMem(&unit.divFlag, 4), kDivByZero);
  SetForwardJumpTarget(sign, 1);
  EmitSimdRegMem(kAnd.ps, dividend, mvuConstOperand(MvuConstRows::Sign));
  EmitSimdRegMem(kOr.ps, dividend, mvuConstOperand(MvuConstRows::FltMax));
  BeginForwardJump(done, 1, kCondAlways);
}

// Makes element 0 of `value` non-negative and sets divFlag to I when its sign was set.
void EmitRootSign(MicroVuUnit& unit, RegOperand value)
{
  EmitMovMemImm(mvuMem(&unit.divFlag, 4), 0);
  EmitMovmskps(EAX, value);
  EmitTestRegImm(EAX, 1);
  ForwardJump positive;
  BeginForwardJump(&positive, 1, kCondZ);
  EmitMovMemImm(mvuMem(&unit.divFlag, 4), kDivInvalid);
  EmitSimdRegMem(kAnd.ps, value, mvuConstOperand(MvuConstRows::Abs));
  SetForwardJumpTarget(positive, 1);
}

// The result into the Q instance the pair writes, and in COP2 mode the flags into the status.
void EmitQWrite(MicroVuUnit& unit, RegOperand result)
{
  EmitMovssStore(mvuMem(&vuRegisterFiles[unit.index].pendingQ, 4), result);
  if (mVUInfo(unit).qWrite != 0)
    EmitInsertps(XMM15, XMM15, result, 0x10);
  else
    EmitMovssRegs(XMM15, XMM15, result);
  if (unit.cop2Mode)
  {
    EmitAluRegImm(kAnd, R12D, static_cast<int32_t>(0xFFF3FFFF));
    EmitAluRegMem(kOr, R12D, mvuMem(&unit.divFlag, 4));
  }
}

// The lane of a register in element 0 of a private copy.
RegOperand AcquireLane(MvuRegisterCache& cache, int reg, int field)
{
  return cache.acquireXmm(reg, 0, 8 >> field, true);
}

// The RGET store of EAX-like `value` into ft's dest lanes.
void StoreRandom(MicroVuUnit& unit, RegOperand value)
{
  if (mVUInfo(unit).lower.skipVfWrite)
    return;
  const uint32_t code = unit.code;
  const int dest = mVUField(Dest(code));
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand result = cache.acquireXmm(-1, mVUField(Ft(code)), dest, true);
  EmitMovdToXmm(result, value);
  if (!mvuSingleLane(dest))
    EmitSimdRegRegImm(kPshuf.d, result, result, 0);
  cache.clearNeeded(result);
}

// RINIT and RXOR read fs.fsf and keep R's value latency of one cycle.
void AnalyzeRandomSource(MicroVuUnit& unit)
{
  mVUAnalyzeVfRead(unit, 0, mVUField(Fs(unit.code)), 8 >> Fsf(unit.code));
  unit.compile.scratch.rLat = 1;
}

// The lane's mantissa in EAX; false when the source is VF0's x, y or z (a zero mantissa).
bool LoadRandomSource(MicroVuUnit& unit)
{
  const uint32_t code = unit.code;
  const int fs = mVUField(Fs(code));
  if (fs == 0 && Fsf(code) != 3)
    return false;
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand source = AcquireLane(cache, fs, mVUField(Fsf(code)));
  EmitMovdFromXmm(EAX, source);
  EmitAluRegImm(kAnd, EAX, kRMantissa);
  cache.clearNeeded(source);
  return true;
}

} // namespace

void mVU_DIV(MicroVuUnit& unit, int pass)
{
  if (pass == kMvuAnalyze)
    AnalyzeDivide(unit, true, 7);
  if (pass != kMvuEmit)
    return;
  const uint32_t code = unit.code;
  MvuRegisterCache& cache = *unit.regCache;
  const int ft = mVUField(Ft(code));
  const RegOperand divisor = Ftf(code) == 0 ? cache.acquireXmm(ft, -1, 0, true) : AcquireLane(cache, ft, Ftf(code));
  const RegOperand dividend = AcquireLane(cache, mVUField(Fs(code)), mVUField(Fsf(code)));
  const RegOperand scratch = cache.acquireScratchXmm();
  ForwardJump normal;
  BeginNonZeroJump(&normal, scratch, divisor);
  EmitSimdRegReg(kXor.ps, dividend, divisor);
  ForwardJump done;
  EmitZeroDivisor(unit, dividend, scratch, &done);
  SetForwardJumpTarget(normal, 1);
  EmitMovMemImm(mvuMem(&unit.divFlag, 4), 0);
  mVUOpDivScalar(unit, dividend, divisor, scratch, RegOperand{16, -1});
  mVUClampResult(unit, dividend, 8, true);
  SetForwardJumpTarget(done, 1);
  EmitQWrite(unit, dividend);
  cache.clearNeeded(scratch);
  cache.clearNeeded(dividend);
  cache.clearNeeded(divisor);
}

void mVU_SQRT(MicroVuUnit& unit, int pass)
{
  if (pass == kMvuAnalyze)
    AnalyzeDivide(unit, false, 7);
  if (pass != kMvuEmit)
    return;
  const uint32_t code = unit.code;
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand value = AcquireLane(cache, mVUField(Ft(code)), mVUField(Ftf(code)));
  EmitRootSign(unit, value);
  if (mVUClampSwitches(unit).overflow)
    EmitSimdRegMem(kMin.ss, value, mvuConstOperand(MvuConstRows::FltMax));
  EmitSimdRegReg(kSqrt.ss, value, value);
  EmitQWrite(unit, value);
  cache.clearNeeded(value);
}

void mVU_RSQRT(MicroVuUnit& unit, int pass)
{
  if (pass == kMvuAnalyze)
    AnalyzeDivide(unit, true, 13);
  if (pass != kMvuEmit)
    return;
  const uint32_t code = unit.code;
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand root = AcquireLane(cache, mVUField(Ft(code)), mVUField(Ftf(code)));
  const RegOperand dividend = AcquireLane(cache, mVUField(Fs(code)), mVUField(Fsf(code)));
  const RegOperand scratch = cache.acquireScratchXmm();
  EmitRootSign(unit, root);
  EmitSimdRegReg(kSqrt.ss, root, root);
  ForwardJump normal;
  BeginNonZeroJump(&normal, scratch, root);
  ForwardJump done;
  EmitZeroDivisor(unit, dividend, scratch, &done);
  SetForwardJumpTarget(normal, 1);
  mVUOpDivScalar(unit, dividend, root, scratch, RegOperand{16, -1});
  mVUClampResult(unit, dividend, 8, true);
  SetForwardJumpTarget(done, 1);
  EmitQWrite(unit, dividend);
  cache.clearNeeded(scratch);
  cache.clearNeeded(dividend);
  cache.clearNeeded(root);
}

void mVU_WAITQ(MicroVuUnit& unit, int pass)
{
  if (pass == kMvuAnalyze)
    mVUAnalyzeQStall(unit);
}

void mVU_RINIT(MicroVuUnit& unit, int pass)
{
  if (pass == kMvuAnalyze)
    AnalyzeRandomSource(unit);
  if (pass != kMvuEmit)
    return;
  if (!LoadRandomSource(unit))
  {
    EmitMovMemImm(RandomRegister(unit), kROne);
    return;
  }
  EmitAluRegImm(kOr, EAX, kROne);
  EmitMovMemReg(RandomRegister(unit), EAX);
}

void mVU_RXOR(MicroVuUnit& unit, int pass)
{
  if (pass == kMvuAnalyze)
    AnalyzeRandomSource(unit);
  if (pass == kMvuEmit && LoadRandomSource(unit))
    EmitAluMemReg(kXor, RandomRegister(unit), EAX);
}

void mVU_RGET(MicroVuUnit& unit, int pass)
{
  const uint32_t code = unit.code;
  const int ft = mVUField(Ft(code)), dest = mVUField(Dest(code));
  if (pass == kMvuAnalyze)
  {
    if (ft == 0 || dest == 0)
      mVUInfo(unit).lower.isNop = true;
    mVUAnalyzeVfWrite(unit, ft, dest);
    unit.compile.scratch.rLat = 1;
    return;
  }
  if (pass != kMvuEmit)
    return;
  EmitMovRegMem(EAX, RandomRegister(unit));
  StoreRandom(unit, EAX);
}

// R advances even when nothing is written: a 23-bit shift register fed back from bits 4 and 22.
void mVU_RNEXT(MicroVuUnit& unit, int pass)
{
  const uint32_t code = unit.code;
  const int ft = mVUField(Ft(code)), dest = mVUField(Dest(code));
  if (pass == kMvuAnalyze)
  {
    if (ft == 0 || dest == 0)
      mVUInfo(unit).lower.skipVfWrite = true;
    else
      mVUAnalyzeVfWrite(unit, ft, dest);
    unit.compile.scratch.rLat = 1;
    return;
  }
  if (pass != kMvuEmit)
    return;
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand r = cache.acquireGpr(-1, -1, false, false);
  EmitMovRegMem(r, RandomRegister(unit));
  EmitMovRegReg(EAX, r);
  EmitShiftRegImm(kShr, EAX, 4);
  EmitAluRegImm(kAnd, EAX, 1);
  EmitMovRegReg(ECX, r);
  EmitShiftRegImm(kShr, ECX, 22);
  EmitAluRegImm(kAnd, ECX, 1);
  EmitShiftRegImm(kShl, r, 1);
  EmitAluRegReg(kXor, EAX, ECX);
  EmitAluRegReg(kXor, r, EAX);
  EmitAluRegImm(kAnd, r, kRMantissa);
  EmitAluRegImm(kOr, r, kROne);
  EmitMovMemReg(RandomRegister(unit), r);
  StoreRandom(unit, r);
  cache.releaseGpr(r);
}
