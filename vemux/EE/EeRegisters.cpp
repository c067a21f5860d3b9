#include "vemux/EE/EeRegisters.h"

#include "vemux/VM/VMManagerLinks.h"
#include "vemux/EE/EeCop0.h"
#include "vemux/EE/EeDeci2.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeLinks.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeTimers.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/State/SaveState.h"
#include "vemux/State/SaveStateFreezes.h"

#include <cstring>

alignas(16) EeCpuRegisters eeCpuRegs;
alignas(16) EeFpuRegisters eeFpuRegs;
EeTlbEntry eeTlb[kEeTlbEntries];

int32_t eeIopCycleCredit = 0;
uint64_t eeIopSyncCycle = 0;
bool osdConfigParamSettled = false;
bool osdConfigParam2Settled = false;
bool osdConfigFromNvmRead = false;
uint32_t eeloadMainAddress = 0;
uint32_t eeloadExecAddress = 0;
uint32_t osdsysArgAddress = 0;

void eeResetCpu()
{
  std::memset(&eeCpuRegs, 0, sizeof(eeCpuRegs));
  std::memset(&eeFpuRegs, 0, sizeof(eeFpuRegs));
  std::memset(eeTlb, 0, sizeof(eeTlb));
  // The table's entries keep their bytes; only the count says they are gone.
  eeCacheableTlb.count = 0;

  eeCpuRegs.pc = 0xBFC00000;
  // Coprocessors 0-2 usable, bootstrap vectors, error level, interrupts off.
  eeCpuRegs.cop0[Cop0::Status] = 0x70400004;
  eeCpuRegs.cop0[Cop0::PRId] = 0x2E20;
  eeCpuRegs.cop0[Cop0::Config] = 0x440;
  eeFpuRegs.fcr[0] = 0x2E30;
  eeFpuRegs.fcr[31] = 0x01000001;
  eeCpuRegs.nextEventAt = 4;

  eeIopCycleCredit = 0;
  eeIopSyncCycle = 0;

  EeLinks& links = Ee::Links();
  links.ResetIop();
  deci2Reset();

  // During a fast boot the BIOS menu that settles the OSD parameters does not run, so the system
  // answers those calls itself.
  osdConfigParamSettled = !VMManager::Internal::Links().InFastBootPhase();
  osdConfigParam2Settled = !VMManager::Internal::Links().InFastBootPhase();
  osdConfigFromNvmRead = false;
  eeloadMainAddress = 0;
  eeloadExecAddress = 0;
  osdsysArgAddress = 0;

  links.ForgetBreakpointSkip();
}

bool eeFreezeCpuRegisters(SaveStateBase& state)
{
  state.Transfer(eeCpuRegs);
  return !state.HasError();
}

bool eeFreezeFpuTlbAndOsdFlags(SaveStateBase& state)
{
  // A load replaces the TLB: the pages of the old entries go, those of the loaded ones are mapped
  // (the cacheable rows come with the state).
  const bool remap = state.IsLoading() && vtlbVirtualMap;
  if (remap)
  {
    for (const EeTlbEntry& entry : eeTlb)
      eeTlbUnmapEntry(entry);
  }
  state.Transfer(eeFpuRegs);
  state.Transfer(eeTlb);
  state.Transfer(eeCacheableTlb);
  state.Transfer(osdConfigParamSettled);
  state.Transfer(osdConfigParam2Settled);
  if (remap && !state.HasError())
  {
    for (const EeTlbEntry& entry : eeTlb)
      eeTlbMapEntry(entry);
  }
  return !state.HasError();
}

bool eeFreezeIopCycles(SaveStateBase& state)
{
  state.Transfer(eeIopCycleCredit);
  state.Transfer(eeIopSyncCycle);
  return !state.HasError();
}

void eeInstallFreezes()
{
  SaveStateFreezeLinks& freezes = SaveStateFreezes();
  freezes.eeCpuRegisters = eeFreezeCpuRegisters;
  freezes.eeFpuTlbAndOsdFlags = eeFreezeFpuTlbAndOsdFlags;
  freezes.eeIopCycles = eeFreezeIopCycles;
  freezes.eeTimerCycles = eeFreezeTimerCycles;
  freezes.eeTimers = eeFreezeTimers;
  freezes.gsRegisters = eeFreezeGsRegisters;
  freezes.memorySize = eeFreezeMemorySize;
  freezes.deci2State = eeFreezeDeci2State;
}
