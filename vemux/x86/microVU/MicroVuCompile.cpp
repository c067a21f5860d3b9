#include "vemux/x86/microVU/MicroVuCompile.h"

#include "common/Logger.h"
#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuAnalysis.h"
#include "vemux/x86/microVU/MicroVuBranchEnds.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "vemux/x86/microVU/MicroVuProgramCache.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"
#include "vemux/x86/microVU/VuLowerBranches.h"
#include "vemux/x86/microVU/VuXgkick.h"

#include <cstring>

using namespace x86Emitter;

namespace {

bool SyncHack()
{
  return g_emulator_config.Gamefixes.VUSync || g_emulator_config.Gamefixes.FullVU0Sync;
}

// Index of the largest entry not above `limit`, the earliest on ties; 0 when none qualifies.
uint8_t ReadInstance(const int32_t (&cycles)[4], int32_t limit)
{
  int best = -1;
  for (int j = 0; j < 4; j++)
  {
    if (cycles[j] <= limit && (best < 0 || cycles[j] > cycles[best]))
      best = j;
  }
  return static_cast<uint8_t>(best < 0 ? 0 : best);
}

// Status updates before an FSSET are dropped back to the last update that keeps its non-sticky
// bits.
void FssetWalk(MvuCompileState& compile, uint32_t first, uint32_t i)
{
  MvuInstrInfo* const info = compile.info;
  auto at = [&](uint32_t n) -> MvuInstrInfo& { return info[(first + n) & 2047]; };
  if (at(i).sFlag.update)
  {
    at(i).sFlag.updateNonSticky = true;
    for (uint32_t j = i; j-- > 0 && !at(j).sFlag.updateNonSticky;)
      at(j).sFlag.update = false;
    return;
  }
  uint32_t j = i;
  while (j-- > 0)
  {
    if (at(j).sFlag.updateNonSticky)
      return;
    if (at(j).sFlag.update)
    {
      at(j).sFlag.updateNonSticky = true;
      while (j-- > 0 && !at(j).sFlag.updateNonSticky)
        at(j).sFlag.update = false;
      return;
    }
  }
}

// Moves the emitter to the next pair's lower word.
void NextPair(MicroVuUnit& unit)
{
  unit.compile.curPc = (unit.compile.curPc + 2) & unit.progWordMask;
}

// The divide's flags into their status instance, which starts as a copy of the one before unless
// the pair's own status write (its upper instruction or FSSET) has just filled it.
void EmitDivFlagMerge(MicroVuUnit& unit, const MvuInstrInfo& info)
{
  const int instance = info.divFlagInst & 3;
  const RegOperand dest = kMvuStatusRegs[instance];
  if (mVUDivFlagsOwnInstance(info) || !(info.sFlag.update || info.lower.isFsset))
    EmitMovRegReg(dest, kMvuStatusRegs[(instance - 1) & 3]);
  EmitAluRegImm(kAnd, dest, static_cast<int32_t>(0xFFF3FFFF));
  EmitAluRegMem(kOr, dest, mvuMem(&unit.divFlag, 4));
}

void EmitUpper(MicroVuUnit& unit)
{
  const uint32_t lowerPc = unit.compile.curPc;
  unit.compile.curPc = (lowerPc + 1) & unit.progWordMask;
  unit.code = mVUMicroWord(unit, unit.compile.curPc);
  mvuUpperOpTable[unit.code & 0x3F](unit, kMvuEmit);
  unit.compile.curPc = lowerPc;
}

void EmitLower(MicroVuUnit& unit)
{
  unit.code = mVUMicroWord(unit, unit.compile.curPc);
  mvuLowerOpTable[unit.code >> 25](unit, kMvuEmit);
}

// The I-bit pair's lower word is the I register's new value.
void EmitIBitPair(MicroVuUnit& unit)
{
  MvuRegisterCache& cache = *unit.regCache;
  for (int i = 0; i < 15; i++)
  {
    if (cache.xmm[i].vfReg == kMvuVfI)
      cache.freeXmm(i);
  }
  VuRegisters& regs = vuRegisterFiles[unit.index];
  if (g_emulator_config.Gamefixes.Ibit)
  {
    EmitMovRegMem(EAX, mvuFarMem(regs.microMem + unit.compile.curPc * 4, 4));
    EmitMovMemReg(mvuMem(&regs.VI[VuReg::I], 4), EAX);
    return;
  }
  uint32_t value = mVUMicroWord(unit, unit.compile.curPc);
  const auto& rec = g_emulator_config.Cpu.Recompiler;
  const bool clamp = unit.index == 0 ? rec.vu0Overflow : rec.vu1Overflow;
  if (clamp && ((value >> 23) & 0xFF) == 0xFF)
  {
    LogVerboseColoured(2, "microVU%d: Clamping I Reg", static_cast<int>(unit.index));
    value = (value & 0x80000000u) | 0x7F7FFFFFu;
  }
  EmitMovMemImm(mvuMem(&regs.VI[VuReg::I], 4), static_cast<int32_t>(value));
}

void EmitSwappedPair(MicroVuUnit& unit, const MvuInstrInfo& info)
{
  if (!info.saveLowerDest || info.lower.skipVfWrite)
  {
    EmitLower(unit);
    EmitUpper(unit);
    if (mVUDivFlagsSharePairInstance(info))
      EmitDivFlagMerge(unit, info);
    return;
  }
  LogVerboseColoured(2, "microVU%d: Backing Up VF Reg [%04x]", static_cast<int>(unit.index), mVUPairPc(unit));
  MvuRegisterCache& cache = *unit.regCache;
  const int dest = info.lower.vfWrite.reg;
  const RegOperand original = cache.acquireXmm(dest, -1, 0, false);
  const RegOperand backup = cache.acquireScratchXmm();
  EmitSimdMove(kMovaps, backup, original);
  cache.clearNeeded(original);
  EmitLower(unit);
  const RegOperand result = cache.acquireXmm(dest, -1, 0, false);
  EmitSimdRegReg(kPxor, result, backup);
  EmitSimdRegReg(kPxor, backup, result);
  EmitSimdRegReg(kPxor, result, backup);
  cache.clearNeeded(result);
  EmitUpper(unit);
  if (mVUDivFlagsSharePairInstance(info))
    EmitDivFlagMerge(unit, info);
  const RegOperand written = cache.acquireXmm(-1, dest, 15, false);
  EmitSimdMove(kMovaps, written, backup);
  cache.clearNeeded(written);
  cache.clearNeeded(backup);
}

// The end of a block whose last pair is a branch's delay slot; curPc at the branch pair.
void EmitBranchEnd(MicroVuUnit& unit, const MvuFlagCycles& flagCycles)
{
  const uint32_t kind = mVUInfo(unit).lower.branchKind;
  if (kind <= 2)
    mVUEmitBranchEnd(unit, flagCycles);
  else if (kind <= 8)
    mVUEmitConditionalEnd(unit, flagCycles, mVUBranchCondition(kind));
  else
    mVUEmitJumpEnd(unit, flagCycles);
}

} // namespace

