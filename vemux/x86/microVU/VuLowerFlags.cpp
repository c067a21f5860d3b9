#include "vemux/x86/microVU/VuLowerFlags.h"

#include "common/Logger.h"
#include "common/emitter/Emitter.h"
#include "vemux/VU/VuLowerFields.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"

using namespace x86Emitter;
using namespace VuLowerFields;

namespace {

enum FlagBit : int
{
  kStatusBit = 1,
  kMacBit = 2,
  kClipBit = 4,
};

// A VI write with latency 1; nothing for VI0.
void RecordViWrite(MicroVuUnit& unit, int r)
{
  if (r != 0)
    mVUAnalyzeViWrite(unit, r, 1);
}

// A reader in the block's first pairs relies on the instances the block was entered with.
void CheckEntryState(MicroVuUnit& unit, int bit)
{
  const MvuCompileState& compile = unit.compile;
  if (compile.count > 3 || !compile.storedBlock || (compile.storedBlock->block.pState.exactMatch & bit))
    return;
  const char flag = bit == kStatusBit ? 's' : bit == kMacBit ? 'm' : 'c';
  LogVerboseColoured(2, "microVU%d: pState's %cFlag Info was expected to be set [%04x]", static_cast<int>(unit.index),
                     flag, mVUPairPc(unit));
}

// Marks the status writers (and, for a MAC reader, MAC writers) far enough back for the reader to
// see: from the fourth pair back, or nearer when stalls in between make up the cycles.
void FlagWriterScan(MicroVuUnit& unit, bool mac)
{
  int j = 0, marked = 0;
  for (uint32_t back = 1; back <= unit.compile.count; back++)
  {
    const int stall = mVUInfo(unit, 1 - static_cast<int>(back)).stallCycles;
    MvuInstrInfo& reached = mVUInfo(unit, -static_cast<int>(back));
    if (marked >= 4 && reached.upper.vfWrite.reg != 0)
      break;
    j += stall;
    if (reached.sFlag.update && j >= 3)
    {
      reached.sFlag.updateNonSticky = true;
      if (mac)
        reached.mFlag.update = true;
      marked++;
    }
    j += 1;
  }
}

void MarkExact(MicroVuUnit& unit, int bit)
{
  unit.compile.block.pState.exactMatch |= static_cast<uint8_t>(bit);
}

MemOperand ClipInstance(MicroVuUnit& unit, int n)
{
  return mvuMem(n > 3 ? &vuRegisterFiles[unit.index].VI[VuReg::Clip].lane[0] : &unit.clipFlag[n], 4);
}

// An imm12 status value in the working status word, each flag as its whole group.
uint32_t WorkingStatus(uint32_t imm)
{
  uint32_t word = ((imm & 0x3C) << 14) | ((imm & 0xF00) << 14);
  if (imm & 0x01)
    word |= 0xF00;
  if (imm & 0x02)
    word |= 0xF000;
  if (imm & 0x40)
    word |= 0x00F;
  if (imm & 0x80)
    word |= 0x0F0;
  return word;
}

enum class Test
{
  Equal,
  And,
  Or,
};

// Pass 0 runs `analyze`, the flag pass marks the flag read as one the block must match exactly;
// true in the code-generation pass.
template <typename Analyze>
bool ReaderPass(MicroVuUnit& unit, int pass, int bit, Analyze analyze)
{
  if (pass == kMvuAnalyze)
    analyze();
  else if (pass == kMvuFlagPass)
    MarkExact(unit, bit);
  return pass == kMvuEmit;
}

// The clip readers write VI1 (FCGET VI[It]) and run before the upper instruction.
void AnalyzeClipReader(MicroVuUnit& unit, int it)
{
  MvuInstrInfo& info = mVUInfo(unit);
  info.lowerFirst = true;
  info.lower.readsFlags = true;
  CheckEntryState(unit, kClipBit);
  RecordViWrite(unit, it);
}

void ClipTestHandler(MicroVuUnit& unit, int pass, Test test)
{
  if (!ReaderPass(unit, pass, kClipBit, [&] { AnalyzeClipReader(unit, 1); }))
    return;
  const MvuInstrInfo& info = mVUInfo(unit);
  const int32_t imm = static_cast<int32_t>(Imm24(unit.code));
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand r = cache.acquireGpr(-1, 1, info.lower.saveViForBranch, false);
  EmitMovRegMem(r, ClipInstance(unit, info.cFlag.readInst));
  switch (test)
  {
    case Test::Equal:
      EmitAluRegImm(kXor, r, imm);
      EmitAluRegImm(kSub, r, 1);
      EmitShiftRegImm(kShr, r, 31);
      break;
    case Test::And:
      EmitAluRegImm(kAnd, r, imm);
      EmitAluRegImm(kAdd, r, 0xFFFFFF);
      EmitShiftRegImm(kShr, r, 24);
      break;
    case Test::Or:
      EmitAluRegImm(kOr, r, imm);
      EmitAluRegImm(kAdd, r, 1);
      EmitShiftRegImm(kShr, r, 24);
      break;
  }
  cache.releaseGpr(r);
}

// The analysis of the status and MAC readers that write VI[It].
void AnalyzeFlagReader(MicroVuUnit& unit, bool mac)
{
  MvuInstrInfo& info = mVUInfo(unit);
  const int it = static_cast<int>(It(unit.code));
  info.lower.readsFlags = true;
  if (mac)
    mVUAnalyzeViRead(unit, 0, static_cast<int>(Is(unit.code)));
  if (it == 0)
  {
    info.lower.isNop = true;
    return;
  }
  RecordViWrite(unit, it);
  info.lowerFirst = true;
  FlagWriterScan(unit, mac);
  CheckEntryState(unit, mac ? kMacBit : kStatusBit);
}

void LogStatusTests(const char* name, uint32_t imm)
{
  if (imm & 0xC30)
    LogVerboseColoured(2, "%s: Checking I/D/IS/DS Flags", name);
  if (imm & 0x30C)
    LogVerboseColoured(2, "%s: Checking U/O/US/OS Flags", name);
}

void StatusTestHandler(MicroVuUnit& unit, int pass, Test test)
{
  if (!ReaderPass(unit, pass, kStatusBit, [&] { AnalyzeFlagReader(unit, false); }))
    return;
  const MvuInstrInfo& info = mVUInfo(unit);
  const uint32_t imm = Imm12(unit.code);
  const RegOperand status = kMvuStatusRegs[info.sFlag.readInst & 3];
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand r = cache.acquireGpr(-1, static_cast<int>(It(unit.code)), info.lower.saveViForBranch, false);
  if (test == Test::Equal)
  {
    LogStatusTests("mVU_FSEQ", imm);
    EmitMovRegReg(r, status);
    for (const int32_t mask : {0xF00, 0xF000, 0x00F, 0x0F0})
    {
      ForwardJump clear;
      EmitTestRegImm(r, mask);
      BeginForwardJump(&clear, 1, kCondZ);
      EmitAluRegImm(kOr, r, mask);
      SetForwardJumpTarget(clear, 1);
    }
    EmitAluRegImm(kXor, r, static_cast<int32_t>(WorkingStatus(imm)));
    EmitAluRegImm(kSub, r, 1);
    EmitShiftRegImm(kShr, r, 31);
    cache.releaseGpr(r);
    return;
  }
  if (test == Test::And)
    LogStatusTests("mVU_FSAND", imm);
  EmitAluRegReg(kXor, r, r);
  EmitMovRegReg(EAX, status);
  const struct
  {
    int32_t mask;
    int32_t bit;
  } kGroups[] = {{0xF00, 0x1}, {0xF000, 0x2}, {0x00F, 0x40}, {0x0F0, 0x80}};
  for (const auto& group : kGroups)
  {
    ForwardJump clear;
    EmitTestRegImm(EAX, group.mask);
    BeginForwardJump(&clear, 1, kCondZ);
    EmitAluRegImm(kOr, r, group.bit);
    SetForwardJumpTarget(clear, 1);
  }
  EmitAluRegImm(kAnd, EAX, static_cast<int32_t>(0xFFFF0000));
  EmitShiftRegImm(kShr, EAX, 14);
  EmitAluRegReg(kOr, r, EAX);
  EmitAluRegImm(test == Test::And ? kAnd : kOr, r, static_cast<int32_t>(imm));
  cache.releaseGpr(r);
}

void MacTestHandler(MicroVuUnit& unit, int pass, Test test)
{
  if (!ReaderPass(unit, pass, kMacBit, [&] { AnalyzeFlagReader(unit, true); }))
    return;
  const MvuInstrInfo& info = mVUInfo(unit);
  EmitMovExtend16Mem(kZeroExtend, EAX, mvuMem(&unit.macFlag[info.mFlag.readInst & 3], 2));
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand r = cache.acquireGpr(static_cast<int>(Is(unit.code)), static_cast<int>(It(unit.code)),
                                        info.lower.saveViForBranch, false);
  switch (test)
  {
    case Test::Equal:
      // Bits 16-31 of a cached VI register are not kept clear.
      EmitMovExtend16(kZeroExtend, r, ViewAs(r, 2));
      EmitAluRegReg(kXor, r, EAX);
      EmitAluRegImm(kSub, r, 1);
      EmitShiftRegImm(kShr, r, 31);
      break;
    case Test::And: EmitAluRegReg(kAnd, r, EAX); break;
    case Test::Or: EmitAluRegReg(kOr, r, EAX); break;
  }
  cache.releaseGpr(r);
}

} // namespace

