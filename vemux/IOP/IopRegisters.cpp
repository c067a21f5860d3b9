#include "vemux/IOP/IopRegisters.h"

#include "vemux/IOP/IopConsole.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/State/SaveState.h"

#include <cstring>

IopCpuRegisters iopCpuRegs;
uint32_t iopClockRate = kIopClockHz;
bool iopRunRequested = false;
bool iopEventTestActive = false;

void iopResetCpu()
{
  std::memset(&iopCpuRegs, 0, sizeof(iopCpuRegs));
  iopCpuRegs.pc = 0xBFC00000;
  iopCpuRegs.cop0[IopCop0::Status] = IopCop0::kStatusBev;
  iopCpuRegs.cop0[IopCop0::PRid] = 0x1F;
  iopCpuRegs.eeCycleBudget = -1;
  iopCpuRegs.nextEventCycle = 4;

  iopResetHardware();
  iopClockRate = kIopClockHz;
  Iop::Links().CloseHostHandles();
  iopBiosConsoleReset();
}

bool iopFreezeCpuRegisters(SaveStateBase& state)
{
  state.Transfer(iopCpuRegs);
  return !state.HasError();
}
