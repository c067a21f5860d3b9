#include "vemux/x86/microVU/VuXgkick.h"

#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/VU/VuLowerFields.h"
#include "vemux/x86/microVU/MicroVuCallbacks.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"

using namespace x86Emitter;

namespace {

bool Streamed()
{
  return g_emulator_config.Gamefixes.XGKick;
}

MemOperand Vu1Field(uint32_t& field)
{
  return mvuMem(&field, 4);
}

} // namespace

void mVUEmitKickTiming(MicroVuUnit& unit, uint32_t cycles, bool flush)
{
  if (unit.index != 1 || !Streamed() || cycles == 0)
    return;
  VuRegisters& regs = vu1Regs;
  mVUFlushCallerSaved(*unit.regCache, false);
  EmitTestMemImm(Vu1Field(regs.xgkickEnabled), 1);
  ForwardJump idle;
  BeginForwardJump(&idle, 4, kCondZ);
  EmitAluMemImm(kAdd, Vu1Field(regs.xgkickCycleCount), static_cast<int32_t>(cycles - 1));
  EmitAluMemImm(kCmp, Vu1Field(regs.xgkickCycleCount), 2);
  ForwardJump little;
  BeginForwardJump(&little, 1, kCondB);
  EmitCallImmAndReg(HostFunction(mVUXgkickStep), flush ? 1u : 0u);
  SetForwardJumpTarget(little, 1);
  EmitAluMemImm(kAdd, Vu1Field(regs.xgkickCycleCount), 1);
  SetForwardJumpTarget(idle, 4);
}

void mVUEmitKickTransfer(MicroVuUnit& unit)
{
  mVUFlushCallerSaved(*unit.regCache, false);
  EmitCallMemArg(HostFunction(mVUXgkickTransfer), mvuMem(&unit.viKick, 4));
}

void mVU_XGKICK(MicroVuUnit& unit, int pass)
{
  const int is = mVUField(VuLowerFields::Is(unit.code));
  MvuInstrInfo& info = mVUInfo(unit);
  if (pass == kMvuAnalyze)
  {
    if (unit.index == 0)
    {
      info.lower.isNop = true;
      return;
    }
    info.lower.isKick = true;
    unit.compile.block.pState.kickCycles = 0;
    info.lower.kickCycles = 0;
    mVUAnalyzeViRead(unit, 0, is);
    if (!Streamed())
    {
      // A new kick waits for the previous one to fall due; this one falls due a cycle later.
      mVURaiseStall(unit, unit.compile.block.pState.kickLatency);
      unit.compile.scratch.kickLat = 1;
    }
    return;
  }
  if (pass != kMvuEmit)
    return;
  // A transfer still in flight is completed first.
  mVUEmitKickTiming(unit, 99, true);
  info.lower.kickCycles = 0;
  if (info.kickHere)
  {
    mVUEmitKickTransfer(unit);
    info.kickHere = false;
  }
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand address = cache.acquireGpr(is, -1, false, false);
  if (!Streamed())
  {
    EmitMovMemReg(mvuMem(&unit.viKick, 4), address);
    cache.releaseGpr(address);
    return;
  }
  VuRegisters& regs = vu1Regs;
  EmitMovMemImm(Vu1Field(regs.xgkickEnabled), 1);
  EmitMovMemImm(Vu1Field(regs.xgkickEndPacket), 0);
  EmitMovMemImm(Vu1Field(regs.xgkickSizeRemaining), 0);
  EmitMovMemImm(Vu1Field(regs.xgkickCycleCount), 0);
  // The start cycle: VU1's counter plus the cycles this run has used so far.
  EmitMovRegMem(ECX, mvuMem(&unit.totalCycles, 4));
  EmitAluRegMem(kSub, ECX, mvuMem(&unit.cyclesLeft, 4));
  EmitAluRegMem(kAdd, ECX, mvuMem(&regs.cycle, 4));
  EmitMovMemReg(mvuMem(&regs.xgkickLastCycle, 4), ECX);
  EmitMovMemImm(mvuMem(reinterpret_cast<uint8_t*>(&regs.xgkickLastCycle) + 4, 4), 0);
  EmitMovRegReg(EAX, address);
  EmitAluRegImm(kAnd, EAX, 0x3FF);
  EmitShiftRegImm(kShl, EAX, 4);
  EmitMovMemReg(Vu1Field(regs.xgkickAddress), EAX);
  EmitMovRegImm(ECX, 0x4000, false);
  EmitAluRegReg(kSub, ECX, EAX);
  EmitMovMemReg(Vu1Field(regs.xgkickBytesToEnd), ECX);
  cache.releaseGpr(address);
}
