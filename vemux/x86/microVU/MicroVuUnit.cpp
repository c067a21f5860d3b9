// The two units: set-up, reset, a run, its accounting and the marking of programs for re-checking.
#include "common/Error.h"
#include "common/Logger.h"
#include "common/RecompilerCodeArea.h"
#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuThread.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuProgramCache.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"

#include <algorithm>
#include <cstring>
#include <mutex>

MicroVuUnit mvuUnit0;
MicroVuUnit mvuUnit1;

namespace {

// Longest run the reset gives a VU1 that still runs on its thread.
constexpr uint32_t kVu1FlushCycles = 3000000;
// Executed cycles beyond this do not add to the EE's cycle skip.
constexpr uint32_t kCycleSkipLimit = 3000;

// Keeps the thread's emitter position and puts it back: the stubs are written in between other
// recompilers' work.
class ScopedEmitterPosition
{
public:
  ScopedEmitterPosition() : m_pointer(x86Emitter::GetCodePointer()), m_base(x86Emitter::GetCodeBase()) {}
  ~ScopedEmitterPosition()
  {
    x86Emitter::SetCodePointer(m_pointer);
    x86Emitter::SetCodeBase(m_base);
  }
  ScopedEmitterPosition(const ScopedEmitterPosition&) = delete;
  ScopedEmitterPosition& operator=(const ScopedEmitterPosition&) = delete;

private:
  uint8_t* m_pointer;
  uint8_t* m_base;
};

struct SetUpResult
{
  bool done = false;
  std::string failure;
};

void SetUpUnit(MicroVuUnit& unit, uint32_t index, uint8_t* area, size_t size)
{
  unit.index = index;
  unit.cop2Mode = 0;
  unit.microMemSize = index == 0 ? 0x1000 : 0x4000;
  unit.progSize = unit.microMemSize / 4;
  unit.progWordMask = unit.progSize - 1;
  unit.codeArea = area;
  unit.codeLimit = area + size - RecompilerCodeArea::kGuardSize;
  unit.codeEnd = unit.codeLimit - kMvuCodeMargin;
  unit.codeStart = unit.codeNext = area;
  unit.regCache = new MvuRegisterCache(static_cast<int>(index));
  for (uint32_t i = 0; i < unit.progSize / 2; i++)
    unit.programLists[i] = new MvuProgramList();
}

// The reset's flush of a VU1 still running on its thread. The thread finishes what it was given
// and its posted events are applied first, so that VU1 never runs on two threads at once.
void FlushVu1OnThread()
{
  if (!mVUVu1ThreadInUse())
    return;
  LogVerboseWarning("mVU Reset");
  mtvuThread.WaitUntilIdle();
  mtvuThread.ApplyPendingEvents();
  if (vpuStat() & VpuStat::Vu1Running)
    activeVu1Cpu->ExecuteCycles(kVu1FlushCycles);
  vpuStat() &= ~VpuStat::Vu1Running;
}

uint32_t AfterRun(MicroVuUnit& unit)
{
  // codeNext already follows every block the run compiled.
  if (unit.codeNext < unit.codeStart || unit.codeNext >= unit.codeEnd)
  {
    LogInfoColoured(unit.index == 0 ? 5 : 6, "microVU%d: Program cache limit reached.", unit.index);
    // The stopped run continues from its saved state after the reset.
    mVUResetUnit(unit, true);
  }
  const uint32_t executed = unit.totalCycles - static_cast<uint32_t>(std::max(unit.cyclesLeft, 0));
  unit.cyclesLeft = static_cast<int32_t>(executed);
  vuRegisterFiles[unit.index].cycle += executed;
  if (unit.index == 1 && mVUVu1ThreadInUse())
    return executed;
  const uint32_t skip = std::min(executed, kCycleSkipLimit) * g_emulator_config.Speedhacks.EECycleSkip;
  if (skip)
  {
    eeCpuRegs.cycle += skip;
    vu0Regs.cycle += skip;
  }
  return skip;
}

// The register caches go at process exit.
struct RegisterCacheTeardown
{
  ~RegisterCacheTeardown() { mVUDeleteRegisterCaches(); }
} s_register_cache_teardown;

} // namespace

void mVUDeleteRegisterCaches()
{
  for (MicroVuUnit* unit : {&mvuUnit0, &mvuUnit1})
  {
    delete unit->regCache;
    unit->regCache = nullptr;
  }
}

bool mVUSetUpUnits(Error* error)
{
  static std::once_flag once;
  static SetUpResult result;
  std::call_once(once, [] {
    Error reason;
    uint8_t* const base = RecompilerCodeArea::Base(&reason);
    if (!base)
    {
      result.failure = reason.description;
      return;
    }
    SetUpUnit(mvuUnit0, 0, base + RecompilerCodeArea::kMicroVu0Offset, RecompilerCodeArea::kMicroVu0Size);
    SetUpUnit(mvuUnit1, 1, base + RecompilerCodeArea::kMicroVu1Offset, RecompilerCodeArea::kMicroVu1Size);
    result.done = true;
  });
  if (!result.done)
    Error::ReportText(error, result.failure);
  return result.done;
}

void mVUResetUnit(MicroVuUnit& unit, bool codeAreaFull)
{
  // A reset at the end of a run happens inside the exit stub: the stubs stay as they are (writing
  // them again could move the code the exit returns into), and VU1 is not flushed from inside its
  // own run.
  if (!codeAreaFull)
  {
    FlushVu1OnThread();
    ScopedEmitterPosition position;
    mVUSetEmitterBase(unit);
    x86Emitter::SetCodePointer(unit.codeArea);
    mVUEmitStubs(unit);
    unit.codeStart = x86Emitter::GetCodePointer();
    unit.savedState = {};
  }
  vuRegisterFiles[unit.index].nextBlockCycles = 0;
  unit.current = nullptr;
  unit.programCount = 0;
  unit.sameState = -1;
  unit.cleared = 1;
  unit.codeNext = unit.codeStart;
  mVUEmptyProgramLists(unit);
}

void mVUClearPrograms(MicroVuUnit& unit)
{
  if (unit.cleared)
    return;
  unit.cleared = 1;
  unit.savedState = {};
  for (uint32_t i = 0; i < unit.progSize / 2; i++)
    unit.quick[i] = {};
}

void mVUExecuteCycles(MicroVuUnit& unit, uint32_t cycles)
{
  VuRegisters& regs = vuRegisterFiles[unit.index];
  const bool on_thread = unit.index == 1 && mVUVu1ThreadInUse();
  if (unit.index == 0)
  {
    regs.execFlags &= ~kExecMBit;
    if (!(vpuStat() & VpuStat::Vu0Running))
      return;
  }
  else if (!on_thread && !(vpuStat() & VpuStat::Vu1Running))
  {
    return;
  }
  uint32_t& tpc = regs.VI[VuReg::Tpc].lane[0];
  tpc <<= 3;
  reinterpret_cast<MvuEntry>(unit.entry)(tpc, cycles);
  tpc >>= 3;
  if ((regs.execFlags & kExecIntcRequest) && !on_thread)
  {
    regs.execFlags &= ~kExecIntcRequest;
    eeRaiseIntcIrq(kVuLimits[unit.index].stopIntcLine);
  }
}

uint32_t VEMUX_JIT_CALL mVUAfterRun0()
{
  return AfterRun(mvuUnit0);
}

uint32_t VEMUX_JIT_CALL mVUAfterRun1()
{
  return AfterRun(mvuUnit1);
}