void mVUEmitPair(MicroVuUnit& unit)
{
  const MvuInstrInfo& info = mVUInfo(unit);
  // Flags with an instance of their own go in first: a divide in the pair overwrites divFlag.
  if (mVUDivFlagsOwnInstance(info))
    EmitDivFlagMerge(unit, info);
  // Flags that share the pair's instance go in after the pair's own status write, as they land in
  // the same cycle after it (an FSSET there keeps the sticky copies they set).
  const bool mergeLast = mVUDivFlagsSharePairInstance(info);
  if (info.lower.isNop)
  {
    EmitUpper(unit);
    if (mergeLast)
      EmitDivFlagMerge(unit, info);
    if (info.upper.iBit)
      EmitIBitPair(unit);
    return;
  }
  if (info.lowerFirst)
  {
    EmitSwappedPair(unit, info);
    return;
  }
  EmitUpper(unit);
  EmitLower(unit);
  if (mergeLast)
    EmitDivFlagMerge(unit, info);
}

MvuFlagCycles mVUPlanFlags(MicroVuUnit& unit)
{
  MvuCompileState& compile = unit.compile;
  MvuPipelineState& state = compile.block.pState;
  const bool statusExact = state.exactMatch & 1;
  const bool macExact = state.exactMatch & 2;
  const bool clipExact = state.exactMatch & 4;
  const uint32_t count = compile.count;
  const uint32_t first = compile.startPc / 2;
  auto at = [&](uint32_t n) -> MvuInstrInfo& { return compile.info[(first + n) & (unit.progSize / 2 - 1) & 2047]; };

  uint32_t keepLast = count;
  for (uint32_t k = 0; k < count; k++)
  {
    MvuInstrInfo& info = at(count - 1 - k);
    if (!info.sFlag.update)
      continue;
    if (macExact)
      info.mFlag.update = true;
    if (statusExact)
      info.sFlag.updateNonSticky = true;
    if (k >= 3)
    {
      keepLast = k + 1;
      break;
    }
  }

  MvuFlagCycles flags{{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, 0};
  int xS = 0, xM = 0, xC = 0;
  const MvuPipelineState& entry = compile.storedBlock->block.pState;
  if (!(entry.exactMatch & 1))
  {
    xS = (entry.flagInfo >> 2) & 3;
    std::fill(std::begin(flags.statusCycle), std::end(flags.statusCycle), -1);
    flags.statusCycle[(xS - 1) & 3] = 0;
  }
  if (!(entry.exactMatch & 2))
    std::fill(std::begin(flags.macCycle), std::end(flags.macCycle), -1);
  if (!(entry.exactMatch & 4))
  {
    xC = (entry.flagInfo >> 6) & 3;
    std::fill(std::begin(flags.clipCycle), std::end(flags.clipCycle), -1);
    flags.clipCycle[(xC - 1) & 3] = 0;
  }

  for (uint32_t i = 0; i < count; i++)
  {
    MvuInstrInfo& info = at(i);
    if (info.lower.isFsset && (!statusExact || count - i > keepLast))
    {
      if (i > 0)
        FssetWalk(compile, first, i);
      LogVerboseColoured(2, "microVU%d: FSSET Optimization", static_cast<int>(unit.index));
    }
    flags.cycles += info.stallCycles;
    // Q and the divide's flags land together: an instance of their own shows them from that cycle
    // when it comes before the four cycles a status write of this pair takes.
    if (mVUDivFlagsOwnInstance(info))
    {
      info.divFlagInst = static_cast<uint8_t>(xS);
      flags.statusCycle[xS] = flags.cycles + info.divFlagDelay;
      xS = (xS + 1) & 3;
    }
    info.sFlag.readInst = ReadInstance(flags.statusCycle, flags.cycles);
    info.mFlag.readInst = ReadInstance(flags.macCycle, flags.cycles);
    info.cFlag.readInst = ReadInstance(flags.clipCycle, flags.cycles);
    info.sFlag.writeInst = static_cast<uint8_t>(xS);
    info.mFlag.writeInst = static_cast<uint8_t>(xM);
    info.cFlag.writeInst = static_cast<uint8_t>(xC);
    info.sFlag.lastWriteInst = static_cast<uint8_t>((xS - 1) & 3);
    info.mFlag.lastWriteInst = static_cast<uint8_t>((xM - 1) & 3);
    info.cFlag.lastWriteInst = static_cast<uint8_t>((xC - 1) & 3);
    if (compile.flagHack && !info.sFlag.updateNonSticky)
      info.sFlag.update = false;
    if (mVUDivFlagsSharePairInstance(info))
      info.divFlagInst = static_cast<uint8_t>(xS);
    if (info.sFlag.update || info.lower.isFsset || mVUDivFlagsSharePairInstance(info))
    {
      flags.statusCycle[xS] = flags.cycles + 4;
      xS = (xS + 1) & 3;
    }
    if (info.mFlag.update)
    {
      flags.macCycle[xM] = flags.cycles + 4;
      xM = (xM + 1) & 3;
    }
    if (info.cFlag.update)
    {
      flags.clipCycle[xC] = flags.cycles + 4;
      xC = (xC + 1) & 3;
    }
    flags.cycles += 1;
  }
  state.flagInfo |= static_cast<uint8_t>((statusExact ? 0 : xS << 2) | (xM << 4) | (clipExact ? 0 : xC << 6));
  return flags;
}

void mVUTrimEndState(MicroVuUnit& unit)
{
  MvuPipelineState& state = unit.compile.block.pState;
  for (auto& lanes : state.vfLatency)
  {
    for (uint8_t& byte : lanes)
    {
      if ((byte & 15) == 1)
        byte &= 0xF0;
      if ((byte >> 4) == 1)
        byte &= 0x0F;
    }
  }
  for (uint8_t& vi : state.viLatency)
  {
    if (vi == 1)
      vi = 0;
  }
  if (state.qLatency == 1)
  {
    state.qLatency = 0;
    unit.qInstance ^= 1;
  }
  if (state.pLatency == 1)
  {
    state.pLatency = 0;
    unit.pInstance ^= 1;
  }
  state.rLatency = 0;
}

uint32_t mVUChargedCycles(const MicroVuUnit& unit, uint32_t cycles)
{
  const int rate = g_emulator_config.Speedhacks.EECycleRate;
  if (unit.index != 0 || rate == 0 || (g_emulator_config.Gamefixes.VUSync && rate >= 0))
    return cycles;
  const float count = static_cast<float>(cycles);
  switch (std::min<int64_t>(rate, cycles))
  {
    case -3: return static_cast<uint32_t>(count * 2.0f);
    case -2: return static_cast<uint32_t>(count * 1.6666667f);
    case -1: return static_cast<uint32_t>(count * 1.3333333f);
    case 1: return static_cast<uint32_t>(count / 1.3f);
    case 2: return static_cast<uint32_t>(count / 1.8f);
    case 3: return static_cast<uint32_t>(count / 3.0f);
    default: return cycles;
  }
}

void mVUEmitCycleCheck(MicroVuUnit& unit, const MvuFlagCycles& flagCycles)
{
  MvuCompileState& compile = unit.compile;
  const uint32_t cycles = mVUChargedCycles(unit, compile.cycles);
  const bool vuSync = g_emulator_config.Gamefixes.VUSync;
  EmitMovRegMem(EAX, mvuMem(&unit.cyclesLeft, 4));
  EmitAluRegImm(kSub, EAX, vuSync ? static_cast<int32_t>(cycles) : 1);
  ForwardJump body;
  BeginForwardJump(&body, 4, kCondNS);
  EmitLoadAddress(RAX, &compile.storedBlock->block.pState);
  EmitBranchToPointer(kCall, unit.copySavedState);
  if (SyncHack())
  {
    MemOperand next = mvuMem(&vuRegisterFiles[unit.index].nextBlockCycles, 8);
    EmitMovMemImm(next, static_cast<int32_t>(cycles));
  }
  const uint32_t at = compile.curPc;
  compile.curPc = compile.startPc;
  mVUEmitProgramExit(unit, flagCycles, kMvuExitLeave);
  compile.curPc = at;
  SetForwardJumpTarget(body, 4);
  EmitAluMemImm(kSub, mvuMem(&unit.cyclesLeft, 4), static_cast<int32_t>(cycles));
}

void mVULinkBlock(MicroVuUnit& unit, uint32_t target)
{
  MvuBlockList*& list = unit.current->blocks[(target / 8) & 2047];
  if (!list)
    list = new MvuBlockList();
  const MvuPipelineState state = unit.compile.block.pState;
  if (MvuBlockNode* found = mVUFindBlock(*list, state, unit))
  {
    EmitJumpToPointer(kCondAlways, found->block.entry);
    return;
  }
  mVUTranslateBlock(unit, target, state);
}

void* mVUTranslateBlock(MicroVuUnit& unit, uint32_t startPc, const MvuPipelineState& state)
{
  MvuCompileState& compile = unit.compile;
  const uint32_t endCount = state.blockKind ? 1 : unit.microMemSize / 8;
  void* const entry = GetCodePointer();
  compile.curPc = (startPc / 4) & unit.progWordMask;
  mVUMarkRange(unit, startPc, true);
  unit.regCache->reset();
  compile.startPc = compile.curPc;
  compile.branch = 0;
  compile.cycles = compile.count = 0;
  unit.pInstance = unit.qInstance = 0;
  if (&state != &compile.block.pState)
    compile.block.pState = state;
  if (&state != &unit.savedState)
    unit.savedState = state;
  compile.block.entry = entry;
  compile.block.jumpCache = nullptr;
  compile.storedBlock = mVUAddBlock(*unit.current->blocks[(startPc / 8) & 2047], compile.block, unit);
  MvuPipelineState& pState = compile.block.pState;
  pState.exactMatch = compile.storedBlock->block.pState.blockKind ? 7 : 0;
  pState.viBackupReg = 0;
  pState.blockKind = 0;
  pState.flagInfo = 0;
  compile.flagHack = g_emulator_config.Speedhacks.vuFlagHack;
  for (int i = 0; i < 15; i++)
    compile.viConst[i] = {0, 0};
  compile.viConst[15] = {state.vi15Known, state.vi15Known ? state.vi15Value : 0u};

  mVUAnalyzeBlock(unit, endCount);
  pState.vi15Known = 0;
  pState.vi15Value = 0;
  const MvuFlagCycles flagCycles = mVUPlanFlags(unit);
  mVUTrimEndState(unit);
  compile.curPc = compile.startPc;
  mVUEmitCycleCheck(unit, flagCycles);
  mVUPreloadRegisters(unit, endCount);

  VuRegisters& regs = vuRegisterFiles[unit.index];
  uint32_t x = 0;
  while (x < endCount)
  {
    const MvuInstrInfo& info = mVUInfo(unit);
    const bool ends = info.endsBlock;
    if (info.upper.mBit)
      EmitAluMemImm(kOr, mvuMem(&regs.execFlags, 4), 2);
    mVUEmitKickTiming(unit, info.lower.kickCycles, false);
    mVUEmitPair(unit);
    if (info.kickHere)
      mVUEmitKickTransfer(unit);
    const uint32_t pc = mVUPairPc(unit);
    const bool plain = !info.inDelaySlot && !info.lower.branchKind;
    if (plain && info.upper.tBit)
      mVUEmitTBitStop(unit, flagCycles);
    else if (plain && info.upper.mBit && !info.upper.eBit && !ends)
    {
      // The M-bit stop: the next run continues at the next pair in this block's end state, all 96
      // bytes of it.
      mVUPrepareBranch(unit, flagCycles);
      const uint32_t* words = reinterpret_cast<const uint32_t*>(&pState);
      for (size_t i = 0; i < sizeof(MvuPipelineState) / 4; i++)
        EmitMovMemImm(mvuMem(reinterpret_cast<uint32_t*>(&unit.savedState) + i, 4), static_cast<int32_t>(words[i]));
      NextPair(unit);
      mVUMarkRange(unit, mVUPairPc(unit), false);
      if (SyncHack())
        EmitMovMemImm(mvuMem(&regs.nextBlockCycles, 8), 0);
      mVUEmitProgramExit(unit, flagCycles, kMvuExitLeave);
      mVULinkBlock(unit, mVUPairPc(unit));
      return entry;
    }
    if (compile.storedBlock->block.pState.blockKind == 2)
    {
      // The pair was the delay slot of a branch that sat in another branch's delay slot: go on at
      // that branch's target.
      mVUMarkRange(unit, pc + 8, false);
      mVUEmitIndirectJump(unit, flagCycles, true);
      return entry;
    }
    if (!info.inDelaySlot)
    {
      if (pc + 8 == unit.microMemSize)
      {
        mVUMarkRange(unit, unit.microMemSize, false);
        mVUMarkRange(unit, 0, true);
      }
      NextPair(unit);
      x = ends ? 0x10000 : x + 1;
      continue;
    }
    break;
  }
  if (x == endCount && endCount != 1)
    LogError("microVU%d: Possible infinite compiling loop!", static_cast<int>(unit.index));
  if (x < endCount && mVUInfo(unit).inDelaySlot)
  {
    // The delay slot is compiled: the block's range ends after it and the branch pair ends the
    // block.
    NextPair(unit);
    mVUMarkRange(unit, mVUPairPc(unit), false);
    unit.compile.curPc = (unit.compile.curPc - 4) & unit.progWordMask;
    EmitBranchEnd(unit, flagCycles);
    return entry;
  }
  mVUMarkRange(unit, mVUPairPc(unit), false);
  mVUEmitProgramExit(unit, flagCycles, kMvuExitEnd);
  return entry;
}
