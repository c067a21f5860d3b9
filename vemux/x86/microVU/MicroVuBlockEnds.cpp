// How compiled blocks leave: the program exits that write the VU state back, and the re-arranging
// of flag instances and Q/P before control passes to another block.
#include "vemux/x86/microVU/MicroVuCompile.h"

#include "common/Logger.h"
#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuThread.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuAnalysis.h"
#include "vemux/x86/microVU/MicroVuBranchEnds.h"
#include "vemux/x86/microVU/MicroVuCallbacks.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"
#include "vemux/x86/microVU/VuXgkick.h"

#include <array>
#include <cstring>

using namespace x86Emitter;

namespace {

// The instance written last: the largest entry, the earliest on ties.
int LatestInstance(const int32_t (&cycles)[4])
{
  int best = 0;
  for (int j = 1; j < 4; j++)
  {
    if (cycles[j] > cycles[best])
      best = j;
  }
  return best;
}

int EntryInstance(const MvuPipelineState& entry, int bit, int shift)
{
  return (entry.exactMatch & bit) ? 3 : (((entry.flagInfo >> shift) & 3) - 1) & 3;
}

// EAX = the VU status register made from the internal instance in `instance`, ECX scratch.
void EmitStatusConversion(RegOperand instance)
{
  EmitAluRegReg(kXor, EAX, EAX);
  EmitMovRegReg(ECX, instance);
  const struct
  {
    int32_t mask;
    int32_t bit;
  } kBits[] = {{0xF00, 0x1}, {0xF000, 0x2}, {0xF, 0x40}, {0xF0, 0x80}};
  for (const auto& b : kBits)
  {
    ForwardJump skip;
    EmitTestRegImm(ECX, b.mask);
    BeginForwardJump(&skip, 1, kCondZ);
    EmitAluRegImm(kOr, EAX, b.bit);
    SetForwardJumpTarget(skip, 1);
  }
  EmitAluRegImm(kAnd, ECX, static_cast<int32_t>(0xFFFF0000));
  EmitShiftRegImm(kShr, ECX, 14);
  EmitAluRegReg(kOr, EAX, ECX);
}

// The instance of each of the next four cycles (index 0 when none is readable yet).
std::array<int, 4> InstanceOrder(const int32_t (&cycles)[4], int32_t now)
{
  std::array<int, 4> order{};
  for (int k = 0; k < 4; k++)
  {
    int best = -1;
    for (int j = 0; j < 4; j++)
    {
      if (cycles[j] <= now + k && (best < 0 || cycles[j] > cycles[best]))
        best = j;
    }
    order[k] = best < 0 ? 0 : best;
  }
  return order;
}

bool IsIdentity(const std::array<int, 4>& order)
{
  return order == std::array<int, 4>{0, 1, 2, 3};
}

// Lays the 16-byte instance array at `flags` out in `order`.
void EmitShuffleInstances(void* flags, const std::array<int, 4>& order)
{
  if (IsIdentity(order))
    return;
  EmitSimdLoad(kMovaps, XMM0, mvuMem(flags, 16));
  EmitShufps(XMM0, XMM0, XMM0, static_cast<uint8_t>(order[0] | order[1] << 2 | order[2] << 4 | order[3] << 6));
  EmitSimdStore(kMovaps, mvuMem(flags, 16), XMM0);
}

void EmitExit(MicroVuUnit& unit, const MvuFlagCycles& flagCycles, int mode, bool tBit);

} // namespace

void mVUEmitProgramExit(MicroVuUnit& unit, const MvuFlagCycles& flagCycles, int mode)
{
  EmitExit(unit, flagCycles, mode, false);
}

void mVUEmitTBitExit(MicroVuUnit& unit, const MvuFlagCycles& flagCycles, int mode)
{
  EmitExit(unit, flagCycles, mode, true);
}

ForwardJump mVUEmitTBitTest(MicroVuUnit& unit)
{
  const bool thread = unit.index == 1 && mVUVu1ThreadInUse();
  const uint32_t* const fbrst = thread ? &mtvuThread.fbrst : &vu0Regs.VI[VuReg::Fbrst].lane[0];
  EmitTestMemImm(mvuMem(fbrst, 4), unit.index == 0 ? 0x8 : 0x800);
  ForwardJump clear;
  BeginForwardJump(&clear, 4, kCondZ);
  if (!thread)
  {
    EmitAluMemImm(kOr, mvuMem(&vpuStat(), 4), unit.index == 0 ? 0x4 : 0x400);
    EmitAluMemImm(kOr, mvuMem(&vuRegisterFiles[unit.index].execFlags, 4), 4);
  }
  return clear;
}

