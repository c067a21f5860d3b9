// VIF1 draining the MFIFO ring (DMAC_CTRL.MFD 2) that the from-scratchpad channel fills: tags and
// blocks inside the ring are read only as far as the write position (SPR0's MADR), wrapping at the
// ring's end; blocks that lie outside the ring (ref tags) are read in place.
#include "vemux/VIF/VifDma.h"

#include "vemux/Config/Config.h"
#include "vemux/DMA/GifUnit.h"
#include "vemux/DMA/MfifoRing.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/VIF/VifCommands.h"
#include "vemux/VIF/VifDmaSteps.h"
#include "vemux/VIF/VifUnit.h"

#include "common/Logger.h"

#include <algorithm>

namespace {

constexpr uint32_t kSpr0Madr = 0x1000D010;
constexpr uint32_t kRingEmptyCycles = 4;

bool BlockInRing(uint32_t id)
{
  return id == kDmaTagCnt || id == kDmaTagNext || id == kDmaTagCall || id == kDmaTagRet || id == kDmaTagEnd;
}

// Reads the tag at TADR from the ring. False after a bus error, which ends the channel.
bool ReadTag()
{
  VifUnitState& s = vif1State;
  EeDmaChannelRegs& channel = VifUnit::Channel(kVif1Unit);
  vifDmaCycles[kVif1Unit] = 0;
  if (channel.QWC != 0)
  {
    LogError("Vif MFIFO QWC not 0 on tag");
    return true;
  }
  if (mfifoRingAvailable(channel.TADR) <= 15)
  {
    s.inProgress |= kVifInProgressRingEmpty;
    vifDmaCycles[kVif1Unit] = kRingEmptyCycles;
    return true;
  }
  channel.TADR = mfifoRingWrap(channel.TADR);
  const auto* tag = reinterpret_cast<const EeDmaTag*>(dmaTranslateAddress(channel.TADR, false));
  if (!tag)
  {
    // A ring whose tag address does not translate: a bus error like every other tag read, and the
    // channel ends instead of reading the same address forever.
    channel.LoadTagChecked("Vif1 MFIFO Tag", nullptr);
    channel.CHCR &= ~VifUnit::kChcrStr;
    eeSetEventDmaStall(kEeEventVif1Mfifo, false);
    return false;
  }
  if (VifDma::Std() == 1 && tag->Id() == kDmaTagRefs)
    LogInfo("VIF MFIFO DMA Stall not implemented - Report which game to VEMUX Team");
  if (channel.CHCR & kDmaChcrTte)
  {
    if (VifDma::FeedTagWords(kVif1Unit, *tag))
    {
      s.inProgress &= ~kVifInProgressTagData;
      return true;
    }
    vifDmaCycles[kVif1Unit] += 2;
  }
  channel.LoadTag(*tag);
  channel.MADR = tag->Address();
  const uint32_t id = tag->Id();
  VifDma::StepChain(kVif1Unit, id, tag->Irq());
  const uint32_t base = mfifoRingBase();
  if (BlockInRing(id) && (channel.MADR < base || channel.MADR > base + mfifoRingBytes() - 16))
    channel.MADR = mfifoRingWrap(channel.MADR);
  channel.TADR = mfifoRingWrap(channel.TADR);
  return true;
}

// Words of a block in the ring from MADR, from the word a stall left off at. False when the unit
// did not take them all.
bool FeedRingWords(uint32_t quadwords)
{
  EeDmaChannelRegs& channel = VifUnit::Channel(kVif1Unit);
  const VifUnitState& s = vif1State;
  const auto* data = reinterpret_cast<const uint32_t*>(dmaTranslateAddress(channel.MADR, false));
  if (!data)
  {
    // As a block outside the ring: it is lost with the open command.
    VifDma::TransferBlock(kVif1Unit, true);
    return false;
  }
  const uint32_t offset = s.resumeOffsetEnabled ? s.resumeOffset : 0;
  const uint32_t before = channel.QWC;
  const bool went_on = vifTransfer(kVif1Unit, data + offset, 4 * quadwords - offset, false);
  return went_on && before - channel.QWC == quadwords;
}

// The current block: in place when it lies outside the ring, else as far as the ring holds data.
void TransferBlock()
{
  VifUnitState& s = vif1State;
  EeDmaChannelRegs& channel = VifUnit::Channel(kVif1Unit);
  if (channel.QWC == 0)
  {
    s.inProgress &= ~kVifInProgressTagData;
    return;
  }
  const uint32_t base = mfifoRingBase();
  const uint32_t end = base + mfifoRingBytes();
  if (channel.MADR < base || channel.MADR >= end)
  {
    VifDma::TransferBlock(kVif1Unit, VifDma::Vif1TowardsVif());
    return;
  }
  const uint32_t available = mfifoRingAvailable(channel.MADR);
  if (available < 16)
  {
    s.inProgress |= kVifInProgressRingEmpty;
    vifDmaCycles[kVif1Unit] += kRingEmptyCycles;
    return;
  }
  const uint32_t n = std::min(channel.QWC, available / 16);
  const uint32_t to_end = (end - channel.MADR) / 16;
  if (n > to_end)
  {
    channel.MADR = mfifoRingWrap(channel.MADR);
    if (FeedRingWords(to_end))
    {
      if (s.resumeOffset != 0)
        LogVerboseWarning("VIF1 MFIFO Offest != 0! vifoffset=%x", s.resumeOffset);
      channel.TADR = mfifoRingWrap(channel.TADR);
      channel.MADR = mfifoRingWrap(channel.MADR);
      FeedRingWords(n - to_end);
    }
  }
  else
  {
    FeedRingWords(n);
  }
  channel.MADR = mfifoRingWrap(channel.MADR);
  channel.TADR = channel.MADR;
}

void FinishVif1Mfifo()
{
  EeDmaChannelRegs& channel = VifUnit::Channel(kVif1Unit);
  vif1State.resumeOffsetEnabled = 0;
  if (eeHwRegister32(kSpr0Madr) == channel.TADR)
    eeRaiseMfifoEmptyIrq();
  vifDmaCycles[kVif1Unit] = 0;
  VifDma::SetFifoCount(kVif1Unit, 0);
  channel.CHCR &= ~VifUnit::kChcrStr;
  eeRaiseDmacIrq(kVif1Unit);
  eeSetEventDmaStall(kEeEventVif1Mfifo, false);
}

} // namespace

