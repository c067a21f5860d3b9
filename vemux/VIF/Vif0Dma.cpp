// Channel 0: VIF0 fed from memory in normal or chain mode.
#include "vemux/VIF/VifDma.h"

#include "vemux/EE/EeScheduler.h"
#include "vemux/VIF/VifDmaSteps.h"
#include "vemux/VIF/VifUnit.h"

#include "common/Logger.h"

namespace {

void FinishVif0()
{
  VifDma::SetFifoCount(kVif0Unit);
  VifDma::EndChannel(kVif0Unit, kEeEventVif0Dma);
  VifDma::SetFifoCount(kVif0Unit, 0);
}

} // namespace

void vif0DmaStart()
{
  const EeDmaChannelRegs& channel = VifUnit::Channel(kVif0Unit);
  vifDmaCycles[kVif0Unit] = 0;
  eeSetEventDmaStall(kEeEventVif0Dma, false);
  VifDma::Start(kVif0Unit, (channel.CHCR & kDmaChcrModMask) == kDmaChcrModChain, 1);
  VifDma::SetFifoCount(kVif0Unit);
  if (!(vifRegisters(kVif0Unit).stat.value & VifStat::StopBits))
    eeScheduleEvent(kEeEventVif0Dma, 4);
}

void vif0DmaEvent()
{
  VifUnitState& s = vif0State;
  EeDmaChannelRegs& channel = VifUnit::Channel(kVif0Unit);
  vifDmaCycles[kVif0Unit] = 0;
  VifDma::SetFifoCount(kVif0Unit);
  if (!(channel.CHCR & VifUnit::kChcrStr))
    LogInfo("vif0 running when CHCR == %x", channel.CHCR);
  if (s.waitForVu)
  {
    eeScheduleEvent(kEeEventVif0WaitVu, 16);
    eeSetEventDmaStall(kEeEventVif0Dma, true);
    return;
  }
  if (vifRegisters(kVif0Unit).stat.value & VifStat::Vgw)
    LogVerboseWarning("VIF0 waiting for path");
  if (VifDma::RaiseStalledInterrupt(kVif0Unit, kEeEventVif0Dma, true, true))
    return;
  s.stallEnabled = 0;
  VifDma::UpdateVps(kVif0Unit);

  if (s.inProgress & kVifInProgressTagData)
  {
    if (channel.QWC == 0)
      s.inProgress &= ~kVifInProgressTagData;
    else
      VifDma::TransferBlock(kVif0Unit, true);
  }
  else if (s.done)
  {
    FinishVif0();
    return;
  }
  else if (!VifDma::ReadChainTag(kVif0Unit, "vif0 Tag"))
  {
    return;
  }
  VifDma::SetFifoCount(kVif0Unit);
  eeScheduleEvent(kEeEventVif0Dma, vifDmaCycles[kVif0Unit]);
}
