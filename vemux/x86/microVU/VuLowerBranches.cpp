#include "vemux/x86/microVU/VuLowerBranches.h"

#include "common/Logger.h"
#include "common/emitter/Emitter.h"
#include "vemux/VU/VuLowerFields.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"

#include <algorithm>
#include <vector>

using namespace x86Emitter;
using namespace VuLowerFields;

namespace {

constexpr const char* kKindNames[16] = {"None", "B",   "BAL", "IBEQ", "IBGEZ", "IBGTZ", "IBLEZ", "IBLTZ",
                                        "IBNE", "JR",  "JALR", "N/A", "N/A",  "N/A",   "N/A",   "N/A"};

enum Kind : uint32_t
{
  kB = 1,
  kBal = 2,
  kIbeq = 3,
  kIbgez = 4,
  kIbgtz = 5,
  kIblez = 6,
  kIbltz = 7,
  kIbne = 8,
  kJr = 9,
  kJalr = 10,
};

int Index(const MicroVuUnit& unit)
{
  return static_cast<int>(unit.index);
}

// Pair index of the pair after the delay slot, the value BAL and JALR link.
uint32_t LinkValue(const MicroVuUnit& unit)
{
  return ((unit.compile.curPc * 4 + 16) & (unit.microMemSize - 8)) / 8;
}

bool InSlotBlock(const MicroVuUnit& unit)
{
  return unit.compile.storedBlock && unit.compile.storedBlock->block.pState.blockKind == 2;
}

const MvuInstrInfo& Previous(MicroVuUnit& unit)
{
  return mVUInfo(unit, -1);
}

// B, BAL and the conditional branches: the branch kind, unless the branch goes to the pair right
// after its delay slot and nothing else needs it.
void BranchSetup(MicroVuUnit& unit, int pass, uint32_t kind, int link)
{
  const uint32_t previousKind = unit.compile.count ? Previous(unit).lower.branchKind : 0;
  const bool toNext = previousKind == 0 && link == 0 && (unit.code & 0x7FF) == 1;
  if (pass == kMvuAnalyze)
  {
    if (toNext)
    {
      LogVerboseColoured(2, "microVU%d: Branch Optimization", Index(unit));
      mVUInfo(unit).lower.isNop = true;
      return;
    }
    unit.compile.branch = static_cast<uint8_t>(kind);
    mVUInfo(unit).lower.branchKind = kind;
    return;
  }
  if (!toNext)
    unit.compile.branch = static_cast<uint8_t>(kind);
}

// A branch in the delay slot of another: both pairs marked, the state made a slot state. True when
// the analysis of this branch ends here.
bool DelaySlotChecks(MicroVuUnit& unit)
{
  MvuCompileState& compile = unit.compile;
  MvuInstrInfo& info = mVUInfo(unit);
  MvuPipelineState& state = compile.block.pState;
  const uint32_t kind = info.lower.branchKind;
  const uint32_t at = mVUPairPc(unit);
  if (InSlotBlock(unit))
  {
    info.lower.branchInBranchSlot = true;
    state.blockKind = 2;
    state.exactMatch |= 7;
    state.flagInfo = 0;
    if (kind == kBal || kind == kJalr)
      LogError("microVU%d: %s in branch, branch delay slot requires link [%04x] - If game broken report to VEMUX Team",
               Index(unit), kKindNames[kind & 15], at);
    else
      LogVerboseWarning("microVU%d: %s in branch, branch delay slot! [%04x] - If game broken report to VEMUX Team",
                        Index(unit), kKindNames[kind & 15], at);
    return true;
  }
  if (compile.count != 0 && Previous(unit).lower.branchKind != 0)
  {
    MvuInstrInfo& previous = mVUInfo(unit, -1);
    previous.lower.branchHasBranchInSlot = true;
    info.lower.branchInBranchSlot = true;
    state.blockKind = 2;
    state.exactMatch |= 7;
    state.flagInfo = 0;
    LogVerboseWarning("microVU%d: %s in %s delay slot! [%04x]  - If game broken report to VEMUX Team", Index(unit),
                      kKindNames[kind & 15], kKindNames[previous.lower.branchKind & 15], at);
    return true;
  }
  return false;
}

void RecordLinkWrite(MicroVuUnit& unit, int it)
{
  if (it == 0)
    return;
  mVUAnalyzeViWrite(unit, it, 1);
  if (!mVUInfo(unit).lower.branchInBranchSlot)
    unit.compile.viConst[it] = {1, LinkValue(unit)};
}

// The VI delay of register vi read by the conditional branch at the current pair: a writer in the
// pairs just before saves the register's old value for the branch, or the value comes from the
// previous block.
void BranchViDelay(MicroVuUnit& unit, int vi, bool& fromMemory)
{
  if (vi == 0)
    return;
  MvuCompileState& compile = unit.compile;
  MvuInstrInfo& branch = mVUInfo(unit);
  const int index = Index(unit);
  const uint32_t pairIndex = compile.curPc / 2;
  const uint8_t incoming = compile.storedBlock ? compile.storedBlock->block.pState.viBackupReg : 0;
  auto writes = [&](const MvuInstrInfo& info) { return info.lower.viWrite.reg == vi && info.lower.viWrite.used; };
  auto report = [&](int d) {
    LogVerboseColoured(2, "microVU%d: Branch VI-Delay (%d) [%04x][%03d]", index, d + 1, pairIndex * 8,
                       unit.current ? static_cast<int>(unit.current->serial) : 0);
  };
  auto save = [&](int d) {
    if (!fromMemory)
    {
      mVUInfo(unit, -(d + 1)).lower.saveViForBranch = true;
      fromMemory = true;
    }
    report(d);
  };
  auto fromPrevious = [&](int d) {
    LogVerboseColoured(2, "microVU%d: Loading Branch VI value from previous block", index);
    fromMemory = true;
    if (d < 2)
      LogVerboseColoured(2, "microVU%d: Branch VI-Delay with small block (%d) [%04x]", index, d + 1,
                         ((compile.curPc / 2 - static_cast<uint32_t>(d + 1)) & (unit.progSize / 2 - 1)) * 8);
    report(d);
  };
  if (branch.stallCycles != 0)
  {
    LogVerboseWarning("microVU%d: %d cycle stall on branch instruction [%04x]", index, branch.stallCycles,
                      pairIndex * 8);
    return;
  }
  if (compile.count == 0)
  {
    if (vi == incoming)
      fromPrevious(0);
    return;
  }
  const MvuInstrInfo& q = mVUInfo(unit, -1);
  if (!writes(q) || q.lower.readsFlags)
    return;
  int d = 0;
  int c = q.stallCycles;
  if (c > 2)
  {
    save(d);
    return;
  }
  c += 1;
  for (int i = 1; i <= 3; i++)
  {
    const MvuInstrInfo& r = mVUInfo(unit, -(i + 1));
    const int s = r.stallCycles;
    const uint32_t rIndex = (pairIndex - static_cast<uint32_t>(i + 1)) & (unit.progSize / 2 - 1);
    if (s != 0)
      LogVerboseWarning("microVU%d: Branch VI-Delay with %d cycle stall (%d) [%04x]", index, s, i, rIndex * 8);
    if (static_cast<uint32_t>(i) == compile.count)
    {
      if (vi == incoming)
      {
        fromPrevious(i);
        return;
      }
      if (i == 1)
        LogVerboseWarning("microVU%d: Branch VI-Delay with small block (%d) [%04x]", index, 1, rIndex * 8);
      break;
    }
    // The walk follows writers of the register pair by pair: a pair between that leaves it alone
    // ends it, as the writes before that pair are seen by the branch.
    if (!writes(r))
      break;
    if (r.lower.readsFlags)
    {
      LogVerboseWarning("microVU%d: Branch VI-Delay with Read Flags Set (%d) [%04x]", index, i, rIndex * 8);
      break;
    }
    d = i;
    if (i == 3)
      break;
    c += s + 1;
    if (c >= 4)
      break;
  }
  save(d);
}

// EAX = VI[r], or the value saved for the branch.
void EmitLoadTested(MicroVuUnit& unit, int r, bool fromMemory, bool xorInto)
{
  MvuRegisterCache& cache = *unit.regCache;
  if (fromMemory)
  {
    if (xorInto)
      EmitAluRegMem(kXor, EAX, mvuMem(&unit.viBackupValue, 4));
    else
      EmitMovRegMem(EAX, mvuMem(&unit.viBackupValue, 4));
    return;
  }
  if (r == 0)
  {
    if (!xorInto)
      EmitAluRegReg(kXor, EAX, EAX);
    return;
  }
  const RegOperand reg = cache.acquireGpr(r, -1, false, false);
  if (xorInto)
    EmitAluRegReg(kXor, EAX, reg);
  else
    EmitMovExtend16(kZeroExtend, EAX, ViewAs(reg, 2));
  cache.releaseGpr(reg);
}

// The outcome of a conditional branch beside another branch in a delay slot, into the run-time
// words the block ends read.
void EmitSlotBranchOutcome(MicroVuUnit& unit, ConditionCode cc)
{
  const MvuInstrInfo& info = mVUInfo(unit);
  const int32_t target = static_cast<int32_t>(mVUBranchTarget(unit, unit.compile.curPc));
  const int32_t after = static_cast<int32_t>(((unit.compile.curPc + 4) & unit.progWordMask) * 4 & ~7u);
  if (info.lower.branchHasBranchInSlot)
  {
    EmitMovMemReg(mvuMem(&unit.branchValue, 4), EAX);
    EmitMovMemImm(mvuMem(&unit.slotBranchReturn, 4), target);
    EmitAluRegImm(kCmp, AX, 0);
    ForwardJump taken;
    BeginForwardJump(&taken, 4, cc);
    EmitMovMemImm(mvuMem(&unit.slotBranchReturn, 4), after);
    SetForwardJumpTarget(taken, 4);
    return;
  }
  uint32_t* const into = InSlotBlock(unit) ? &unit.chainedBranchTarget : &unit.slotBranchTarget;
  const uint32_t* const base = InSlotBlock(unit) ? &unit.slotBranchTarget : &unit.slotBranchReturn;
  EmitMovMemImm(mvuMem(into, 4), target);
  EmitAluRegImm(kCmp, AX, 0);
  ForwardJump taken;
  BeginForwardJump(&taken, 4, cc);
  EmitMovRegMem(EAX, mvuMem(base, 4));
  EmitAluRegImm(kAdd, EAX, 8);
  EmitMovMemReg(mvuMem(into, 4), EAX);
  SetForwardJumpTarget(taken, 4);
  if (!InSlotBlock(unit) && Previous(unit).lower.branchKind >= kJr)
    LogVerboseWarning("Conditional in JALR/JR delay slot - If game broken report to VEMUX Team");
}

// The target stores of B and BAL beside another branch in a delay slot.
void EmitSlotTargets(MicroVuUnit& unit)
{
  const MvuInstrInfo& info = mVUInfo(unit);
  const int32_t target = static_cast<int32_t>(mVUBranchTarget(unit, unit.compile.curPc));
  if (info.lower.branchHasBranchInSlot)
    EmitMovMemImm(mvuMem(&unit.slotBranchReturn, 4), target);
  if (info.lower.branchInBranchSlot)
    EmitMovMemImm(mvuMem(InSlotBlock(unit) ? &unit.chainedBranchTarget : &unit.slotBranchTarget, 4), target);
}

// R = the pair index after a slot branch's target: the link of BAL and JALR in a delay slot.
void EmitSlotLink(MicroVuUnit& unit, RegOperand r, const char* name, bool logAlways)
{
  const bool slotBlock = InSlotBlock(unit);
  if (!slotBlock || logAlways)
    LogVerboseWarning("Linking %s from %s branch taken/not taken target! - If game broken report to VEMUX Team", name,
                      kKindNames[Previous(unit).lower.branchKind & 15]);
  EmitMovRegMem(r, mvuMem(slotBlock ? &unit.slotBranchTarget : &unit.slotBranchReturn, 4));
  EmitAluRegImm(kAdd, r, 8);
  EmitShiftRegImm(kShr, r, 3);
}

void Conditional(MicroVuUnit& unit, int pass, uint32_t kind, bool twoRegisters)
{
  const int is = static_cast<int>(Is(unit.code)), it = static_cast<int>(It(unit.code));
  BranchSetup(unit, pass, kind, 0);
  MvuInstrInfo& info = mVUInfo(unit);
  if (pass == kMvuAnalyze)
  {
    if (info.lower.isNop)
      return;
    mVUAnalyzeViRead(unit, 0, is);
    if (twoRegisters)
      mVUAnalyzeViRead(unit, 1, it);
    if (DelaySlotChecks(unit))
      return;
    BranchViDelay(unit, is, info.lower.branchReadsIsFromMemory);
    if (twoRegisters)
      BranchViDelay(unit, it, info.lower.branchReadsItFromMemory);
    return;
  }
  if (pass != kMvuEmit)
    return;
  EmitLoadTested(unit, is, info.lower.branchReadsIsFromMemory, false);
  if (twoRegisters)
  {
    if (info.lower.branchReadsItFromMemory)
      EmitAluRegMem(kXor, EAX, mvuMem(&unit.viBackupValue, 4));
    else if (it != 0)
      EmitLoadTested(unit, it, false, true);
  }
  if (info.lower.branchHasBranchInSlot || info.lower.branchInBranchSlot)
    EmitSlotBranchOutcome(unit, static_cast<ConditionCode>(mVUBranchCondition(kind)));
  else
    EmitMovMemReg(mvuMem(&unit.branchValue, 4), EAX);
}

// JR and JALR: the target pair's byte address from VI[Is].
void EmitJumpTarget(MicroVuUnit& unit)
{
  const MvuInstrInfo& info = mVUInfo(unit);
  if (info.lower.jumpConst.isValid && !info.lower.branchInBranchSlot)
    return;
  EmitLoadTested(unit, static_cast<int>(Is(unit.code)), false, false);
  EmitShiftRegImm(kShl, EAX, 3);
  EmitAluRegImm(kAnd, EAX, static_cast<int32_t>(unit.microMemSize - 8));
  uint32_t* const into = !info.lower.branchInBranchSlot ? &unit.branchValue
                         : InSlotBlock(unit)             ? &unit.chainedBranchTarget
                                                         : &unit.slotBranchTarget;
  EmitMovMemReg(mvuMem(into, 4), EAX);
  if (info.lower.branchHasBranchInSlot)
    EmitMovMemReg(mvuMem(&unit.slotBranchReturn, 4), EAX);
}

void Jump(MicroVuUnit& unit, int pass, uint32_t kind)
{
  unit.compile.branch = static_cast<uint8_t>(kind);
  const int is = static_cast<int>(Is(unit.code)), it = static_cast<int>(It(unit.code));
  MvuInstrInfo& info = mVUInfo(unit);
  if (pass == kMvuAnalyze)
  {
    info.lower.branchKind = kind;
    DelaySlotChecks(unit);
    mVUAnalyzeViRead(unit, 0, is);
    if (kind == kJalr)
      RecordLinkWrite(unit, it);
    return;
  }
  if (pass != kMvuEmit)
    return;
  EmitJumpTarget(unit);
  if (kind != kJalr || it == 0)
    return;
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand r = cache.acquireGpr(-1, it, info.lower.saveViForBranch, false);
  if (!info.lower.branchInBranchSlot)
    EmitMovRegImm(r, LinkValue(unit), false);
  else
    EmitSlotLink(unit, r, "JALR", false);
  cache.releaseGpr(r);
}

// Walks the code from `start` for up to four flag-writing pairs, collecting in exactMatch the
// flags read before then; each start is walked once.
void FlagLookAhead(MicroVuUnit& unit, uint32_t start, int n, int found, std::vector<uint32_t>& visited)
{
  if (std::find(visited.begin(), visited.end(), start) != visited.end())
    return;
  visited.push_back(start);
  MvuCompileState& compile = unit.compile;
  MvuPipelineState& state = compile.block.pState;
  const uint32_t savedPc = compile.curPc;
  const uint8_t savedBranch = compile.branch;
  const uint32_t savedCode = unit.code;
  compile.branch = 0;
  uint8_t e = state.exactMatch;
  if (n <= 3)
  {
    compile.curPc = (start / 4) & unit.progWordMask;
    int j = 0;
    uint32_t target = 0;
    for (;;)
    {
      state.exactMatch = e & 7;
      compile.curPc = (compile.curPc + 1) & unit.progWordMask;
      const uint32_t upper = mVUMicroWord(unit, compile.curPc);
      unit.code = upper;
      mvuUpperOpTable[upper & 0x3F](unit, kMvuFlagPass);
      const uint8_t x = state.exactMatch;
      state.exactMatch = x & 7;
      if (upper & (1u << 30))
        j = 1;
      if (upper & (1u << 27))
        j = 6;
      if (!(upper & (1u << 31)))
      {
        compile.curPc = (compile.curPc - 1) & unit.progWordMask;
        unit.code = mVUMicroWord(unit, compile.curPc);
        mvuLowerOpTable[unit.code >> 25](unit, kMvuFlagPass);
        compile.curPc = (compile.curPc + 1) & unit.progWordMask;
      }
      found |= (x >> 3) & 1;
      if (j >= 2)
      {
        if (j == 3 || j == 4)
        {
          FlagLookAhead(unit, target, n + found, found, visited);
          if (j == 3)
          {
            e = state.exactMatch;
            break;
          }
          j = 0;
        }
        else
        {
          e = (j == 5 && n + found < 4) ? static_cast<uint8_t>(state.exactMatch | 7) : state.exactMatch;
          break;
        }
      }
      if (j == 1)
        j = 2;
      if (compile.branch)
      {
        const uint32_t kind = compile.branch;
        j = kind <= kBal ? 3 : kind <= kIbne ? 4 : 5;
        target = mVUBranchTarget(unit, (compile.curPc - 1) & unit.progWordMask);
        compile.branch = 0;
      }
      compile.curPc = (compile.curPc + 1) & unit.progWordMask;
      e = state.exactMatch;
      if ((e & 7) == 7)
        break;
      n += found;
      if (n >= 4)
        break;
    }
  }
  compile.curPc = savedPc;
  compile.branch = savedBranch;
  unit.code = savedCode;
  state.exactMatch = e & 7;
}

} // namespace

