// Channel 0: VIF0 fed from memory in normal or chain mode.
#include "vemux/VIF/VifDma.h"

#include "vemux/EE/EeScheduler.h"
#include "vemux/VIF/VifDmaSteps.h"
#include "vemux/VIF/VifUnit.h"

#include "common/Logger.h"

namespace {

constexpr uint32_t kUnit = 0;

void Finish()
{
  VifDma::SetFifoCount(kUnit);
  VifDma::EndChannel(kUnit, kEeEventVif0Dma);
  VifDma::SetFifoCount(kUnit, 0);
}

} // namespace

void vif0DmaStart()
{
  const EeDmaChannelRegs& channel = VifUnit::Channel(kUnit);
  vifDmaCycles[kUnit] = 0;
  eeSetEventDmaStall(kEeEventVif0Dma, false);
  VifDma::Start(kUnit, (channel.CHCR & VifDma::kChcrModMask) == VifDma::kChcrModChain, 1);
  VifDma::SetFifoCount(kUnit);
  if (!(vifRegisters(kUnit).stat.value & VifStat::StopBits))
    eeScheduleEvent(kEeEventVif0Dma, 4);
}

void vif0DmaEvent()
{
  VifUnitState& s = vif0State;
  EeDmaChannelRegs& channel = VifUnit::Channel(kUnit);
  vifDmaCycles[kUnit] = 0;
  VifDma::SetFifoCount(kUnit);
  if (!(channel.CHCR & VifUnit::kChcrStr))
    LogInfo("vif0 running when CHCR == %x", channel.CHCR);
  if (s.waitForVu)
  {
    eeScheduleEvent(kEeEventVif0WaitVu, 16);
    eeSetEventDmaStall(kEeEventVif0Dma, true);
    return;
  }
  if (vifRegisters(kUnit).stat.value & VifStat::Vgw)
    LogVerboseWarning("VIF0 waiting for path");
  if (VifDma::RaiseStalledInterrupt(kUnit, kEeEventVif0Dma, true, true))
    return;
  s.stallEnabled = 0;
  VifDma::UpdateVps(kUnit);

  if (s.inProgress & kVifInProgressTagData)
  {
    if (channel.QWC == 0)
      s.inProgress &= ~kVifInProgressTagData;
    else
      VifDma::TransferBlock(kUnit, true);
  }
  else if (s.done)
  {
    Finish();
    return;
  }
  else if (!VifDma::ReadChainTag(kUnit, "vif0 Tag"))
  {
    return;
  }
  VifDma::SetFifoCount(kUnit);
  eeScheduleEvent(kEeEventVif0Dma, vifDmaCycles[kUnit]);
}
