// The ends of blocks that branch: B and BAL continue in the target's block, the conditional
// branches in one of two blocks, JR and JALR through the run-time resolver and its per-block jump
// cache. T-, M- and E-bits on the branch pair stop or end the program there.
#include "vemux/x86/microVU/MicroVuBranchEnds.h"

#include "common/Logger.h"
#include "common/emitter/Emitter.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuThread.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuAnalysis.h"
#include "vemux/x86/microVU/MicroVuCompile.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "vemux/x86/microVU/MicroVuProgramCache.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"
#include "vemux/x86/microVU/VuLowerBranches.h"

using namespace x86Emitter;

namespace {

bool OnVu1Thread(const MicroVuUnit& unit)
{
  return unit.index == 1 && mVUVu1ThreadInUse();
}

uint32_t AfterSlot(const MicroVuUnit& unit)
{
  return ((unit.compile.curPc + 4) & unit.progWordMask) * 4 & ~7u;
}

void EmitTpc(const MicroVuUnit& unit, uint32_t pc)
{
  EmitMovMemImm(mvuMem(&vuRegisterFiles[unit.index].VI[VuReg::Tpc], 4), static_cast<int32_t>(pc));
}

// TPC, the end event under the VU1 thread, the jump to the exit.
void EmitLeaveAt(MicroVuUnit& unit, uint32_t pc, bool tBit)
{
  EmitTpc(unit, pc);
  if (OnVu1Thread(unit))
    EmitCallRegArgs32(tBit ? HostFunction(mVUPostVu1TBit) : HostFunction(mVUPostVu1End));
  EmitJumpToPointer(kCondAlways, unit.exit);
}

void KeepEndState(MicroVuUnit& unit)
{
  unit.compile.storedBlock->block.endState = unit.compile.block.pState;
}

// Leaves to the branch target or the pair after the delay slot by the tested value.
void EmitTwoWayLeave(MicroVuUnit& unit, ConditionCode cc, uint32_t target, bool tBit)
{
  EmitAluMemImm(kCmp, mvuMem(&unit.branchValue, 2), 0);
  ForwardJump taken;
  BeginForwardJump(&taken, 4, cc);
  EmitLeaveAt(unit, AfterSlot(unit), tBit);
  SetForwardJumpTarget(taken, 4);
  EmitLeaveAt(unit, target, tBit);
}

} // namespace

void VEMUX_JIT_CALL mVUPostVu1End()
{
  mtvuThread.events.fetch_or(VU_Thread::kEventProgramEnded);
}

void VEMUX_JIT_CALL mVUPostVu1TBit()
{
  if (mtvuThread.events.fetch_or(VU_Thread::kEventStopped) & VU_Thread::kEventStopped)
    LogVerboseWarning("Old TBit not registered");
}

void mVUEmitBranchEnd(MicroVuUnit& unit, const MvuFlagCycles& flagCycles)
{
  MvuCompileState& compile = unit.compile;
  const MvuInstrInfo& info = mVUInfo(unit);
  const uint32_t target = mVUBranchTarget(unit, compile.curPc);
  if (info.upper.tBit)
  {
    mVUFlushAll(*unit.regCache, false);
    const ForwardJump clear = mVUEmitTBitTest(unit);
    const uint32_t at = compile.curPc;
    compile.curPc = target / 4;
    mVUEmitTBitExit(unit, flagCycles, kMvuExitEnd);
    compile.curPc = at;
    SetForwardJumpTarget(clear, 4);
  }
  if (info.upper.mBit)
  {
    LogVerboseWarning("M-Bit on normal branch, report if broken");
    KeepEndState(unit);
    EmitLoadAddress(RAX, &compile.storedBlock->block.endState);
    EmitBranchToPointer(kCall, unit.copySavedState);
    mVUPrepareBranch(unit, flagCycles);
    mVUEmitProgramExit(unit, flagCycles, kMvuExitWriteBack);
    EmitLeaveAt(unit, target, false);
  }
  if (info.upper.eBit)
  {
    if (info.lower.branchHasBranchInSlot)
      LogVerboseWarning("End on evil Unconditional branch! - Not implemented! - If game broken report to VEMUX Team");
    compile.curPc = target / 4;
    mVUEmitProgramExit(unit, flagCycles, kMvuExitEnd);
    return;
  }
  mVUPrepareBranch(unit, flagCycles);
  mVULinkBlock(unit, target);
}