void mVUEmitTBitStop(MicroVuUnit& unit, const MvuFlagCycles& flagCycles)
{
  const ForwardJump clear = mVUEmitTBitTest(unit);
  const uint32_t at = unit.compile.curPc;
  unit.compile.curPc = (at + 2) & unit.progWordMask;
  mVUEmitTBitExit(unit, flagCycles, kMvuExitEnd);
  unit.compile.curPc = at;
  SetForwardJumpTarget(clear, 4);
}

namespace {

void EmitExit(MicroVuUnit& unit, const MvuFlagCycles& flagCycles, int mode, bool tBit)
{
  MvuCompileState& compile = unit.compile;
  VuRegisters& regs = vuRegisterFiles[unit.index];
  const bool ending = mode == kMvuExitEnd || mode == kMvuExitEndNoJump;
  const bool thread = unit.index == 1 && mVUVu1ThreadInUse();
  int status, mac, clip;
  if (ending)
  {
    status = LatestInstance(flagCycles.statusCycle);
    mac = LatestInstance(flagCycles.macCycle);
    clip = LatestInstance(flagCycles.clipCycle);
  }
  else
  {
    const MvuPipelineState& entry = compile.storedBlock->block.pState;
    status = EntryInstance(entry, 1, 2);
    mac = EntryInstance(entry, 2, 4);
    clip = EntryInstance(entry, 4, 6);
  }
  // Kept and put back, so that compiling goes on after an exit that does not end the block (the
  // settling below runs on the record of the pair the exit names, which may be compiled next).
  const MvuPipelineState kept = compile.block.pState;
  const MvuInstrInfo keptInfo = mVUInfo(unit);
  const MvuCycleScratch keptScratch = compile.scratch;
  const uint32_t keptQ = unit.qInstance;
  const uint32_t keptP = unit.pInstance;
  if (ending && !tBit)
    mVUFlushAll(*unit.regCache, true);
  else
    mVUWriteBackAll(*unit.regCache);

  if (ending)
  {
    MvuInstrInfo& info = mVUInfo(unit);
    std::memset(&info, 0, sizeof(info));
    std::memset(&compile.scratch, 0, sizeof(compile.scratch));
    mVUAdvancePipeline(unit, 100);
    compile.cycles -= 100;
    compile.block.pState.kickCycles = 0;
    if (info.divFlagHere)
    {
      info.sFlag.update = true;
      info.sFlag.writeInst = static_cast<uint8_t>(status);
      EmitAluRegImm(kAnd, kMvuStatusRegs[status], static_cast<int32_t>(0xFFF3FFFF));
      EmitAluRegMem(kOr, kMvuStatusRegs[status], mvuMem(&unit.divFlag, 4));
    }
    if (info.kickHere && (!tBit || mVUPairPc(unit) >= info.kickPc))
    {
      mVUFlushCallerSaved(*unit.regCache, false);
      EmitCallMemArg(HostFunction(mVUXgkickTransfer), mvuMem(&unit.viKick, 4));
    }
    mVUEmitKickTiming(unit, 99, true);
    EmitCallRegArgs32(unit.index == 0 ? HostFunction(mVUResetSavedState0) : HostFunction(mVUResetSavedState1));
    if (unit.qInstance == 1)
      EmitSimdRegRegImm(kPshuf.d, XMM15, XMM15, 0xE1);
  }

  // At the program's end the pending values in memory are the last results staged (the divide and
  // EFU instructions store them there too), as the interpreter leaves them.
  EmitMovssStore(mvuMem(&regs.VI[VuReg::Q], 4), XMM15);
  if (!ending)
  {
    EmitSimdRegRegImm(kPshuf.d, XMM15, XMM15, 0xE1);
    EmitMovssStore(mvuMem(&regs.pendingQ, 4), XMM15);
    EmitSimdRegRegImm(kPshuf.d, XMM15, XMM15, 0xE1);
  }
  if (unit.index == 1 && ending)
  {
    if (unit.pInstance == 1)
      EmitSimdRegRegImm(kPshuf.d, XMM15, XMM15, 0xB4);
    EmitSimdRegRegImm(kPshuf.d, XMM15, XMM15, 0xC6);
    EmitMovssStore(mvuMem(&regs.VI[VuReg::P], 4), XMM15);
    EmitSimdRegRegImm(kPshuf.d, XMM15, XMM15, 0xC6);
  }
  else if (unit.index == 1)
  {
    EmitSimdRegRegImm(kPshuf.d, XMM15, XMM15, 0xC6);
    EmitMovssStore(mvuMem(&regs.VI[VuReg::P], 4), XMM15);
    EmitSimdRegRegImm(kPshuf.d, XMM15, XMM15, 0x87);
    EmitMovssStore(mvuMem(&regs.pendingP, 4), XMM15);
    EmitSimdRegRegImm(kPshuf.d, XMM15, XMM15, 0x27);
  }

  EmitStatusConversion(kMvuStatusRegs[status]);
  EmitMovMemReg(mvuMem(&regs.VI[VuReg::Status], 4), EAX);
  EmitMovExtend16Mem(kZeroExtend, EAX, mvuMem(&unit.macFlag[mac], 2));
  EmitMovMemReg(mvuMem(&regs.VI[VuReg::Mac], 4), EAX);
  EmitMovRegMem(EAX, mvuMem(&unit.clipFlag[clip], 4));
  EmitMovMemReg(mvuMem(&regs.VI[VuReg::Clip], 4), EAX);

  if (ending)
  {
    auto broadcast = [&](const void* value, void* array) {
      EmitMovdLoad(XMM0, mvuMem(value, 4));
      EmitShufps(XMM0, XMM0, XMM0, 0);
      EmitSimdStore(kMovaps, mvuMem(array, 16), XMM0);
    };
    broadcast(&regs.VI[VuReg::Clip], regs.microClipFlags);
    broadcast(&regs.VI[VuReg::Mac], regs.microMacFlags);
    EmitMovdToXmm(XMM0, kMvuStatusRegs[status]);
    EmitShufps(XMM0, XMM0, XMM0, 0);
    EmitSimdStore(kMovaps, mvuMem(regs.microStatusFlags, 16), XMM0);
  }
  else
  {
    EmitSimdLoad(kMovaps, XMM0, mvuMem(unit.macFlag, 16));
    EmitSimdStore(kMovaps, mvuMem(regs.microMacFlags, 16), XMM0);
    EmitSimdLoad(kMovaps, XMM0, mvuMem(unit.clipFlag, 16));
    EmitSimdStore(kMovaps, mvuMem(regs.microClipFlags, 16), XMM0);
    for (int i = 0; i < 4; i++)
      EmitMovMemReg(mvuMem(&regs.microStatusFlags[i], 4), kMvuStatusRegs[i]);
  }

  EmitMovMemImm(mvuMem(&regs.VI[VuReg::Tpc], 4), static_cast<int32_t>(mVUPairPc(unit)));
  if (mode != kMvuExitLeave && (g_emulator_config.Gamefixes.VUSync || g_emulator_config.Gamefixes.FullVU0Sync))
    EmitMovMemImm(mvuMem(&regs.nextBlockCycles, 8), 0);
  if (ending && !thread)
    EmitAluMemImm(kAnd, mvuMem(&vpuStat(), 4), unit.index == 0 ? static_cast<int32_t>(0xFFFFFFFE) : static_cast<int32_t>(0xFFFFFEFF));
  if (mode == kMvuExitLeave || mode == kMvuExitEnd)
  {
    if (thread)
      EmitCallRegArgs32(tBit ? HostFunction(mVUPostVu1TBit) : HostFunction(mVUPostVu1End));
    EmitJumpToPointer(kCondAlways, unit.exit);
  }
  compile.block.pState = kept;
  mVUInfo(unit) = keptInfo;
  compile.scratch = keptScratch;
  unit.qInstance = keptQ;
  unit.pInstance = keptP;
}

} // namespace

