#include "vemux/VIF/VifUnit.h"

#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/GifUnit.h"
#include "vemux/VIF/VifCommands.h"
#include "vemux/VIF/VifLinks.h"

namespace {

constexpr uint32_t kMfdShift = 2;
constexpr uint32_t kMfdVif1 = 2;
// VPU-STAT: running, and running or stopped by a T bit, per unit.
constexpr uint32_t kVuRunning[2] = {1u << 0, 1u << 8};
constexpr uint32_t kVuBusy[2] = {(1u << 0) | (1u << 2), (1u << 8) | (1u << 10)};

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