void mVUEmitConditionalEnd(MicroVuUnit& unit, const MvuFlagCycles& flagCycles, int condition)
{
  MvuCompileState& compile = unit.compile;
  const MvuInstrInfo& info = mVUInfo(unit);
  const ConditionCode cc = static_cast<ConditionCode>(condition);
  const uint32_t target = mVUBranchTarget(unit, compile.curPc);
  mVUPrepareBranch(unit, flagCycles);
  if (info.upper.tBit)
  {
    LogVerboseWarning("T-Bit on branch, please report if broken");
    const ForwardJump clear = mVUEmitTBitTest(unit);
    mVUEmitTBitExit(unit, flagCycles, kMvuExitEndNoJump);
    EmitTwoWayLeave(unit, cc, target, true);
    SetForwardJumpTarget(clear, 4);
  }
  if (info.upper.mBit)
  {
    KeepEndState(unit);
    EmitLoadAddress(RAX, &compile.storedBlock->block.endState);
    EmitBranchToPointer(kCall, unit.copySavedState);
    mVUEmitProgramExit(unit, flagCycles, kMvuExitWriteBack);
    EmitTwoWayLeave(unit, cc, target, false);
  }
  if (info.upper.eBit)
  {
    if (info.lower.branchInBranchSlot)
      LogVerboseWarning("End on evil branch! - Not implemented! - If game broken report to VEMUX Team");
    mVUEmitProgramExit(unit, flagCycles, kMvuExitEndNoJump);
    EmitTwoWayLeave(unit, cc, target, false);
    return;
  }
  EmitAluMemImm(kCmp, mvuMem(&unit.branchValue, 2), 0);
  const uint32_t after = AfterSlot(unit);
  MvuBlockList*& fallList = unit.current->blocks[(after / 8) & 2047];
  if (!fallList)
    fallList = new MvuBlockList();
  if (MvuBlockNode* found = mVUFindBlock(*fallList, compile.block.pState, unit))
  {
    EmitJumpToPointer(InvertCondition(cc), found->block.entry);
    mVULinkBlock(unit, target);
    return;
  }
  uint8_t* const displacement = EmitJumpRel32(cc, 0);
  const MvuPipelineState kept = compile.block.pState;
  mVUTranslateBlock(unit, after, kept);
  MvuBlockList*& takenList = unit.current->blocks[(target / 8) & 2047];
  if (!takenList)
    takenList = new MvuBlockList();
  void* entry;
  if (MvuBlockNode* found = mVUFindBlock(*takenList, kept, unit))
    entry = found->block.entry;
  else
    entry = mVUTranslateBlock(unit, target, kept);
  const int64_t distance = static_cast<uint8_t*>(entry) - (displacement + 4);
  const int32_t rel = static_cast<int32_t>(distance);
  __builtin_memcpy(displacement, &rel, 4);
}

void mVUEmitIndirectJump(MicroVuUnit& unit, const MvuFlagCycles& flagCycles, bool slot)
{
  MvuCompileState& compile = unit.compile;
  MvuBlock& stored = compile.storedBlock->block;
  KeepEndState(unit);
  mVUPrepareBranch(unit, flagCycles);
  mVUFlushAll(*unit.regCache, true);
  EmitSimdStore(kMovaps, mvuMem(unit.xmmSave[15], 16), XMM15);
  if (!stored.jumpCache)
    stored.jumpCache = new MvuJumpCacheEntry[2048]();
  if (slot && mVUInfo(unit).upper.eBit)
  {
    // The program ends at the slot branch's target. The target is read after the exit, which
    // uses ECX as its scratch.
    mVUEmitProgramExit(unit, flagCycles, kMvuExitEndNoJump);
    EmitMovRegMem(ECX, mvuMem(&unit.slotBranchTarget, 4));
    EmitMovMemReg(mvuMem(&vuRegisterFiles[unit.index].VI[VuReg::Tpc], 4), ECX);
    if (OnVu1Thread(unit))
      EmitCallRegArgs32(HostFunction(mVUPostVu1End));
    EmitJumpToPointer(kCondAlways, unit.exit);
    return;
  }
  if (slot)
  {
    EmitMovRegMem(ECX, mvuMem(&unit.slotBranchTarget, 4));
    EmitMovRegMem(EAX, mvuMem(&unit.chainedBranchTarget, 4));
    EmitMovMemReg(mvuMem(&unit.slotBranchTarget, 4), EAX);
  }
  else
  {
    EmitMovRegMem(ECX, mvuMem(&unit.branchValue, 4));
  }
  EmitLoadAddress(RDX, &stored);
  EmitCallRegArgs64(unit.index == 0 ? HostFunction(mVUResolveJump0) : HostFunction(mVUResolveJump1), ECX, RDX);
  EmitSimdLoad(kMovaps, XMM15, mvuMem(unit.xmmSave[15], 16));
  EmitIndirectViaReg(kJmp, RAX);
}

void mVUEmitJumpEnd(MicroVuUnit& unit, const MvuFlagCycles& flagCycles)
{
  MvuCompileState& compile = unit.compile;
  const MvuInstrInfo& info = mVUInfo(unit);
  if (info.upper.mBit)
    LogVerboseWarning("M-Bit on Jump! Please report if broken");
  if (info.lower.jumpConst.isValid)
  {
    const uint32_t target = (info.lower.jumpConst.value * 8) & (unit.microMemSize - 8);
    if (info.upper.eBit)
    {
      compile.curPc = target / 4;
      mVUEmitProgramExit(unit, flagCycles, kMvuExitEnd);
      return;
    }
    mVUPrepareBranch(unit, flagCycles);
    mVULinkBlock(unit, target);
    return;
  }
  if (info.upper.tBit)
  {
    mVUFlushAll(*unit.regCache, false);
    const ForwardJump clear = mVUEmitTBitTest(unit);
    mVUEmitTBitExit(unit, flagCycles, kMvuExitEndNoJump);
    EmitMovRegMem(EAX, mvuMem(&unit.branchValue, 4));
    EmitMovMemReg(mvuMem(&vuRegisterFiles[unit.index].VI[VuReg::Tpc], 4), EAX);
    if (OnVu1Thread(unit))
      EmitCallRegArgs32(HostFunction(mVUPostVu1TBit));
    EmitJumpToPointer(kCondAlways, unit.exit);
    SetForwardJumpTarget(clear, 4);
  }
  if (!info.upper.eBit)
  {
    mVUEmitIndirectJump(unit, flagCycles, false);
    return;
  }
  mVUEmitProgramExit(unit, flagCycles, kMvuExitEndNoJump);
  EmitMovRegMem(EAX, mvuMem(&unit.branchValue, 4));
  EmitMovMemReg(mvuMem(&vuRegisterFiles[unit.index].VI[VuReg::Tpc], 4), EAX);
  if (OnVu1Thread(unit))
    EmitCallRegArgs32(HostFunction(mVUPostVu1End));
  EmitJumpToPointer(kCondAlways, unit.exit);
}
