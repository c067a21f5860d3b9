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

struct SaveStateFreezeLinks
{
  // The loaded BIOS image: its checksum and its description (both empty without a BIOS).
  uint32_t (*biosChecksum)();
  std::string (*biosDescription)();

  // The VM manager's block without a tag: the running program's checksum, path and
  // entry-reached flag.
  SaveStateFreeze runningElf;

  // Section "cpuRegs", in this order.
  SaveStateFreeze eeCpuRegisters;
  SaveStateFreeze iopCpuRegisters;
  // The FPU registers, the TLB, the cacheable-TLB table and the two OSD-parameter flags.
  SaveStateFreeze eeFpuTlbAndOsdFlags;

  // Section "Cycles", in this order.
  SaveStateFreeze eeIopCycles;
  SaveStateFreeze eeTimerCycles;
  SaveStateFreeze iopTimerCycles;

  // Section "EE-Subsystems", in this order.
  SaveStateFreeze eeTimers;
  SaveStateFreezeWithError memorySize;
  SaveStateFreeze gsRegisters;
  SaveStateFreeze vuState;
  SaveStateFreeze microVuState;
  SaveStateFreeze vif0State;
  SaveStateFreeze vif1State;
  SaveStateFreeze sifState;
  SaveStateFreeze ipuState;
  SaveStateFreeze ipuDmaState;
  SaveStateFreeze gifUnitState;
  SaveStateFreeze gifDmaState;
  SaveStateFreeze scratchpadDmaState;
  SaveStateFreeze vuThreadState;

  // Section "IOP-Subsystems", in this order; the serial ports go through one StateWrapper block.
  SaveStateFreeze sifRegisterArea;
  SaveStateFreeze iopCounters;
  StateWrapperFreeze sio0;
  StateWrapperFreeze sio2;
  StateWrapperPortFreeze multitap;
  SaveStateFreeze cdromState;
  SaveStateFreeze cdvdState;
  SaveStateFreeze deci2State;
  SaveStateFreeze inputRecordingState;
  SaveStateFreeze hostHandles;
};

// The process-wide slots. Machine set-up only, never while a state is saved or loaded.
SaveStateFreezeLinks& SaveStateFreezes();
// Every slot back to "nothing to save".
void ResetSaveStateFreezes();