void vif1MfifoEvent()
{
  VifUnitState& s = vif1State;
  EeDmaChannelRegs& channel = VifUnit::Channel(kVif1Unit);
  vifDmaCycles[kVif1Unit] = 0;
  if (VifDma::Mfd() != 2)
  {
    vif1DmaEvent();
    return;
  }
  VifUnit::HandBackPath2(false);
  if (VifDma::Vif1TowardsVif() && VifDma::Vif1WaitsForPath2())
  {
    eeScheduleEvent(kEeEventVif1Mfifo, 128);
    eeSetEventDmaStall(kEeEventVif1Mfifo, true);
    return;
  }
  if (s.waitForVu)
  {
    eeScheduleEvent(kEeEventVif1WaitVu, std::max(16, eeEventCyclesLeft(kEeEventVu1ThreadBusy)));
    eeSetEventDmaStall(kEeEventVif1Mfifo, true);
    return;
  }
  if (VifDma::RaiseStalledInterrupt(kVif1Unit, kEeEventVif1Mfifo, false, true))
    return;
  VifDma::UpdateVps(kVif1Unit);
  if (s.inProgress & kVifInProgressRingEmpty)
  {
    eeRaiseMfifoEmptyIrq();
    eeSetEventDmaStall(kEeEventVif1Mfifo, true);
    return;
  }
  s.stallEnabled = 0;
  if (s.done && channel.QWC == 0)
  {
    FinishVif1Mfifo();
    return;
  }
  if (!(s.inProgress & kVifInProgressTagData))
  {
    if (!ReadTag())
      return;
    VifDma::SetFifoCount(kVif1Unit);
  }
  if (s.inProgress & kVifInProgressTagData)
    TransferBlock();
  if (!((vifRegisters(kVif1Unit).stat.value & VifStat::Vgw) && gifUnit.paths[2].pathState != 0))
  {
    int32_t delay = vifDmaCycles[kVif1Unit] != 0 ? vifDmaCycles[kVif1Unit] : kRingEmptyCycles;
    if (s.waitForVu)
      delay = std::max(delay, eeEventCyclesLeft(kEeEventVu1ThreadBusy));
    eeScheduleEvent(kEeEventVif1Mfifo, delay);
  }
  VifDma::SetFifoCount(kVif1Unit);
}
