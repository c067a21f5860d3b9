#include "vemux/IOP/IopMachine.h"

#include "vemux/EE/EeDeviceLinks.h"
#include "vemux/IOP/IopCounters.h"
#include "vemux/IOP/IopCpuProvider.h"
#include "vemux/IOP/IopDmaIrq.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwPages.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopPs1Devices.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/IOP/Pgif.h"
#include "vemux/State/SaveState.h"
#include "vemux/State/SaveStateFreezes.h"

#include "common/Error.h"

namespace {

// The EE's windows onto the IOP bus, its hardware block and the devices on it: the EE reaches the
// same registers the IOP reaches at its own addresses.
class EeSideIopBus final : public EeDeviceLinks
{
public:
  uint8_t IopRead8(uint32_t address) override { return iopReadMem8(address); }
  uint16_t IopRead16(uint32_t address) override { return iopReadMem16(address); }
  uint32_t IopRead32(uint32_t address) override { return iopReadMem32(address); }
  void IopWrite8(uint32_t address, uint8_t value) override { iopWriteMem8(address, value); }
  void IopWrite16(uint32_t address, uint16_t value) override { iopWriteMem16(address, value); }
  void IopWrite32(uint32_t address, uint32_t value) override { iopWriteMem32(address, value); }
  uint8_t* IopHardwareMemory() override { return iopHwRegs; }
  uint32_t IopHardwarePageRead(uint32_t page, uint32_t address, uint32_t width) override
  {
    return iopHwPageRead(page, address, width);
  }
  void IopHardwarePageWrite(uint32_t page, uint32_t address, uint32_t width, uint32_t value) override
  {
    iopHwPageWrite(page, address, width, value);
  }
  uint16_t Spu2Read(uint32_t address) override { return Iop::Links().Spu2Read(address); }
  void Spu2Write(uint32_t address, uint16_t value) override { Iop::Links().Spu2Write(address, value); }
  uint8_t CdvdRead(uint8_t key) override { return Iop::Links().CdvdRead(kCdvdRegisters | key); }
  void CdvdWrite(uint8_t key, uint8_t value) override { Iop::Links().CdvdWrite(kCdvdRegisters | key, value); }
  uint32_t Dev9Read(uint32_t address, uint32_t width) override { return Iop::Links().Dev9Read(address, width); }
  void Dev9Write(uint32_t address, uint32_t width, uint32_t value) override
  {
    Iop::Links().Dev9Write(address, width, value);
  }
  void ResetIopMemory() override { iopResetMemory(); }

private:
  // The drive's register page as the IOP addresses it; the EE names a register by its low byte.
  static constexpr uint32_t kCdvdRegisters = 0x1F402000;
};

IopEeSideLinks s_ee_side_iop;
EeSideIopBus s_ee_side_bus;
IopPs1DeviceLinks s_ps1_devices;

bool FreezeSifRegisterArea(SaveStateBase& state)
{
  state.TransferBytes(iopMemBase + kIopSifAreaOffset, kIopSifAreaSize);
  return !state.HasError();
}

} // namespace

IopEeSideLinks::IopEeSideLinks()
  : EeIopLinks({&iopRunRequested, &iopCpuRegs.cycle, &iopCpuRegs.nextEventCycle, &iopClockRate})
{
}

int32_t IopEeSideLinks::ExecuteBlock(int32_t credit)
{
  return activeIopCpu->ExecuteBlock(credit);
}

void IopEeSideLinks::RunEventTest()
{
  iopRunEventTest();
}

void IopEeSideLinks::SetCycle(uint64_t cycle)
{
  iopCpuRegs.cycle = cycle;
}

void IopEeSideLinks::SetClockRate(uint32_t hz)
{
  iopClockRate = hz;
}

int32_t IopEeSideLinks::SliceRemaining()
{
  return iopCpuRegs.eeCycleBudget;
}

void IopEeSideLinks::EndSlice()
{
  iopCpuRegs.breakCycles += iopCpuRegs.eeCycleBudget;
  iopCpuRegs.eeCycleBudget = 0;
}

void IopEeSideLinks::ResetCpu()
{
  iopResetCpu();
}

void IopEeSideLinks::RaiseIrq(uint32_t line)
{
  iopRaiseIrq(line);
}

uint32_t IopEeSideLinks::HwRegister(uint32_t address)
{
  return iopHwRead32(address & 0xFFFF);
}

void IopEeSideLinks::SetHwRegister(uint32_t address, uint32_t value)
{
  iopHwWrite32(address & 0xFFFF, value);
}

void IopEeSideLinks::CountersOnVBlankStart()
{
  iopCountersOnVBlankStart();
}

void IopEeSideLinks::CountersOnVBlankEnd()
{
  iopCountersOnVBlankEnd();
}

void IopEeSideLinks::CountersOnHBlankStart()
{
  iopCountersOnHBlankStart();
}

void IopEeSideLinks::CountersOnHBlankEnd()
{
  iopCountersOnHBlankEnd();
}

uint32_t IopEeSideLinks::PgifRead32(uint32_t address)
{
  return pgifEeRead32(address);
}

void IopEeSideLinks::PgifWrite32(uint32_t address, uint32_t value)
{
  pgifEeWrite32(address, value);
}

u128 IopEeSideLinks::PgifRead128(uint32_t address)
{
  return pgifEeRead128(address);
}

void IopEeSideLinks::PgifWrite128(uint32_t address, const u128& value)
{
  pgifEeWrite128(address, value);
}

uint8_t* IopEeSideLinks::Ram()
{
  return iopMemBase;
}

void IopEeSideLinks::RaiseDmaIcrIrq(uint32_t channel)
{
  iopRaiseDmaIcrIrq(channel);
}

void IopEeSideLinks::RaiseDmaIcr2Irq(uint32_t index)
{
  iopRaiseDmaIcr2Irq(index);
}

void IopEeSideLinks::ScheduleEvent(int32_t id, int32_t delay)
{
  iopScheduleEvent(static_cast<IopEventId>(id), delay);
}

void IopEeSideLinks::ClearTranslatedCode(uint32_t address, uint32_t words)
{
  activeIopCpu->Clear(address, words);
}

bool iopInstall(Error* error)
{
  if (!iopReserveMemory(error))
    return false;
  if (fwOpen() != 0)
  {
    Error::ReportText(error, "FW: Error allocating Memory");
    return false;
  }
  Ee::SetIopLinks(&s_ee_side_iop);
  Ee::SetDeviceLinks(&s_ee_side_bus);
  Iop::SetLinks(&s_ps1_devices);
  SaveStateFreezeLinks& freezes = SaveStateFreezes();
  freezes.iopCpuRegisters = iopFreezeCpuRegisters;
  freezes.sifRegisterArea = FreezeSifRegisterArea;
  freezes.iopTimerCycles = iopFreezeCounterNextEvent;
  freezes.iopCounters = iopFreezeCounters;
  return true;
}

void iopUninstall()
{
  Ee::SetIopLinks(nullptr);
  Ee::SetDeviceLinks(nullptr);
  fwClose();
}