void mVU_FCEQ(MicroVuUnit& unit, int pass)
{
  ClipTestHandler(unit, pass, Test::Equal);
}

void mVU_FCAND(MicroVuUnit& unit, int pass)
{
  ClipTestHandler(unit, pass, Test::And);
}

void mVU_FCOR(MicroVuUnit& unit, int pass)
{
  ClipTestHandler(unit, pass, Test::Or);
}

void mVU_FCSET(MicroVuUnit& unit, int pass)
{
  if (pass == kMvuAnalyze)
  {
    mVUInfo(unit).cFlag.update = true;
    return;
  }
  if (pass != kMvuEmit)
    return;
  EmitMovRegImm(EAX, static_cast<int32_t>(Imm24(unit.code)), false);
  EmitMovMemReg(ClipInstance(unit, mVUInfo(unit).cFlag.writeInst), EAX);
}

void mVU_FCGET(MicroVuUnit& unit, int pass)
{
  if (!ReaderPass(unit, pass, kClipBit, [&] { AnalyzeClipReader(unit, static_cast<int>(It(unit.code))); }))
    return;
  const MvuInstrInfo& info = mVUInfo(unit);
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand r = cache.acquireGpr(-1, static_cast<int>(It(unit.code)), info.lower.saveViForBranch, false);
  EmitMovRegMem(r, ClipInstance(unit, info.cFlag.readInst));
  EmitAluRegImm(kAnd, r, 0xFFF);
  cache.releaseGpr(r);
}

