// Where SaveStateBase::FreezeBios and SaveStateBase::FreezeInternals reach the state of the
// subsystems built above the save-state stream. Each subsystem installs its own slots when it is
// set up; a slot nobody installed answers "nothing to save": it transfers nothing and returns the
// negated error flag, so the chain still ends at the first failure.
#pragma once

#include <cstdint>
#include <string>

class Error;
class SaveStateBase;
class StateWrapper;

using SaveStateFreeze = bool (*)(SaveStateBase& state);
using SaveStateFreezeWithError = bool (*)(SaveStateBase& state, Error* error);
using StateWrapperFreeze = bool (*)(StateWrapper& sw);
using StateWrapperPortFreeze = bool (*)(StateWrapper& sw, uint32_t port);

// The slots' defaults: nothing to save, no BIOS.
bool NothingToSave(SaveStateBase& state);
bool NothingToSaveWithError(SaveStateBase& state, Error* error);
bool NothingToWrap(StateWrapper& sw);
bool NothingToWrapForPort(StateWrapper& sw, uint32_t port);
uint32_t NoBiosChecksum();
std::string NoBiosDescription();

struct SaveStateFreezeLinks
{
  // The loaded BIOS image: its checksum and its description (both empty without a BIOS).
  uint32_t (*biosChecksum)() = NoBiosChecksum;
  std::string (*biosDescription)() = NoBiosDescription;

  // The VM manager's block without a tag: the running program's checksum, path and
  // entry-reached flag.
  SaveStateFreeze runningElf = NothingToSave;

  // Section "cpuRegs", in this order.
  SaveStateFreeze eeCpuRegisters = NothingToSave;
  SaveStateFreeze iopCpuRegisters = NothingToSave;
  // The FPU registers, the TLB, the cacheable-TLB table and the two OSD-parameter flags.
  SaveStateFreeze eeFpuTlbAndOsdFlags = NothingToSave;

  // Section "Cycles", in this order.
  SaveStateFreeze eeIopCycles = NothingToSave;
  SaveStateFreeze eeTimerCycles = NothingToSave;
  SaveStateFreeze iopTimerCycles = NothingToSave;

  // Section "EE-Subsystems", in this order.
  SaveStateFreeze eeTimers = NothingToSave;
  SaveStateFreezeWithError memorySize = NothingToSaveWithError;
  SaveStateFreeze gsRegisters = NothingToSave;
  SaveStateFreeze vuState = NothingToSave;
  SaveStateFreeze microVuState = NothingToSave;
  SaveStateFreeze vif0State = NothingToSave;
  SaveStateFreeze vif1State = NothingToSave;
  SaveStateFreeze sifState = NothingToSave;
  SaveStateFreeze ipuState = NothingToSave;
  SaveStateFreeze ipuDmaState = NothingToSave;
  SaveStateFreeze gifUnitState = NothingToSave;
  SaveStateFreeze gifDmaState = NothingToSave;
  SaveStateFreeze scratchpadDmaState = NothingToSave;
  SaveStateFreeze vuThreadState = NothingToSave;

  // Section "IOP-Subsystems", in this order; the serial ports go through one StateWrapper block.
  SaveStateFreeze sifRegisterArea = NothingToSave;
  SaveStateFreeze iopCounters = NothingToSave;
  StateWrapperFreeze sio0 = NothingToWrap;
  StateWrapperFreeze sio2 = NothingToWrap;
  StateWrapperPortFreeze multitap = NothingToWrapForPort;
  SaveStateFreeze cdromState = NothingToSave;
  SaveStateFreeze cdvdState = NothingToSave;
  SaveStateFreeze deci2State = NothingToSave;
  SaveStateFreeze inputRecordingState = NothingToSave;
  SaveStateFreeze hostHandles = NothingToSave;
};

// The process-wide slots. Machine set-up only, never while a state is saved or loaded.
SaveStateFreezeLinks& SaveStateFreezes();
// Every slot back to "nothing to save".
void ResetSaveStateFreezes();