uint32_t mVUBranchTarget(const MicroVuUnit& unit, uint32_t curPc)
{
  const int32_t imm = Imm11(mVUMicroWord(unit, curPc));
  return ((curPc + 2 + 2 * static_cast<uint32_t>(imm)) & unit.progWordMask) * 4 & ~7u;
}

int mVUBranchCondition(uint32_t kind)
{
  switch (kind)
  {
    case kIbeq: return kCondE;
    case kIbgez: return kCondGE;
    case kIbgtz: return kCondG;
    case kIblez: return kCondLE;
    case kIbltz: return kCondL;
    default: return kCondNE;
  }
}

void mVU_B(MicroVuUnit& unit, int pass)
{
  BranchSetup(unit, pass, kB, 0);
  if (pass == kMvuAnalyze)
  {
    if (!mVUInfo(unit).lower.isNop)
      DelaySlotChecks(unit);
    return;
  }
  if (pass == kMvuEmit)
    EmitSlotTargets(unit);
}

void mVU_BAL(MicroVuUnit& unit, int pass)
{
  const int it = static_cast<int>(It(unit.code));
  BranchSetup(unit, pass, kBal, it);
  MvuInstrInfo& info = mVUInfo(unit);
  if (pass == kMvuAnalyze)
  {
    if (info.lower.isNop)
      return;
    DelaySlotChecks(unit);
    RecordLinkWrite(unit, it);
    return;
  }
  if (pass != kMvuEmit)
    return;
  if (it != 0)
  {
    MvuRegisterCache& cache = *unit.regCache;
    const RegOperand r = cache.acquireGpr(-1, it, info.lower.saveViForBranch, false);
    if (!info.lower.branchInBranchSlot)
      EmitMovRegImm(r, LinkValue(unit), false);
    else
      EmitSlotLink(unit, r, "BAL", true);
    cache.releaseGpr(r);
  }
  EmitSlotTargets(unit);
}