void mVUPrepareBranch(MicroVuUnit& unit, const MvuFlagCycles& flagCycles)
{
  mVUFlushAll(*unit.regCache, true);
  const uint8_t exact = unit.compile.block.pState.exactMatch;
  if (exact & 1)
  {
    // The register cache is empty here, so XMM0's save slot holds the instances while they move.
    const std::array<int, 4> order = InstanceOrder(flagCycles.statusCycle, flagCycles.cycles);
    if (!IsIdentity(order))
    {
      uint32_t* const scratch = reinterpret_cast<uint32_t*>(unit.xmmSave[0]);
      for (int i = 0; i < 4; i++)
        EmitMovMemReg(mvuMem(&scratch[i], 4), kMvuStatusRegs[i]);
      for (int k = 0; k < 4; k++)
        EmitMovRegMem(kMvuStatusRegs[k], mvuMem(&scratch[order[k]], 4));
    }
  }
  if (exact & 2)
    EmitShuffleInstances(unit.macFlag, InstanceOrder(flagCycles.macCycle, flagCycles.cycles));
  if (exact & 4)
    EmitShuffleInstances(unit.clipFlag, InstanceOrder(flagCycles.clipCycle, flagCycles.cycles));
  if (unit.pInstance == 1)
    EmitSimdRegRegImm(kPshuf.d, XMM15, XMM15, unit.qInstance == 1 ? 0xB1 : 0xB4);
  else if (unit.qInstance == 1)
    EmitSimdRegRegImm(kPshuf.d, XMM15, XMM15, 0xE1);
  unit.pInstance = unit.qInstance = 0;
}
