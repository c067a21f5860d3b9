#include "vemux/x86/microVU/VuUpperFmac.h"

#include "common/emitter/Emitter.h"
#include "common/emitter/simd/SimdMaskMoves.h"
#include "vemux/Config/Config.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/microVU/MicroVuClamp.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"

using namespace x86Emitter;

namespace {

int LaneCount(int xyzw)
{
  return __builtin_popcount(static_cast<unsigned>(xyzw & 15));
}

// The clamping arithmetic of one operation: scalar for a single lane, else four lanes.
void Arith(MicroVuUnit& unit, int op, int xyzw, RegOperand dest, RegOperand src)
{
  mvuArithOpTable[op + (mvuSingleLane(xyzw) ? 0 : 6)](unit, dest, src, NoRegister, NoRegister);
}

void ClampIf(MicroVuUnit& unit, bool selected, RegOperand reg, int xyzw)
{
  if (selected)
    mVUClampOperand(unit, reg, xyzw, false);
}

void AnalyzeRead(MicroVuUnit& unit, int slot, int r, int lanes)
{
  mVURecordVfRead(unit, mVUInfo(unit).upper.vfRead[slot], r, lanes);
}

// The upper result is four cycles away on the dest lanes; VF0 is never written.
void AnalyzeWrite(MicroVuUnit& unit, int r, int lanes)
{
  if (r != 0)
    mVURecordVfWrite(unit, mVUInfo(unit).upper.vfWrite, 0, r, lanes);
}

MvuRegisterCache& Cache(MicroVuUnit& unit)
{
  return *unit.regCache;
}


// ACC for an instruction that writes the dest lanes of it: loaded unless all four are written.
RegOperand AcquireAccForWrite(MicroVuUnit& unit, int xyzw)
{
  return Cache(unit).acquireXmm(xyzw == 15 ? -1 : kMvuVfAcc, kMvuVfAcc, 15, false);
}

} // namespace

RegOperand mVUAcquireResult(MvuRegisterCache& cache, int load, int write, int xyzw, bool clone)
{
  return cache.acquireXmm(load, xyzw ? write : 0, xyzw, clone);
}

void mVUAnalyzeFmac(MicroVuUnit& unit, int form, bool isAcc, bool noFlags)
{
  const uint32_t code = unit.code;
  const int xyzw = mVUUpperDest(code);
  MvuInstrInfo& info = mVUInfo(unit);
  info.sFlag.update = !noFlags;
  AnalyzeRead(unit, 0, mVUUpperFs(code), xyzw);
  if (form == kMvuPlain)
    AnalyzeRead(unit, 1, mVUUpperFt(code), xyzw);
  else if (form == kMvuBroadcast)
    AnalyzeRead(unit, 1, mVUUpperFt(code), 8 >> mVUUpperBc(code));
  if (!isAcc)
    AnalyzeWrite(unit, mVUUpperFd(code), xyzw);
}

void mVUAnalyzeFsToFt(MicroVuUnit& unit)
{
  const uint32_t code = unit.code;
  AnalyzeRead(unit, 0, mVUUpperFs(code), mVUUpperDest(code));
  AnalyzeWrite(unit, mVUUpperFt(code), mVUUpperDest(code));
}

void mVUMarkFlagWriter(MicroVuUnit& unit, int pass)
{
  if (pass == kMvuFlagPass)
    unit.compile.block.pState.exactMatch |= 8;
}

bool mVUFlagWriterPass(MicroVuUnit& unit, int pass, int form, bool isAcc)
{
  if (pass == kMvuAnalyze)
  {
    mVUAnalyzeFmac(unit, form, isAcc, false);
    return false;
  }
  mVUMarkFlagWriter(unit, pass);
  return pass == kMvuEmit;
}

bool mVUFsToFtPass(MicroVuUnit& unit, int pass)
{
  if (pass == kMvuAnalyze)
    mVUAnalyzeFsToFt(unit);
  return pass == kMvuEmit && mVUUpperFt(unit.code) != 0;
}

