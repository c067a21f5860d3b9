#include "vemux/x86/microVU/MicroVuAnalysis.h"
#include "vemux/x86/microVU/VuLowerBranches.h"

#include "common/Logger.h"
#include "vemux/Config/Config.h"
#include "vemux/x86/microVU/MicroVuProgramCache.h"

#include <cstring>

namespace {

uint8_t SaturatingSub(uint8_t value, int n)
{
  return static_cast<uint8_t>(value > n ? value - n : 0);
}

// Both nibbles of a lane-latency byte, each stopping at 0.
uint8_t NibblesSub(uint8_t value, int n)
{
  const int low = value & 15;
  const int high = value >> 4;
  return static_cast<uint8_t>((low > n ? low - n : 0) | ((high > n ? high - n : 0) << 4));
}

uint8_t NibblesMax(uint8_t a, uint8_t b)
{
  return static_cast<uint8_t>(std::max(a & 15, b & 15) | (std::max(a >> 4, b >> 4) << 4));
}

bool SharesLane(const MvuVfUse& a, const MvuVfUse& b)
{
  return (a.x && b.x) || (a.y && b.y) || (a.z && b.z) || (a.w && b.w);
}

bool WritesReadLanes(const MvuVfUse& write, const MvuVfUse& read)
{
  return write.reg != 0 && write.reg == read.reg && SharesLane(write, read);
}

// Opcodes whose immediate the "IbitHack" reads at run time: LQ, SQ, ILW, ISW, IADDIU, ISUBIU and
// IADDI.
bool ReadsRuntimeImmediate(uint32_t lower)
{
  const uint32_t op = lower >> 25;
  return op == 0x00 || op == 0x01 || op == 0x04 || op == 0x05 || op == 0x08 || op == 0x09 ||
         (op == 0x40 && (lower & 0x3F) == 0x32);
}

// Ends the block's XGKICK timing at the current pair.
void HandKickCycles(MicroVuUnit& unit)
{
  MvuPipelineState& state = unit.compile.block.pState;
  if (state.kickCycles)
  {
    mVUInfo(unit).lower.kickCycles = state.kickCycles;
    state.kickCycles = 0;
  }
}

} // namespace

void mVUAdvancePipeline(MicroVuUnit& unit, int n)
{
  MvuCompileState& compile = unit.compile;
  MvuPipelineState& state = compile.block.pState;
  MvuInstrInfo& info = mVUInfo(unit);
  compile.cycles += static_cast<uint32_t>(n);
  for (int r = 1; r < 32; r++)
  {
    state.vfLatency[r][0] = NibblesSub(state.vfLatency[r][0], n);
    state.vfLatency[r][1] = NibblesSub(state.vfLatency[r][1], n);
  }
  for (int r = 1; r < 16; r++)
    state.viLatency[r] = SaturatingSub(state.viLatency[r], n);
  if (state.qLatency)
  {
    const uint8_t old = state.qLatency;
    state.qLatency = SaturatingSub(old, n);
    if (old > 4 && state.qLatency <= 4)
      info.divFlagHere = true;
    if (n >= old)
      unit.qInstance ^= 1;
  }
  if (state.pLatency)
  {
    const uint8_t old = state.pLatency;
    state.pLatency = SaturatingSub(old, n);
    if (n >= old || compile.scratch.pLat)
      unit.pInstance ^= 1;
  }
  if (state.kickLatency)
  {
    const uint8_t old = state.kickLatency;
    state.kickLatency = SaturatingSub(old, n);
    if (n >= old)
    {
      info.kickHere = true;
      info.kickPc = mVUPairPc(unit);
    }
  }
  state.rLatency = SaturatingSub(state.rLatency, n);
}

void mVUAccountStalls(MicroVuUnit& unit)
{
  MvuCompileState& compile = unit.compile;
  MvuPipelineState& state = compile.block.pState;
  MvuCycleScratch& scratch = compile.scratch;
  MvuInstrInfo& info = mVUInfo(unit);
  mVUAdvancePipeline(unit, info.stallCycles);
  if (info.divFlagHere)
    info.divFlagDelay = state.qLatency;

  if (scratch.vfReg[0] != 0 && scratch.vfReg[0] == scratch.vfReg[1])
  {
    if (scratch.rLat || scratch.viLat)
      info.lower.skipVfWrite = true;
    else
      info.lower.isNop = true;
  }
  if (WritesReadLanes(info.upper.vfWrite, info.lower.vfRead[0]) || WritesReadLanes(info.upper.vfWrite, info.lower.vfRead[1]))
    info.lowerFirst = true;
  if (info.lowerFirst &&
      (WritesReadLanes(info.lower.vfWrite, info.upper.vfRead[0]) || WritesReadLanes(info.lower.vfWrite, info.upper.vfRead[1])))
    info.saveLowerDest = true;

  for (int half = 0; half < 2; half++)
  {
    const int r = scratch.vfReg[half] & 31;
    state.vfLatency[r][0] = NibblesMax(state.vfLatency[r][0], scratch.vfLat[half][0]);
    state.vfLatency[r][1] = NibblesMax(state.vfLatency[r][1], scratch.vfLat[half][1]);
  }
  // A pair without a VF result leaves VF0's latencies, which the clock never reads, at zero.
  state.vfLatency[0][0] = state.vfLatency[0][1] = 0;
  uint8_t& vi = state.viLatency[scratch.viReg & 15];
  vi = std::max(vi, scratch.viLat);
  state.viLatency[0] = 0;
  state.qLatency = std::max(state.qLatency, scratch.qLat);
  state.pLatency = std::max(state.pLatency, scratch.pLat);
  state.rLatency = std::max(state.rLatency, scratch.rLat);
  state.kickLatency = std::max(state.kickLatency, scratch.kickLat);
}

