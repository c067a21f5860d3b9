#include "vemux/VU/VuProgramControl.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeInterpreter.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/VIF/VifState.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuThread.h"

#include "common/Logger.h"

namespace {

bool Vu0Running()
{
  return (vpuStat() & VpuStat::Vu0Running) != 0;
}

// The EE interpreter's counted cycles reach eeCpuRegs.cycle before a unit reads it.
void CommitEeCycles()
{
  if (!eeRecompilerInUse())
    intCommitBlockCycles();
}

// Gives a running unit its budget; a program that has not ended by then is stopped, so that a
// guest loop cannot hold the EE thread. VU0 hands back control at every M-bit pair, hence the
// repeated slices, each pass bounded as well.
void RunWithBudget(BaseVUmicroCPU& cpu, uint32_t running, const char* message)
{
  const VuRegisters& regs = vuRegisterFiles[cpu.unitIndex];
  const uint64_t begin = regs.cycle;
  for (uint32_t pass = 0; (vpuStat() & running) && pass < kVuForceStopCycles; ++pass)
  {
    const uint64_t spent = regs.cycle - begin;
    if (spent >= kVuForceStopCycles)
      break;
    cpu.ExecuteCycles(static_cast<uint32_t>(kVuForceStopCycles - spent));
  }
  if (vpuStat() & running)
  {
    LogVerboseWarning("%s", message);
    vpuStat() &= ~running;
  }
}

void RunVu0ToEnd()
{
  RunWithBudget(*activeVu0Cpu, VpuStat::Vu0Running, "Force Stopping VU0, ran for too long");
}

// Both waits: the EE counter moves on by VU0's cycles beyond where the EE stood, VU1 catches up,
// and a VU0 still running pulls the next event test in.
void ChargeEeAfterWait(uint64_t ee_at_start)
{
  eeCpuRegs.cycle += vu0Regs.cycle - ee_at_start;
  activeVu1Cpu->RunBlock(false);
  if (Vu0Running())
    eeShortenNextEvent(4);
}

int32_t Behind(const VuRegisters& regs)
{
  return static_cast<int32_t>(static_cast<uint32_t>(eeCpuRegs.cycle) - static_cast<uint32_t>(regs.cycle));
}

// Instruction index `start` (masked to the unit's memory) becomes TPC; -1 starts at TPC.
void SetStart(BaseVUmicroCPU& cpu, int32_t start)
{
  uint32_t& tpc = vuControl(vuRegisterFiles[cpu.unitIndex], VuReg::Tpc);
  if (start != -1)
    tpc = static_cast<uint32_t>(start) & kVuLimits[cpu.unitIndex].startIndexMask;
  cpu.SetStartAddress(tpc * 8);
}

} // namespace

void BaseVUmicroCPU::RunBlock(bool start)
{
  // VU1 on its own thread runs there; the EE only takes in what it posted.
  if (unitIndex == 1 && vuThreadInUse())
  {
    mtvuThread.ApplyPendingEvents();
    return;
  }
  if (!(vpuStat() & (unitIndex == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running)))
    return;
  if (start)
  {
    ExecuteCycles(16);
    return;
  }
  const int32_t behind = Behind(vuRegisterFiles[unitIndex]);
  if (behind > 0)
    ExecuteCycles(static_cast<uint32_t>(behind > 16 ? behind : 16));
}

void vu0ExecMicro(int32_t start)
{
  if (Vu0Running())
  {
    LogVerboseWarning("vu0ExecMicro > Stalling for previous microprogram to finish");
    vu0RunToEnd();
  }
  VuRegisters& regs = vu0Regs;
  const uint32_t clip = vuControl(regs, VuReg::Clip);
  const uint32_t mac = vuControl(regs, VuReg::Mac);
  const uint32_t status = vuControl(regs, VuReg::Status);
  regs.clipFlag = clip;
  regs.macFlag = mac;
  regs.statusFlag = status;
  const uint32_t micro_status = ((status >> 3) & 0x18) | ((status >> 11) & 0x1800) | ((status >> 14) & 0x30000);
  for (int i = 0; i < 4; ++i)
  {
    regs.microClipFlags[i] = clip;
    regs.microMacFlags[i] = mac;
    regs.microStatusFlags[i] = micro_status;
  }
  vpuStat() = (vpuStat() & ~0xFFu) | VpuStat::Vu0Running;
  regs.cycle = eeCpuRegs.cycle;
  SetStart(*activeVu0Cpu, start);
  activeVu0Cpu->RunBlock(true);
}

