#include "vemux/x86/microVU/MicroVuProviders.h"

#include "common/Error.h"
#include "common/Logger.h"
#include "vemux/State/SaveStateFreezes.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuThread.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuProgramCache.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"

#include <atomic>

recMicroVU0 vu0Recompiler;
recMicroVU1 vu1Recompiler;

namespace {

// False (with the reason logged once) when the code area could not be reserved.
bool UnitReady()
{
  static bool logged = false;
  Error error;
  if (mVUSetUpUnits(&error))
    return true;
  if (!logged)
    LogError("microVU: %s", error.description.c_str());
  logged = true;
  return false;
}

} // namespace

template <int Unit>
RecMicroVU<Unit>::~RecMicroVU()
{
  MicroVuUnit& unit = mvuUnit(Unit);
  if (unit.programLists[0])
    mVUFreeAllPrograms(unit);
}

template <int Unit>
const char* RecMicroVU<Unit>::ShortLabel() const
{
  return Unit == 0 ? "mVU0" : "mVU1";
}

template <int Unit>
const char* RecMicroVU<Unit>::LongLabel() const
{
  return Unit == 0 ? "microVU0 Recompiler" : "microVU1 Recompiler";
}

template <int Unit>
void RecMicroVU<Unit>::ShutdownUnit()
{
  if (Unit == 1 && mtvuThread.IsOpen())
    mtvuThread.WaitUntilIdle();
  mVUFreeAllPrograms(mvuUnit(Unit));
}

template <int Unit>
void RecMicroVU<Unit>::ResetUnit()
{
  if (Unit == 1)
  {
    mtvuThread.WaitUntilIdle();
    mtvuThread.ApplyPendingEvents();
  }
  if (UnitReady())
    mVUResetUnit(mvuUnit(Unit));
}

template <int Unit>
void RecMicroVU<Unit>::SetStartAddress(uint32_t address)
{
  vuRegisterFiles[Unit].startPC = address;
}

template <int Unit>
void RecMicroVU<Unit>::ExecuteCycles(uint32_t cycles)
{
  MicroVuUnit& unit = mvuUnit(Unit);
  // Never reset, or shut down since: the stubs and program lists come back first.
  if (!unit.entry || !unit.programLists[0])
  {
    if (!UnitReady())
      return;
    mVUResetUnit(unit);
  }
  mVUExecuteCycles(unit, cycles);
}

template <int Unit>
void RecMicroVU<Unit>::ClearPrograms(uint32_t, uint32_t)
{
  if (mvuUnit(Unit).programLists[0])
    mVUClearPrograms(mvuUnit(Unit));
}

template <int Unit>
void RecMicroVU<Unit>::ResumeXgkick()
{
  MicroVuUnit& unit = mvuUnit(Unit);
  // Nothing suspends a run at an XGKICK yet: the resume entry runs only once a run left a place
  // to continue.
  if (Unit == 1 && (vpuStat() & VpuStat::Vu1Running) && unit.resumeXg && unit.entryXg)
    reinterpret_cast<void(VEMUX_JIT_CALL*)()>(unit.entryXg)();
}

template class RecMicroVU<0>;
template class RecMicroVU<1>;

void mVUInstallFreeze()
{
  SaveStateFreezes().microVuState = mVUFreezeSavedStates;
}

namespace {

std::atomic<bool> s_available{false};

} // namespace

bool mVUProvidersAvailable()
{
  return s_available.load(std::memory_order_relaxed);
}

void mVUSetProvidersAvailable(bool available)
{
  s_available.store(available, std::memory_order_relaxed);
}

void mVUSelectProviders(bool useVu0, bool useVu1)
{
  const bool available = mVUProvidersAvailable();
  if (useVu0 && !available)
    LogWarning("The VU0 recompiler is not available; the interpreter runs instead.");
  if (useVu1 && !available)
    LogWarning("The VU1 recompiler is not available; the interpreter runs instead.");
  activeVu0Cpu = useVu0 && available ? static_cast<BaseVUmicroCPU*>(&vu0Recompiler) : &vu0Interpreter;
  BaseVUmicroCPU* const vu1 = useVu1 && available ? static_cast<BaseVUmicroCPU*>(&vu1Recompiler) : &vu1Interpreter;
  mtvuThread.WaitUntilIdle();
  activeVu1Cpu = vu1;
  activeVu0Cpu->ResetUnit();
  activeVu1Cpu->ResetUnit();
}
