// The EE's and the VIFs' links into the VU units, installed as the machine is set up.
#include "vemux/VU/VuUnits.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/VIF/VifCommands.h"
#include "vemux/VIF/VifLinks.h"
#include "vemux/VIF/VifUnits.h"
#include "vemux/VU/VuCop2.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/VU/VuProgramControl.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuThread.h"

namespace {

class VuUnitLinks final : public VifUnitLinks
{
public:
  // Then a VIF fed through its FIFO port takes up a command that waited for its VU or the GIF.
  void RunVuUnits() override
  {
    activeVu0Cpu->RunBlock(false);
    activeVu1Cpu->RunBlock(false);
    vifResumeFifo(0);
    vifResumeFifo(1);
  }
  void ExecuteCop2() override { cop2Table[(eeCpuRegs.code >> 21) & 31](); }
  void LoadQuadwordCop2() override { cop2LQC2(); }
  void StoreQuadwordCop2() override { cop2SQC2(); }
  void ResetVuRegisterFiles() override { vuResetRegisterFiles(); }
  // Micro memory changed: the active provider forgets what it translated from those bytes.
  void DiscardVuMicroCode(uint32_t unit, uint32_t offset, uint32_t size) override
  {
    (unit == 0 ? activeVu0Cpu : activeVu1Cpu)->ClearPrograms(offset, size);
  }
  void WaitVu1ThreadIdle() override { mtvuThread.WaitUntilIdle(); }
  void QueueVu1MicroWrite(uint32_t offset, const void* data, uint32_t size) override
  {
    mtvuThread.QueueMicroMemoryWrite(offset, data, size);
  }
  void QueueVu1DataWrite(uint32_t offset, const void* data, uint32_t size) override
  {
    mtvuThread.QueueDataMemoryWrite(offset, data, size);
  }
  uint32_t VpuStat() override { return vpuStat(); }
  bool Vu1ThreadInUse() override { return vuThreadInUse(); }
  void FinishVu0Program() override { vu0FinishMicroProgram(); }
  void RunVu1Cycles(uint32_t cycles) override { activeVu1Cpu->ExecuteCycles(cycles); }
  uint64_t Vu1Cycle() override { return vu1Regs.cycle; }
  void CatchUpVu(uint32_t unit) override { (unit == 0 ? activeVu0Cpu : activeVu1Cpu)->RunBlock(false); }
};

// What the VIFs reach of the units: the run state, the program starts and VU1's thread.
class VuVifLinks final : public VifVuLinks
{
public:
  uint32_t VpuStat() override { return vpuStat(); }
  void StartMicroProgram(uint32_t unit, int32_t start) override
  {
    if (unit == 0)
      vu0ExecMicro(start);
    else
      vu1StartMicroProgram(start);
  }
  bool Vu1ThreadInUse() override { return vuThreadInUse(); }
  void QueueVif1Unpack(const VifUnitState& state, const VifRegisters& regs, const uint8_t* data,
                       uint32_t readable) override
  {
    mtvuThread.QueueVifUnpack(state, regs, data, readable);
  }
  const VifUnitState& Vif1ThreadState() override
  {
    mtvuThread.WaitUntilIdle();
    return mtvuThread.vifState;
  }
  void QueueVif1RowWrite(const uint32_t* row) override { mtvuThread.QueueRowWrite(row); }
  void QueueVif1ColumnWrite(const uint32_t* col) override { mtvuThread.QueueColumnWrite(col); }
  // With the VUSync game fix the unit only runs while it trails by at least its usual lead.
  void CatchUpVu(uint32_t unit) override
  {
    VuRegisters& regs = vuRegisterFiles[unit];
    BaseVUmicroCPU& cpu = unit == 0 ? *activeVu0Cpu : *activeVu1Cpu;
    const uint32_t running = unit == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running;
    while ((vpuStat() & running) && eeCpuRegs.cycle > regs.cycle &&
           (!g_emulator_config.Gamefixes.VUSync || eeCpuRegs.cycle - regs.cycle >= regs.eeCycleLead))
    {
      const uint64_t before = regs.cycle;
      cpu.RunBlock(false);
      if (regs.cycle == before)
        break;
    }
  }
  void ApplyVu1ThreadEvents() override { mtvuThread.ApplyPendingEvents(); }
};

} // namespace

void vuInstallUnits()
{
  static VuUnitLinks links;
  static VuVifLinks vif_links;
  vifInstallUnits(&links);
  Vif::SetVuLinks(&vif_links);
  eeEventHandlers[kEeEventVu1ThreadBusy] = vu1ThreadBusyEvent;
  vuInstallThreadFreeze();
}
