// EE events 17 and 18: a VIF that waits for its VU (FLUSHE, FLUSH, MSCAL on a running program)
// polls the unit, letting it catch up with the EE, and resumes its channel once the program ended.
#include "vemux/VIF/VifDma.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/VIF/VifDmaSteps.h"
#include "vemux/VIF/VifLinks.h"
#include "vemux/VIF/VifUnit.h"

namespace {

constexpr int32_t kPollCycles = 128;
constexpr int32_t kWaitEvent[2] = {kEeEventVif0WaitVu, kEeEventVif1WaitVu};

bool Pending(int32_t event)
{
  return eeCpuRegs.pendingEvents & (1u << event);
}

void WaitForVu(uint32_t unit)
{
  const bool thread = unit == 1 && VifUnit::Vu1ThreadInUse();
  if (!thread)
    Vif::VuLinks().CatchUpVu(unit);
  if (VifUnit::VuBusy(unit))
  {
    int32_t delay = kPollCycles;
    if (unit == 1)
    {
      Vif::VuLinks().ApplyVu1ThreadEvents();
      if (thread && !g_emulator_config.Speedhacks.vu1Instant && VifUnit::VuRunning(1))
        delay = eeEventCyclesLeft(kEeEventVu1ThreadBusy);
    }
    eeScheduleEvent(kWaitEvent[unit], delay);
    eeSetEventDmaStall(kWaitEvent[unit], true);
    return;
  }
  VifUnitState& s = vifStates[unit];
  uint32_t& stat = vifRegisters(unit).stat.value;
  stat &= ~VifStat::Vew;
  if (!s.waitForVu)
    return;
  s.waitForVu = 0;
  const bool channel_pending = unit == 0 ? Pending(kEeEventVif0Dma)
                                         : Pending(kEeEventVif1Dma) || Pending(kEeEventVif1Mfifo);
  if (channel_pending || (stat & VifStat::StopBits) || !VifUnit::ChannelRunning(unit))
    return;
  if (unit == 0)
    vif0DmaEvent();
  else if (VifDma::Mfd() == 2)
    vif1MfifoEvent();
  else
    vif1DmaEvent();
}

} // namespace

void vif0WaitVuEvent()
{
  WaitForVu(0);
}

void vif1WaitVuEvent()
{
  WaitForVu(1);
}
