#include "vemux/x86/microVU/VuLowerMoves.h"

#include "common/emitter/Emitter.h"
#include "vemux/VIF/VifState.h"
#include "vemux/VU/VuLowerFields.h"
#include "vemux/VU/VuThread.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"

using namespace x86Emitter;
using namespace VuLowerFields;

// A VF write with an empty dest field writes nothing; emitting it would leave the register cache
// holding the result as a clean copy of the destination.

namespace {

// The lanes MR32 reads for the lanes it writes: x from y, y from z, z from w, w from x.
int RotatedLanes(int dest)
{
  return (dest >> 1) | ((dest & 1) << 3);
}

// Reads TOP or ITOP into VI[it]. On its own thread VU1 reads the thread's copy of VIF1's
// registers, which the thread keeps in step with its queue.
void ReadVifRegister(MicroVuUnit& unit, int pass, bool itop)
{
  const int it = mVUField(It(unit.code));
  if (pass == kMvuAnalyze)
  {
    if (it == 0 || (!itop && unit.index == 0))
    {
      mVUInfo(unit).lower.isNop = true;
      return;
    }
    mVUAnalyzeViWrite(unit, it, 1);
    return;
  }
  if (pass != kMvuEmit)
    return;
  const VifRegisters& vif =
    unit.index == 1 && mVUVu1ThreadInUse() ? mtvuThread.vifRegs : vifRegisters(itop ? unit.index : 1);
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand dest = cache.acquireGpr(-1, it, mVUInfo(unit).lower.saveViForBranch, false);
  EmitMovExtend16Mem(kZeroExtend, dest, mvuMem(itop ? &vif.itop.value : &vif.top.value, 2));
  if (itop)
    EmitAluRegImm(kAnd, dest, unit.index == 0 ? 0xFF : 0x3FF);
  cache.releaseGpr(dest);
}

} // namespace

void mVU_XTOP(MicroVuUnit& unit, int pass)
{
  ReadVifRegister(unit, pass, false);
}

void mVU_XITOP(MicroVuUnit& unit, int pass)
{
  ReadVifRegister(unit, pass, true);
}

void mVU_MOVE(MicroVuUnit& unit, int pass)
{
  const uint32_t code = unit.code;
  const int ft = mVUField(Ft(code)), fs = mVUField(Fs(code)), dest = mVUField(Dest(code));
  if (pass == kMvuAnalyze)
  {
    if (ft == 0 || ft == fs || dest == 0)
      mVUInfo(unit).lower.isNop = true;
    mVUAnalyzeVfRead(unit, 0, fs, dest);
    mVUAnalyzeVfWrite(unit, ft, dest);
  }
  else if (pass == kMvuEmit)
  {
    unit.regCache->clearNeeded(unit.regCache->acquireXmm(fs, ft, dest, true));
  }
}

void mVU_MR32(MicroVuUnit& unit, int pass)
{
  const uint32_t code = unit.code;
  const int ft = mVUField(Ft(code)), fs = mVUField(Fs(code)), dest = mVUField(Dest(code));
  if (pass == kMvuAnalyze)
  {
    if (ft == 0 || dest == 0)
      mVUInfo(unit).lower.isNop = true;
    mVUAnalyzeVfRead(unit, 0, fs, RotatedLanes(dest));
    mVUAnalyzeVfWrite(unit, ft, dest);
    return;
  }
  if (pass != kMvuEmit)
    return;
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand source = cache.acquireXmm(fs, -1, 0, true);
  const RegOperand result = cache.acquireXmm(-1, ft, dest, true);
  const uint8_t order = dest == 8 ? 0x55 : dest == 4 ? 0xAA : dest == 2 ? 0xFF : dest == 1 ? 0x00 : 0x39;
  EmitSimdRegRegImm(kPshuf.d, result, source, order);
  cache.clearNeeded(result);
  cache.clearNeeded(source);
}

void mVU_MTIR(MicroVuUnit& unit, int pass)
{
  const uint32_t code = unit.code;
  const int it = mVUField(It(code)), fs = mVUField(Fs(code));
  const int lane = 8 >> Fsf(code);
  if (pass == kMvuAnalyze)
  {
    if (it == 0)
      mVUInfo(unit).lower.isNop = true;
    mVUAnalyzeVfRead(unit, 0, fs, lane);
    mVUAnalyzeViWrite(unit, it, 1);
    return;
  }
  if (pass != kMvuEmit)
    return;
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand source = cache.acquireXmm(fs, 0, lane, true);
  const RegOperand dest = cache.acquireGpr(-1, it, mVUInfo(unit).lower.saveViForBranch, false);
  EmitMovdFromXmm(dest, source);
  cache.releaseGpr(dest);
  cache.clearNeeded(source);
}

void mVU_MFIR(MicroVuUnit& unit, int pass)
{
  const uint32_t code = unit.code;
  const int ft = mVUField(Ft(code)), is = mVUField(Is(code)), dest = mVUField(Dest(code));
  if (pass == kMvuAnalyze)
  {
    if (ft == 0 || dest == 0)
      mVUInfo(unit).lower.isNop = true;
    mVUAnalyzeViRead(unit, 0, is);
    mVUAnalyzeVfWrite(unit, ft, dest);
    return;
  }
  if (pass != kMvuEmit)
    return;
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand result = cache.acquireXmm(-1, ft, dest, true);
  if (is != 0)
  {
    const RegOperand source = cache.acquireGpr(is, -1, false, false);
    EmitMovExtend16(kSignExtend, EAX, ViewAs(source, 2));
    EmitMovdToXmm(result, EAX);
    if (!mvuSingleLane(dest))
      EmitSimdRegRegImm(kPshuf.d, result, result, 0);
    cache.releaseGpr(source);
  }
  else
  {
    EmitSimdRegReg(kPxor, result, result);
  }
  cache.clearNeeded(result);
}