MvuFtOperand mVUSetupFtOperand(MicroVuUnit& unit, int form, int clamp)
{
  MvuRegisterCache& cache = Cache(unit);
  const uint32_t code = unit.code;
  const int xyzw = mVUUpperDest(code);
  const int ft = mVUUpperFt(code);
  switch (form)
  {
    case kMvuPlain:
    {
      const MvuClampSwitches switches = mVUClampSwitches(unit);
      const bool clamped = switches.extra || ((clamp & kMvuClampFt) && (switches.overflow || switches.sign));
      if (mvuSingleLane(xyzw) && xyzw != 8)
      {
        const RegOperand reg = cache.acquireXmm(ft, 0, xyzw, true);
        return {reg, reg};
      }
      if (clamped)
      {
        const RegOperand reg = cache.acquireXmm(ft, 0, 15, true);
        return {reg, reg};
      }
      return {cache.acquireXmm(ft, -1, 0, true), NoRegister};
    }
    case kMvuBroadcast:
    {
      const RegOperand source = cache.acquireXmm(ft, -1, 0, true);
      const RegOperand reg = cache.acquireScratchXmm();
      EmitSimdRegRegImm(kPshuf.d, reg, source, static_cast<uint8_t>(mVUUpperBc(code) * 0x55));
      cache.clearNeeded(source);
      return {reg, reg};
    }
    case kMvuIForm:
    {
      const RegOperand reg = cache.acquireXmm(kMvuVfI, 0, xyzw, true);
      return {reg, reg};
    }
    default:
    {
      const int qRead = mVUInfo(unit).qRead;
      if (!mVUClampSwitches(unit).extra && mvuSingleLane(xyzw) && qRead == 0)
        return {mvuXmm(15), NoRegister};
      const RegOperand reg = cache.acquireScratchXmm();
      if (qRead >= 0 && qRead <= 3)
        EmitSimdRegRegImm(kPshuf.d, reg, mvuXmm(15), static_cast<uint8_t>(qRead * 0x55));
      return {reg, reg};
    }
  }
}

void mVUSwapAccLane(RegOperand acc, int xyzw)
{
  if (xyzw == 1 || xyzw == 2 || xyzw == 4)
    EmitSimdRegRegImm(kPshuf.d, acc, acc, xyzw == 1 ? 0x27 : xyzw == 2 ? 0xC6 : 0xE1);
}

void mVUEmitMacStatusUpdate(MicroVuUnit& unit, RegOperand r, RegOperand t1, RegOperand t2)
{
  const MvuInstrInfo& info = mVUInfo(unit);
  const MvuFlagSlot& s = info.sFlag;
  const MvuFlagSlot& m = info.mFlag;
  if (!s.update && !m.update)
    return;
  MvuRegisterCache& cache = Cache(unit);
  const int xyzw = mVUUpperDest(unit.code);
  const int n = LaneCount(xyzw);
  bool ownT1 = false, ownT2 = false;
  if (IsEmpty(t1))
  {
    t1 = cache.acquireScratchXmm();
    ownT1 = true;
  }
  RegOperand lanes = r;
  if (m.update && n != 1)
  {
    if (IsEmpty(t2))
    {
      t2 = cache.acquireScratchXmm();
      ownT2 = true;
    }
    EmitSimdRegRegImm(kPshuf.d, t2, r, 0x1B);
    lanes = t2;
  }
  const RegOperand status = kMvuStatusRegs[s.writeInst & 3];
  if (s.update)
  {
    EmitMovRegReg(status, kMvuStatusRegs[s.lastWriteInst & 3]);
    if (s.updateNonSticky)
      EmitAluRegImm(kAnd, status, static_cast<int32_t>(0xFFFC00FF));
  }
  EmitMovmskps(EAX, lanes);
  EmitSimdRegReg(kXor.ps, t1, t1);
  EmitCmpps(kCmpEq, t1, t1, lanes);
  EmitMovmskps(ECX, t1);
  const int reversed = ((xyzw & 1) << 3) | ((xyzw & 2) << 1) | ((xyzw & 4) >> 1) | ((xyzw & 8) >> 3);
  const int laneMask = n == 1 ? 1 : m.update ? xyzw : reversed;
  EmitAluRegImm(kAnd, EAX, laneMask);
  EmitShiftRegImm(kShl, EAX, 4);
  EmitAluRegImm(kAnd, ECX, laneMask);
  EmitAluRegReg(kOr, EAX, ECX);
  if (s.update && g_emulator_config.Gamefixes.VUOverflow)
  {
    EmitSimdMove(kMovaps, t1, lanes);
    EmitSimdRegMem(kAnd.ps, t1, mvuConstOperand(MvuConstRows::Abs));
    EmitCmppsMem(kCmpNlt, t1, t1, mvuConstOperand(MvuConstRows::FltMax));
    EmitMovmskps(ECX, t1);
    EmitAluRegImm(kAnd, ECX, laneMask);
    ForwardJump none;
    BeginForwardJump(&none, 4, kCondZ);
    EmitAluRegImm(kOr, status, 0x820000);
    if (m.update)
    {
      EmitShiftRegImm(kShl, ECX, 12);
      EmitAluRegReg(kOr, EAX, ECX);
    }
    SetForwardJumpTarget(none, 4);
  }
  if (m.update)
  {
    if (n == 1 && xyzw != 1)
      EmitShiftRegImm(kShl, EAX, xyzw == 8 ? 3 : xyzw == 4 ? 2 : 1);
    VuRegisters& regs = vuRegisterFiles[unit.index];
    EmitMovMemReg(mvuMem(m.writeInst > 3 ? &regs.VI[VuReg::Mac].lane[0] : &unit.macFlag[m.writeInst], 4), EAX);
  }
  if (s.update)
  {
    EmitAluRegImm(kAnd, EAX, 0xFF);
    EmitAluRegReg(kOr, status, EAX);
    if (s.updateNonSticky)
    {
      EmitShiftRegImm(kShl, EAX, 8);
      EmitAluRegReg(kOr, status, EAX);
    }
  }
  if (ownT1)
    cache.clearNeeded(t1);
  if (ownT2)
    cache.clearNeeded(t2);
}

