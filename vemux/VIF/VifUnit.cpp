#include "vemux/VIF/VifUnit.h"

#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/VIF/VifCommands.h"
#include "vemux/VIF/VifLinks.h"

namespace {

constexpr uint32_t kMfdShift = 2;
constexpr uint32_t kMfdVif1 = 2;
// VPU-STAT: running, and running or stopped by a T bit, per unit.
constexpr uint32_t kVuRunning[2] = {1u << 0, 1u << 8};
constexpr uint32_t kVuBusy[2] = {(1u << 0) | (1u << 2), (1u << 8) | (1u << 10)};
constexpr uint32_t kIntcLine[2] = {4, 5};
constexpr uint32_t kMarkCommand = 0x07;

} // namespace

int32_t VifUnit::ChannelEvent(uint32_t unit)
{
  if (unit == 0)
    return kEeEventVif0Dma;
  const uint32_t mfd = (eeHwRegister32(EeReg::DmacCtrl) >> kMfdShift) & 3;
  return mfd == kMfdVif1 ? kEeEventVif1Mfifo : kEeEventVif1Dma;
}

void VifUnit::MarkEventStalled(uint32_t unit)
{
  eeSetEventDmaStall(ChannelEvent(unit), true);
}

bool VifUnit::VuRunning(uint32_t unit)
{
  return (Vif::VuLinks().VpuStat() & kVuRunning[unit]) != 0;
}

bool VifUnit::VuBusy(uint32_t unit)
{
  return (Vif::VuLinks().VpuStat() & kVuBusy[unit]) != 0;
}

bool VifUnit::Paths12Done()
{
  return gifUnit.paths[0].IsDone() && gifUnit.paths[1].IsDone();
}

bool VifUnit::Vu1ThreadInUse()
{
  return Vif::VuLinks().Vu1ThreadInUse();
}

void VifUnit::SyncWithVu(uint32_t unit)
{
  vifRunQueuedProgram(unit);
  if (unit == 0)
    vif0CheckVuBusy();
  else
    vif1CheckVuBusy();
  vifRunQueuedProgram(unit);
}

void VifUnit::HandBackPath2(bool clearVgw)
{
  uint32_t& gif_stat = *gifUnit.gifStat;
  if (((gif_stat & kGifStatApath) >> kGifStatApathShift) != 2 || !gifUnit.paths[1].IsDone())
    return;
  gif_stat &= ~(kGifStatApath | kGifStatOph);
  if (clearVgw)
    vifRegisters(1).stat.value &= ~VifStat::Vgw;
  if (!gifUnit.paths[0].IsDone() || !gifUnit.paths[2].IsDone())
    gifUnit.RunPaths(false);
}

void VifUnit::RaiseInterrupt(uint32_t unit, bool er1Masks)
{
  VifRegisters& r = vifRegisters(unit);
  if (!er1Masks || !(r.stat.value & VifStat::Er1))
    r.stat.value |= VifStat::Int;
  if (((r.code.value >> 24) & 0x7F) != kMarkCommand)
    r.stat.value |= VifStat::Vis;
  eeRaiseIntcIrq(kIntcLine[unit]);
  vifStates[unit].irqPending--;
}