void vu0FinishMicroProgram()
{
  if (!Vu0Running())
    return;
  CommitEeCycles();
  const uint64_t ee_at_start = eeCpuRegs.cycle;
  RunVu0ToEnd();
  ChargeEeAfterWait(ee_at_start);
}

void vu0RunToEnd()
{
  if (!Vu0Running())
    return;
  CommitEeCycles();
  RunVu0ToEnd();
}

void vu0SyncToEe(bool exact)
{
  if (!Vu0Running())
    return;
  const int64_t behind = static_cast<int64_t>(eeCpuRegs.cycle - vu0Regs.cycle);
  if (behind > 0)
    activeVu0Cpu->ExecuteCycles(static_cast<uint32_t>(exact || behind > 16 ? behind : 16));
}

void cop2Interlock()
{
  if (!Vu0Running())
    return;
  VuRegisters& regs = vu0Regs;
  if ((regs.execFlags & kExecMBit) && eeCpuRegs.cycle <= regs.cycle)
  {
    eeCpuRegs.cycle = regs.cycle;
    return;
  }
  CommitEeCycles();
  const uint64_t ee_at_start = eeCpuRegs.cycle;
  while (Vu0Running() && !(regs.execFlags & kExecMBit) && Behind(regs) > 0)
    activeVu0Cpu->ExecuteCycles(0x7FFFFFFF);
  ChargeEeAfterWait(ee_at_start);
}

void vu1StartMicroProgram(int32_t start)
{
  if (vuThreadInUse())
  {
    vpuStat() &= ~0xFF00u;
    mtvuThread.QueueExecute(start, vifRegisters(1).top.value, vifRegisters(1).itop.value,
                            vuControl(vu0Regs, VuReg::Fbrst));
    return;
  }
  RunWithBudget(*activeVu1Cpu, VpuStat::Vu1Running, "Force Stopping VU1, ran for too long");
  VuRegisters& regs = vu1Regs;
  regs.cycle = eeCpuRegs.cycle;
  vpuStat() = (vpuStat() & ~0xFF00u) | VpuStat::Vu1Running;
  SetStart(*activeVu1Cpu, start);
  if (g_emulator_config.Speedhacks.vu1Instant)
    activeVu1Cpu->ExecuteCycles(kVuForceStopCycles);
  else
    activeVu1Cpu->RunBlock(true);
}

void vu1FinishMicroProgram(bool chargeEe)
{
  if (vuThreadInUse())
  {
    if (g_emulator_config.Speedhacks.vu1Instant || chargeEe)
      mtvuThread.WaitUntilIdle();
    mtvuThread.ApplyPendingEvents();
    return;
  }
  const uint64_t start = vu1Regs.cycle;
  RunWithBudget(*activeVu1Cpu, VpuStat::Vu1Running, "Force Stopping VU1, ran for too long");
  if (chargeEe)
    eeCpuRegs.cycle += vu1Regs.cycle - start;
}

void vu1ThreadBusyEvent()
{
  vpuStat() &= ~0xFF00u;
}

void vu0ForceReset()
{
  vpuStat() &= ~0xFFu;
  vuControl(vu0Regs, VuReg::Fbrst) &= ~0xFFu;
  vifRegisters(0).stat.value &= ~VifStat::Vew;
}

void vu1ForceReset()
{
  vpuStat() &= ~0xFF00u;
  vuControl(vu0Regs, VuReg::Fbrst) &= ~0xFF00u;
  vifRegisters(1).stat.value &= ~VifStat::Vew;
}