void mVU_FSEQ(MicroVuUnit& unit, int pass)
{
  StatusTestHandler(unit, pass, Test::Equal);
}

void mVU_FSAND(MicroVuUnit& unit, int pass)
{
  StatusTestHandler(unit, pass, Test::And);
}

void mVU_FSOR(MicroVuUnit& unit, int pass)
{
  StatusTestHandler(unit, pass, Test::Or);
}

// The sticky bits of the write instance become those of imm12; the rest is the newest instance's.
void mVU_FSSET(MicroVuUnit& unit, int pass)
{
  if (pass == kMvuAnalyze)
  {
    MvuInstrInfo& info = mVUInfo(unit);
    info.lower.isFsset = true;
    info.lower.readsFlags = true;
    return;
  }
  if (pass != kMvuEmit)
    return;
  const MvuInstrInfo& info = mVUInfo(unit);
  const RegOperand status = kMvuStatusRegs[info.sFlag.writeInst & 3];
  if (!info.sFlag.update)
    EmitMovRegReg(status, kMvuStatusRegs[info.sFlag.lastWriteInst & 3]);
  EmitAluRegImm(kAnd, status, 0xFFF00);
  const uint32_t sticky = WorkingStatus(Imm12(unit.code)) & 0x3C000FF;
  if (sticky)
    EmitAluRegImm(kOr, status, static_cast<int32_t>(sticky));
}

void mVU_FMEQ(MicroVuUnit& unit, int pass)
{
  MacTestHandler(unit, pass, Test::Equal);
}

void mVU_FMAND(MicroVuUnit& unit, int pass)
{
  MacTestHandler(unit, pass, Test::And);
}

void mVU_FMOR(MicroVuUnit& unit, int pass)
{
  MacTestHandler(unit, pass, Test::Or);
}