void mVU_JR(MicroVuUnit& unit, int pass)
{
  Jump(unit, pass, kJr);
}

void mVU_JALR(MicroVuUnit& unit, int pass)
{
  Jump(unit, pass, kJalr);
}

void mVU_IBEQ(MicroVuUnit& unit, int pass)
{
  Conditional(unit, pass, kIbeq, true);
}

void mVU_IBNE(MicroVuUnit& unit, int pass)
{
  Conditional(unit, pass, kIbne, true);
}

void mVU_IBLTZ(MicroVuUnit& unit, int pass)
{
  Conditional(unit, pass, kIbltz, false);
}

void mVU_IBGTZ(MicroVuUnit& unit, int pass)
{
  Conditional(unit, pass, kIbgtz, false);
}

void mVU_IBLEZ(MicroVuUnit& unit, int pass)
{
  Conditional(unit, pass, kIblez, false);
}

void mVU_IBGEZ(MicroVuUnit& unit, int pass)
{
  Conditional(unit, pass, kIbgez, false);
}

void mVUBranchFlagInfo(MicroVuUnit& unit)
{
  MvuCompileState& compile = unit.compile;
  MvuPipelineState& state = compile.block.pState;
  const uint32_t kind = compile.branch;
  const uint32_t lowerPc = (compile.curPc - 1) & unit.progWordMask;
  if (kind >= kJr)
  {
    state.exactMatch = 7;
    return;
  }
  const uint32_t target = mVUBranchTarget(unit, lowerPc);
  std::vector<uint32_t> visited;
  FlagLookAhead(unit, target, 0, 0, visited);
  if (kind <= kBal)
  {
    state.exactMatch &= 7;
    return;
  }
  const uint8_t e = state.exactMatch;
  state.exactMatch = 0;
  std::vector<uint32_t> other;
  FlagLookAhead(unit, ((lowerPc + 4) & unit.progWordMask) * 4 & ~7u, 0, 0, other);
  state.exactMatch = static_cast<uint8_t>((e | state.exactMatch) & 7);
}
