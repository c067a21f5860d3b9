#include "vemux/IOP/IopInterpreter.h"

#include "vemux/IOP/IopConsole.h"
#include "vemux/IOP/IopCpuProvider.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopInterpreterFields.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

#include "vemux/EE/EeMemory.h"

#include "common/Logger.h"

#include <cstring>

namespace {

constexpr uint32_t kEeCyclesPerIopCycle = 8;
// The EE clock over the PS1 clock.
constexpr uint32_t kPs1EeCycles = 1280;
constexpr uint32_t kPs1IopCycles = 147;

// The BIOS's module loader checks for an injected module here.
constexpr uint32_t kInjectionPc = 0x1630;
constexpr uint32_t kInjectedModuleRom = 0xBFFC0000;

void Nothing() {}

void Step()
{
  if (iopCpuRegs.pc == kInjectionPc && std::strlen(Iop::Links().InjectedModulePath()) >= 4 &&
      iopReadMem32(0x20018) == 0x1F)
    iopWriteMem32(0x20094, kInjectedModuleRom);
  iopCpuRegs.code = iopReadMem32(iopCpuRegs.pc);
  iopCpuRegs.pc += 4;
  iopCpuRegs.cycle++;
  iopInterpMainTable[iopCpuRegs.code >> 26]();
}

void ChargeBlock(uint64_t start_cycle, bool ps1_mode)
{
  const uint32_t cycles = static_cast<uint32_t>(iopCpuRegs.cycle - start_cycle);
  if (!ps1_mode)
  {
    iopCpuRegs.eeCycleBudget -= static_cast<int32_t>(cycles * kEeCyclesPerIopCycle);
    return;
  }
  const uint32_t scaled = cycles * kPs1EeCycles + iopCpuRegs.ps1CycleRemainder;
  iopCpuRegs.ps1CycleRemainder = scaled % kPs1IopCycles;
  iopCpuRegs.eeCycleBudget -= static_cast<int32_t>(scaled / kPs1IopCycles);
}

} // namespace

bool iopInDelaySlot = false;
bool iopBlockEnd = false;
uint32_t iopBranchTarget = 0;

const IopCpuProvider IopInterpreterProvider = {Nothing, Nothing, iopInterpExecuteBlock,
                                               [](uint32_t, uint32_t) {}, Nothing};
const IopCpuProvider* activeIopCpu = &IopInterpreterProvider;

int32_t iopInterpExecuteBlock(int32_t eeCycles)
{
  iopCpuRegs.breakCycles = 0;
  iopCpuRegs.eeCycleBudget = eeCycles;
  if (eeCycles <= 0)
    return eeCycles;
  do
  {
    const uint64_t start_cycle = iopCpuRegs.cycle;
    const bool ps1_mode = iopPs1Mode();
    if (ps1_mode)
    {
      const uint32_t physical = iopCpuRegs.pc & 0x1FFFFFFF;
      if (physical == 0xA0 || physical == 0xB0 || physical == 0xC0)
        iopBiosConsoleCapture();
    }
    iopBlockEnd = false;
    while (!iopBlockEnd)
      Step();
    ChargeBlock(start_cycle, ps1_mode);
  } while (iopCpuRegs.eeCycleBudget > 0);
  return iopCpuRegs.breakCycles + iopCpuRegs.eeCycleBudget;
}

VEMUX_JIT_CALL void iopInterpDoBranch(uint32_t target)
{
  if (target == 0xBFC4A000)
  {
    iopCpuRegs.gpr[4] = iopRamSize >> 20;
  }
  else if (target == 0x890)
  {
    LogVerboseColoured(7, "R3000 Debugger: Branch to 0x890 (SYSMEM). Clearing modules.");
    Iop::Links().ClearIrxModules();
  }
  else if (target == 0)
  {
    LogVerboseWarning("[R3000 Interpreter] Warning: Branch to 0x0!");
  }
  iopInDelaySlot = true;
  iopBlockEnd = true;
  iopBranchTarget = target;
  Step();
  iopInDelaySlot = false;
  iopCpuRegs.pc = iopBranchTarget;
  iopRunEventTest();
}

VEMUX_JIT_CALL void iopInterpUnknownOp()
{
  LogWarning("psx: Unimplemented op %x", iopCpuRegs.code);
}
