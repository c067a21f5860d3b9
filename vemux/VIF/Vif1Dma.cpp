// Channel 1: VIF1 fed from memory in normal or chain mode, and the reverse transfer that copies a
// GS download from VIF1 into memory. With DMAC_CTRL.MFD 2 the MFIFO handler takes over.
#include "vemux/VIF/VifDma.h"

#include "vemux/Config/Config.h"
#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/VIF/VifDmaSteps.h"
#include "vemux/VIF/VifUnit.h"

#include "common/Logger.h"

#include <algorithm>

namespace {

uint32_t& Stat()
{
  return vifRegisters(kVif1Unit).stat.value;
}

void ScheduleAfterWork()
{
  int32_t delay = vifDmaCycles[kVif1Unit];
  if (vif1State.waitForVu)
    delay = std::max(delay, eeEventCyclesLeft(kEeEventVu1ThreadBusy));
  eeScheduleEvent(kEeEventVif1Dma, delay);
}

// Copies what is left of the GS download into memory at MADR.
void TransferToMemory()
{
  VifUnitState& s = vif1State;
  EeDmaChannelRegs& channel = VifUnit::Channel(kVif1Unit);
  uint8_t* destination = dmaTranslateAddress(channel.MADR, true);
  if (!destination)
  {
    LogInfo("Vif1 Tag BUSERR");
    eeHwRegister32(EeReg::DmacStat) |= kDmacBusError;
    VifDma::SetFifoCount(kVif1Unit, 0);
    channel.QWC = 0;
    s.done = 1;
    eeScheduleEvent(kEeEventVif1Dma, 0);
    return;
  }
  const uint32_t n = std::min(channel.QWC, s.gsDownloadSize);
  if (n != 0)
    MTGS::QueueReadFIFO(reinterpret_cast<uint64_t*>(destination), n);
  vifDmaCycles[kVif1Unit] += static_cast<int32_t>(2 * n);
  channel.MADR += 16 * n;
  if (s.gsDownloadSize < channel.QWC)
  {
    VifDma::SetFifoCount(kVif1Unit, 0);
    channel.QWC -= s.gsDownloadSize;
    s.gsDownloadSize = 0;
    LogVerboseWarning("QWC left on VIF FIFO Reverse");
  }
  else
  {
    s.gsDownloadSize -= channel.QWC;
    VifDma::SetFifoCount(kVif1Unit, s.gsDownloadSize);
    channel.QWC = 0;
  }
}

void TransferCurrentBlock()
{
  VifUnitState& s = vif1State;
  const EeDmaChannelRegs& channel = VifUnit::Channel(kVif1Unit);
  if (channel.QWC == 0)
  {
    s.inProgress &= ~kVifInProgressTagData;
    s.resumeOffset = 0;
    s.resumeOffsetEnabled = 0;
  }
  else if (s.dmaMode == 0)
  {
    TransferToMemory();
    s.inProgress &= ~kVifInProgressTagData;
  }
  else
  {
    VifDma::TransferBlock(kVif1Unit, VifDma::Vif1TowardsVif());
  }
}

void FinishVif1()
{
  const EeDmaChannelRegs& channel = VifUnit::Channel(kVif1Unit);
  if (!VifDma::Vif1TowardsVif() && vif1State.gsDownloadSize <= 16)
    *gifUnit.gifStat &= ~kGifStatOph;
  if (VifDma::Vif1TowardsVif())
    VifDma::SetFifoCount(kVif1Unit, channel.QWC);
  VifDma::EndChannel(kVif1Unit, kEeEventVif1Dma);
}

} // namespace

void vif1DmaStart()
{
  const EeDmaChannelRegs& channel = VifUnit::Channel(kVif1Unit);
  vifDmaCycles[kVif1Unit] = 0;
  vif1State.inProgress = 0;
  eeSetEventDmaStall(kEeEventVif1Dma, false);
  const bool chain = (channel.CHCR & 0xD) == 5;
  VifDma::Start(kVif1Unit, chain, static_cast<uint8_t>(channel.CHCR & VifDma::kChcrDir));
  if (VifDma::Vif1TowardsVif())
  {
    VifDma::SetFifoCount(kVif1Unit);
    if (Stat() & VifStat::StopBits)
      return;
  }
  eeScheduleEvent(kEeEventVif1Dma, 4);
}

void vif1DmaEvent()
{
  VifUnitState& s = vif1State;
  EeDmaChannelRegs& channel = VifUnit::Channel(kVif1Unit);
  vifDmaCycles[kVif1Unit] = 0;
  VifUnit::HandBackPath2(true);
  if (VifDma::Mfd() == 2)
  {
    if ((channel.CHCR & kDmaChcrModMask) == 0)
      LogInfo("MFIFO mode is normal (which isn't normal here)! %x", channel.CHCR);
    VifDma::SetFifoCount(kVif1Unit);
    vif1MfifoEvent();
    return;
  }
  if (VifDma::Vif1TowardsVif())
  {
    if (VifDma::Vif1WaitsForPath2())
    {
      eeScheduleEvent(kEeEventVif1Dma, 128);
      if (((*gifUnit.gifStat & kGifStatApath) >> kGifStatApathShift) == 3)
        Stat() |= VifStat::Vgw;
      eeSetEventDmaStall(kEeEventVif1Dma, true);
      return;
    }
    Stat() &= ~VifStat::Vgw;
    VifDma::SetFifoCount(kVif1Unit);
  }
  if (s.waitForVu)
  {
    eeScheduleEvent(kEeEventVif1WaitVu, std::max(16, eeEventCyclesLeft(kEeEventVu1ThreadBusy)));
    eeSetEventDmaStall(kEeEventVif1Dma, true);
    return;
  }
  // The GIF unit schedules the channel again once it runs out of paths.
  if (Stat() & VifStat::Vgw)
  {
    eeSetEventDmaStall(kEeEventVif1Dma, true);
    return;
  }
  if (!(channel.CHCR & VifUnit::kChcrStr))
  {
    LogInfo("Vif1 running when CHCR == %x", channel.CHCR);
    return;
  }
  if (VifDma::RaiseStalledInterrupt(kVif1Unit, kEeEventVif1Dma, true, !g_emulator_config.Gamefixes.VIF1Stall))
    return;
  s.stallEnabled = 0;
  VifDma::UpdateVps(kVif1Unit);

  if (s.inProgress & kVifInProgressTagData)
  {
    TransferCurrentBlock();
  }
  else if (s.done)
  {
    FinishVif1();
    return;
  }
  else if (!VifDma::ReadChainTag(kVif1Unit, "Vif1 Tag"))
  {
    return;
  }
  if (VifDma::Vif1TowardsVif())
    VifDma::SetFifoCount(kVif1Unit);
  if ((Stat() & VifStat::Vgw) && gifUnit.paths[2].pathState != 0)
    return;
  ScheduleAfterWork();
}
