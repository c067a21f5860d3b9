// Register preloading: before the pairs are translated, the registers the block's first pairs read
// are loaded into the register cache while it has room to spare, so the loads leave the
// instructions' own code.
#include "MicroVuAnalysis.h"
#include "MicroVuCompile.h"
#include "MicroVuRegCache.h"

#include <bitset>

namespace {

bool WritesAllLanes(const MvuVfUse& use)
{
  return use.x && use.y && use.z && use.w;
}

} // namespace

void mVUPreloadRegisters(MicroVuUnit& unit, uint32_t endCount)
{
  MvuRegisterCache& cache = *unit.regCache;
  int32_t freeXmm = mVUCountFreeXmm(cache);
  int32_t freeGpr = mVUCountFreeGpr(cache);
  std::bitset<34> vfCached;
  std::bitset<16> viCached;
  for (const MvuXmmSlot& slot : cache.xmm)
    if (slot.vfReg >= 0)
      vfCached.set(static_cast<size_t>(slot.vfReg));
  for (const MvuGprSlot& slot : cache.gpr)
    if (slot.viReg >= 0)
      viCached.set(static_cast<size_t>(slot.viReg));

  const auto loadVf = [&](const MvuVfUse& use) {
    if (use.reg == 0 || use.reg >= 32 || vfCached[use.reg] || freeXmm < 4)
      return;
    cache.clearNeeded(cache.acquireXmm(use.reg, -1, 0, false));
    vfCached.set(use.reg);
    freeXmm--;
  };
  const auto loadVi = [&](const MvuViUse& use) {
    if (!use.used || use.reg == 0 || use.reg >= 16 || viCached[use.reg] || freeGpr < 2)
      return;
    cache.releaseGpr(cache.acquireGpr(use.reg, -1, false, false));
    viCached.set(use.reg);
    freeGpr--;
  };

  // One word at a time, so each pair after the first is visited twice; the analysis records are
  // per pair.
  const uint32_t start = unit.compile.curPc;
  for (uint32_t step = 0; step < endCount && (freeXmm >= 3 || freeGpr >= 1); step++)
  {
    const MvuInstrInfo& info = mVUInfo(unit);
    if (info.kickHere)
      break;
    loadVf(info.upper.vfRead[0]);
    loadVf(info.lower.vfRead[0]);
    loadVi(info.lower.viRead[0]);
    loadVf(info.upper.vfRead[1]);
    loadVf(info.lower.vfRead[1]);
    loadVi(info.lower.viRead[1]);
    if (!WritesAllLanes(info.upper.vfWrite))
      loadVf(info.upper.vfWrite);
    if (!WritesAllLanes(info.lower.vfWrite))
      loadVf(info.lower.vfWrite);
    if (info.lower.branchKind)
      break;
    unit.compile.curPc = (unit.compile.curPc + 1) & unit.progWordMask;
  }
  unit.compile.curPc = start;
}