void mVUEmitFmac(MicroVuUnit& unit, int pass, int form, int op, bool isAcc, int clamp)
{
  if (pass == kMvuAnalyze)
  {
    mVUAnalyzeFmac(unit, form, isAcc, op == kMvuMax || op == kMvuMin);
    return;
  }
  if (pass == kMvuFlagPass)
  {
    if (op != kMvuMax && op != kMvuMin)
      mVUMarkFlagWriter(unit, pass);
    return;
  }
  if (pass != kMvuEmit)
    return;
  MvuRegisterCache& cache = Cache(unit);
  const uint32_t code = unit.code;
  const int xyzw = mVUUpperDest(code), fs = mVUUpperFs(code), ft = mVUUpperFt(code), fd = mVUUpperFd(code);
  const bool flags = op != kMvuMax && op != kMvuMin;
  if (form == kMvuPlain && op == kMvuSub && fs == ft)
  {
    const RegOperand r = mVUAcquireResult(cache, -1, isAcc ? kMvuVfAcc : fd, xyzw, true);
    EmitSimdRegReg(kPxor, r, r);
    mVUEmitMacStatusUpdate(unit, r, NoRegister, NoRegister);
    cache.clearNeeded(r);
    return;
  }
  const MvuFtOperand operand = mVUSetupFtOperand(unit, form, clamp);
  RegOperand acc = NoRegister;
  RegOperand source;
  if (isAcc)
  {
    source = cache.acquireXmm(fs, 0, xyzw, true);
    acc = AcquireAccForWrite(unit, xyzw);
    if (mvuSingleLane(xyzw))
      mVUSwapAccLane(acc, xyzw);
  }
  else
  {
    source = mVUAcquireResult(cache, fs, fd, xyzw, true);
  }
  ClampIf(unit, clamp & kMvuClampFt, operand.reg, xyzw);
  ClampIf(unit, clamp & kMvuClampFs, source, xyzw);
  Arith(unit, op, xyzw, source, operand.reg);
  if (isAcc)
  {
    if (mvuSingleLane(xyzw))
      EmitMovssRegs(acc, acc, source);
    else
      mVUBlendByMask(acc, source, xyzw, false);
    if (flags)
      mVUEmitMacStatusUpdate(unit, acc, source, operand.scratch);
    if (mvuSingleLane(xyzw))
      mVUSwapAccLane(acc, xyzw);
    cache.clearNeeded(acc);
  }
  else if (flags)
  {
    mVUEmitMacStatusUpdate(unit, source, operand.scratch, NoRegister);
  }
  cache.clearNeeded(source);
  cache.clearNeeded(operand.reg);
}

void mVUEmitMaddToFd(MicroVuUnit& unit, int pass, int form, int clamp)
{
  if (!mVUFlagWriterPass(unit, pass, form, false))
    return;
  MvuRegisterCache& cache = Cache(unit);
  const uint32_t code = unit.code;
  const int xyzw = mVUUpperDest(code);
  const MvuFtOperand operand = mVUSetupFtOperand(unit, form, clamp);
  const RegOperand acc = cache.acquireXmm(kMvuVfAcc, -1, 0, true);
  const RegOperand source = mVUAcquireResult(cache, mVUUpperFs(code), mVUUpperFd(code), xyzw, true);
  const bool single = mvuSingleLane(xyzw);
  if (single)
    mVUSwapAccLane(acc, xyzw);
  ClampIf(unit, clamp & kMvuClampFt, operand.reg, xyzw);
  ClampIf(unit, clamp & kMvuClampFs, source, xyzw);
  ClampIf(unit, clamp >= kMvuClampAcc, acc, xyzw);
  Arith(unit, kMvuMul, xyzw, source, operand.reg);
  Arith(unit, kMvuAdd, xyzw, source, acc);
  if (single)
    mVUSwapAccLane(acc, xyzw);
  mVUEmitMacStatusUpdate(unit, source, operand.scratch, NoRegister);
  cache.clearNeeded(source);
  cache.clearNeeded(operand.reg);
  cache.clearNeeded(acc);
}