void mVUAnalyzeBlock(MicroVuUnit& unit, uint32_t endCount)
{
  MvuCompileState& compile = unit.compile;
  MvuPipelineState& state = compile.block.pState;
  const bool ibitHack = g_emulator_config.Gamefixes.Ibit;
  const int index = static_cast<int>(unit.index);
  int branchState = 0;
  while (compile.count < endCount)
  {
    const uint32_t lowerPc = compile.curPc;
    const uint32_t pc = (lowerPc * 4) & ~7u;
    compile.curPc = (lowerPc + 1) & unit.progWordMask;
    const uint32_t upper = mVUMicroWord(unit, compile.curPc);
    unit.code = upper;
    if (unit.index == 0 && (upper & (1u << 29)))
      LogVerboseColoured(2, "microVU%d: M-bit set! PC = %x", index, pc);
    if (upper & (1u << 28))
      LogVerboseColoured(2, "microVU%d: D-bit set! PC = %x", index, pc);
    if (upper & (1u << 27))
      LogVerboseColoured(2, "microVU%d: T-bit set! PC = %x", index, pc);

    MvuInstrInfo& info = mVUInfo(unit);
    std::memset(&info, 0, sizeof(info));
    std::memset(&compile.scratch, 0, sizeof(compile.scratch));
    mVUAdvancePipeline(unit, 1);

    mvuUpperOpTable[upper & 0x3F](unit, kMvuAnalyze);
    if (info.isIllegal && upper != 0x8000033C)
    {
      info.endsBlock = true;
      LogVerboseWarning("microVU Warning: Block contains an illegal opcode...");
    }
    if ((upper & (1u << 30)) && state.blockKind != 1)
    {
      info.upper.eBit = true;
      branchState = 1;
      if (unit.index == 0)
        state.exactMatch |= 7;
    }
    if (unit.index == 0 && (upper & (1u << 29)))
    {
      const bool previousM = pc != 0 && (mVUMicroWord(unit, pc / 4 - 1) & (1u << 29));
      if (!previousM)
        info.upper.mBit = true;
    }
    if (upper & (1u << 31))
    {
      info.lower.isNop = true;
      info.upper.iBit = true;
      if (ibitHack)
      {
        mVUMarkRange(unit, pc, false);
        if (branchState < 2)
          mVUMarkRange(unit, pc + 4, true);
      }
    }
    else
    {
      compile.curPc = lowerPc;
      const uint32_t lower = mVUMicroWord(unit, lowerPc);
      unit.code = lower;
      if (ibitHack && ReadsRuntimeImmediate(lower))
      {
        mVUMarkRange(unit, pc, false);
        if (branchState < 2)
          mVUMarkRange(unit, pc + 2, true);
      }
      mvuLowerOpTable[lower >> 25](unit, kMvuAnalyze);
      compile.curPc = (lowerPc + 1) & unit.progWordMask;
    }
    info.upper.dBit = (upper >> 28) & 1;
    info.upper.tBit = (upper >> 27) & 1;

    mVUAccountStalls(unit);

    if (info.lower.isKick)
    {
      state.kickCycles = 1;
      info.lower.kickCycles = 0;
    }
    else
    {
      state.kickCycles += info.stallCycles + 1u;
      if (info.lower.writesMemory)
      {
        info.lower.kickCycles = state.kickCycles;
        state.kickCycles = 0;
      }
    }

    info.qRead = static_cast<int32_t>(unit.qInstance);
    info.qWrite = unit.qInstance == 0 ? 1 : 0;
    info.pRead = unit.index == 1 ? static_cast<int32_t>(unit.pInstance) : 0;
    info.pWrite = unit.index == 1 ? 1 - static_cast<int32_t>(unit.pInstance) : 0;
    compile.count++;

    if (branchState >= 2)
    {
      info.endsBlock = true;
      info.inDelaySlot = branchState == 3;
      if (mVUInfo(unit, -1).upper.eBit && compile.branch)
      {
        LogVerboseWarning("microVU%d Warning: Branch in E-bit delay slot! [%04x]", index, pc);
        info.lower.isNop = true;
      }
      if (info.inDelaySlot && !info.lower.branchInBranchSlot && info.lower.viWrite.reg && info.lower.viWrite.used &&
          !info.lower.readsFlags)
      {
        info.lower.saveViForBranch = true;
        state.viBackupReg = info.lower.viWrite.reg;
      }
      HandKickCycles(unit);
      return;
    }
    if (compile.branch)
    {
      mVUBranchFlagInfo(unit);
      if (compile.storedBlock && compile.storedBlock->block.pState.blockKind == 1)
        LogError("microVU%d Warning: Branch, E-bit, Branch! [%04x]", index, pc);
      else if (compile.storedBlock && compile.storedBlock->block.pState.blockKind == 2)
        LogVerboseWarning("microVU%d Warning: Branch, Branch, Branch! [%04x]", index, pc);
      if (mVUMicroWord(unit, (lowerPc + 3) & unit.progWordMask) & (1u << 30))
      {
        LogVerboseWarning("microVU%d: E-bit in Branch delay slot! [%04x]", index, pc);
        state.blockKind = 1;
      }
      compile.branch = 0;
      branchState = 3;
    }
    else
    {
      if (branchState == 1)
        branchState = 2;
      if (info.upper.mBit && branchState == 0 && !info.upper.eBit)
      {
        state.exactMatch |= 7;
        HandKickCycles(unit);
        return;
      }
    }
    if (info.endsBlock)
    {
      HandKickCycles(unit);
      return;
    }
    compile.curPc = (compile.curPc + 1) & unit.progWordMask;
  }
}