void mVUEmitMsubToFd(MicroVuUnit& unit, int pass, int form, int clamp)
{
  if (!mVUFlagWriterPass(unit, pass, form, false))
    return;
  MvuRegisterCache& cache = Cache(unit);
  const uint32_t code = unit.code;
  const int xyzw = mVUUpperDest(code);
  const MvuFtOperand operand = mVUSetupFtOperand(unit, form, clamp);
  const RegOperand source = cache.acquireXmm(mVUUpperFs(code), 0, xyzw, true);
  const RegOperand result = mVUAcquireResult(cache, kMvuVfAcc, mVUUpperFd(code), xyzw, true);
  ClampIf(unit, clamp & kMvuClampFt, operand.reg, xyzw);
  ClampIf(unit, clamp & kMvuClampFs, source, xyzw);
  Arith(unit, kMvuMul, xyzw, source, operand.reg);
  Arith(unit, kMvuSub, xyzw, result, source);
  mVUEmitMacStatusUpdate(unit, result, source, operand.scratch);
  cache.clearNeeded(result);
  cache.clearNeeded(operand.reg);
  cache.clearNeeded(source);
}

void mVUEmitAccMulAdd(MicroVuUnit& unit, int pass, int form, int op, int clamp)
{
  if (!mVUFlagWriterPass(unit, pass, form, true))
    return;
  MvuRegisterCache& cache = Cache(unit);
  const uint32_t code = unit.code;
  const int xyzw = mVUUpperDest(code);
  const int n = LaneCount(xyzw);
  const MvuFtOperand operand = mVUSetupFtOperand(unit, form, clamp);
  const RegOperand source = cache.acquireXmm(mVUUpperFs(code), 0, xyzw, true);
  const RegOperand acc = cache.acquireXmm(kMvuVfAcc, kMvuVfAcc, 15, false);
  if (n == 1)
    mVUSwapAccLane(acc, xyzw);
  ClampIf(unit, clamp & kMvuClampFt, operand.reg, xyzw);
  ClampIf(unit, clamp & kMvuClampFs, source, xyzw);
  Arith(unit, kMvuMul, xyzw, source, operand.reg);
  // With no lane selected ACC stays as it is: the sum goes to a copy that is merged by the empty
  // mask.
  if (n == 0 || n == 2 || n == 3)
  {
    const RegOperand t = cache.acquireScratchXmm();
    EmitSimdMove(kMovaps, t, acc);
    Arith(unit, op == 0 ? kMvuAdd : kMvuSub, 15, t, source);
    mVUBlendByMask(acc, t, xyzw, false);
    mVUEmitMacStatusUpdate(unit, acc, source, operand.scratch);
    cache.clearNeeded(t);
  }
  else
  {
    Arith(unit, op == 0 ? kMvuAdd : kMvuSub, n == 1 ? xyzw : 15, acc, source);
    mVUEmitMacStatusUpdate(unit, acc, source, operand.scratch);
    if (n == 1)
      mVUSwapAccLane(acc, xyzw);
  }
  cache.clearNeeded(acc);
  cache.clearNeeded(source);
  cache.clearNeeded(operand.reg);
}

void mVUEmitItof(MicroVuUnit& unit, int pass, const uint32_t* scale)
{
  if (!mVUFsToFtPass(unit, pass))
    return;
  const uint32_t code = unit.code;
  const int ft = mVUUpperFt(code), fs = mVUUpperFs(code), xyzw = mVUUpperDest(code);
  MvuRegisterCache& cache = Cache(unit);
  const RegOperand r = mVUAcquireResult(cache, fs, ft, xyzw, !(fs == ft && xyzw == 15));
  EmitCvtdq2ps(r, r);
  if (scale)
    EmitSimdRegMem(kImul.ps, r, mvuMem(scale, 16));
  cache.clearNeeded(r);
}

void mVUEmitFtoi(MicroVuUnit& unit, int pass, const uint32_t* scale)
{
  if (!mVUFsToFtPass(unit, pass))
    return;
  const uint32_t code = unit.code;
  const int ft = mVUUpperFt(code), fs = mVUUpperFs(code), xyzw = mVUUpperDest(code);
  MvuRegisterCache& cache = Cache(unit);
  const RegOperand r = mVUAcquireResult(cache, fs, ft, xyzw, !(fs == ft && xyzw == 15));
  const RegOperand t = cache.acquireScratchXmm();
  if (scale)
    EmitSimdRegMem(kImul.ps, r, mvuMem(scale, 16));
  EmitSimdMove(kMovaps, t, r);
  EmitSimdRegMem(kPcmpgt.d, t, mvuConstOperand(MvuConstRows::Below2To31));
  EmitCvttps2dq(r, r);
  EmitSimdRegReg(kPxor, r, t);
  cache.clearNeeded(r);
  cache.clearNeeded(t);
}
