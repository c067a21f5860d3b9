#include "vemux/DMA/GifDma.h"

#include "vemux/Config/Config.h"
#include "vemux/DMA/DmaChannel.h"
#include "vemux/DMA/GifUnit.h"
#include "vemux/DMA/MfifoRing.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstring>

GifDmaState gifDmaState{0, 1, {}, 0, 0, 0, {}};
GifFifo gifFifo{};

namespace {

constexpr uint32_t kGifChannel = 0x1000A000;
constexpr uint32_t kChcrModNormal = 0;
constexpr uint32_t kStatFqcShift = 24;
constexpr uint32_t kStatFqc = 0x1Fu << kStatFqcShift;
constexpr uint32_t kGifCtrlPse = 1u << 3;
constexpr uint64_t kCsrFifoMask = 0xC000;
constexpr uint32_t kFifoQuadwords = 16;
constexpr uint32_t kGifCause = 2;

EeDmaChannelRegs& GifChannel()
{
  return eeDmaChannel(kGifChannel);
}

uint32_t Mfd()
{
  return (eeHwRegister32(EeReg::DmacCtrl) >> 2) & 3;
}
uint32_t Std()
{
  return (eeHwRegister32(EeReg::DmacCtrl) >> 6) & 3;
}
uint32_t GifStallAddress()
{
  return eeHwRegister32(kDmacStallAddress) & 0x7FFFFFFF;
}

// GIF_STAT.FQC and the CSR FIFO field for `count` quadwords (FQC at most 16).
void SetFifoStatus(uint32_t count)
{
  uint32_t& stat = *gifUnit.gifStat;
  stat = (stat & ~kStatFqc) | (std::min(count, kFifoQuadwords) << kStatFqcShift);
  uint64_t field = 0;
  if (count >= 15)
    field = 0x8000;
  else if (count == 0)
    field = 0x4000;
  eeGsPrivRegs.CSR = (eeGsPrivRegs.CSR & ~kCsrFifoMask) | field;
}

bool Path3Blocked()
{
  const uint32_t stat = *gifUnit.gifStat;
  const uint32_t apath = (stat >> 10) & 3;
  return gifUnit.Path3Held() || apath == 1 || apath == 2 || (stat & (kGifStatPse | kGifStatDir)) || gifUnit.signal.queued;
}

void ScheduleUnlessPending(int32_t id, int32_t delay)
{
  if ((eeCpuRegs.pendingEvents & (1u << id)) && eeEventCyclesLeft(id) >= delay)
    return;
  eeScheduleEvent(id, delay);
}

void SetStall(int32_t id, bool stalled)
{
  eeSetEventDmaStall(id, stalled);
}

bool Path3IdleOrWait()
{
  const uint32_t state = gifUnit.paths[2].pathState;
  return state == kGifPathIdle || state == kGifPathWait;
}

bool Path3Idle()
{
  return gifUnit.paths[2].pathState == kGifPathIdle;
}

bool OtherPathsPending()
{
  return !gifUnit.paths[0].IsDone() || !gifUnit.paths[1].IsDone();
}

// PATH3 back to idle after its packet; true when it was the active path, whose APATH and OPH are
// then cleared.
bool EndPath3Turn()
{
  GifPath& path3 = gifUnit.paths[2];
  if (path3.pathState == kGifPathWait)
    path3.pathState = kGifPathIdle;
  uint32_t& stat = *gifUnit.gifStat;
  if ((stat & kGifStatApath) != kGifStatApath)
    return false;
  stat &= ~(kGifStatApath | kGifStatOph);
  return true;
}

// VIF1 waits for the GIF: its event comes next unless already pending. True when PATH3 has left
// Idle/Wait meanwhile.
bool LetVif1Go()
{
  if (eeCpuRegs.pendingEvents & (1u << kEeEventVif1Dma))
    return false;
  eeScheduleEvent(kEeEventVif1Dma, 1);
  return !Path3IdleOrWait();
}

// Steps 1 and 2 of the event: PATH3 back to idle after its packet, and VIF1 first when it waits
// for the GIF. True when VIF1 went first (the event ends).
bool HandBackToOtherPaths(int32_t event)
{
  if (EndPath3Turn() && Path3Idle() && OtherPathsPending())
    gifUnit.RunPaths(false);
  if (!(Path3Idle() && (eeHwRegister32(EeReg::Vif1Stat) & kVif1StatVgw)))
    return false;
  const bool busy = LetVif1Go();
  if (!(gifUnit.Path3Masked() && !busy && GifChannel().QWC != 0))
    gifScheduleDmaEvent(16);
  SetStall(event, Path3Blocked());
  return true;
}

// Step 5 of the event: drains the FIFO. True when the event ends here; `result` otherwise gets
// the FIFO count.
bool DrainFifo(int32_t event, uint32_t& result)
{
  const uint32_t n = gifFifo.Drain();
  if (n > 0)
    gifScheduleDmaEvent(static_cast<int32_t>(2 * n));
  const bool blocked = Path3Blocked();
  if (blocked && !gifUnit.Path3Held())
    gifScheduleDmaEvent(128);
  if (n > 0 || (blocked && gifFifo.count == kFifoQuadwords))
  {
    SetStall(event, Path3Blocked());
    return true;
  }
  result = gifFifo.count;
  return false;
}

void Finish(int32_t event)
{
  EeDmaChannelRegs& channel = GifChannel();
  gifDmaState.stepCycles = 0;
  channel.CHCR &= ~kDmaChcrRunning;
  SetFifoStatus(gifFifo.count);
  eeRaiseDmacIrq(kGifCause);
  if (event == kEeEventGifMfifo)
  {
    gifDmaState.ringState = 0;
    SetStall(event, false);
  }
  if (gifFifo.count > 0)
    gifScheduleDmaEvent(16);
}

// Reads the next chain tag; false after a bus error or a stall (the step ends).
bool ReadChainTag()
{
  EeDmaChannelRegs& channel = GifChannel();
  const auto* tag = reinterpret_cast<const EeDmaTag*>(dmaTranslateAddress(channel.TADR, false));
  if (!channel.LoadTagChecked("Gif", tag))
    return false;
  channel.MADR = tag->Address();
  gifDmaState.stepCycles += 2;
  gifDmaState.chainDone = channel.StepChainWithCallStack(tag->Id());
  SetFifoStatus(channel.QWC);
  if (Std() == 2 && tag->Id() == kDmaTagRefs && channel.MADR + kDmaQuadword * channel.QWC > GifStallAddress())
  {
    gifDmaState.stallCycles = gifDmaState.stepCycles;
    channel.TADR -= kDmaQuadword;
    channel.QWC = 0;
    eeRaiseDmacIrq(kDmacStallCause);
    gifScheduleDmaEvent(128);
    gifDmaState.stepCycles = 0;
    SetStall(kEeEventGifDma, true);
    return false;
  }
  if ((channel.CHCR & kDmaChcrTie) && tag->Irq())
    gifDmaState.chainDone = true;
  return true;
}

uint32_t HandToGif(uint32_t taken)
{
  EeDmaChannelRegs& channel = GifChannel();
  if (!(channel.CHCR & kDmaChcrRunning))
  {
    LogDetailError("incGifAddr() Error!");
    return taken;
  }
  channel.MADR += kDmaQuadword * taken;
  channel.QWC -= taken;
  channel.SyncTagAddressAfterCnt();
  return taken;
}

} // namespace

void GifFifo::UpdateStatus() const
{
  SetFifoStatus(count);
}

uint32_t GifFifo::Write(const uint8_t* source, uint32_t qwc)
{
  const uint32_t n = std::min(kFifoQuadwords - count, qwc);
  std::memcpy(data + kDmaQuadword * count, source, kDmaQuadword * n);
  count += n;
  return n;
}

uint32_t GifFifo::Drain()
{
  if (count == 0 || !gifUnit.CanDoPath3())
  {
    UpdateStatus();
    if (count > 0)
      gifScheduleDmaEvent(128);
    return 0;
  }
  const uint32_t taken = gifUnit.TransferPacket(kGifTransferDma, data, kDmaQuadword * count) / kDmaQuadword;
  std::memmove(data, data + kDmaQuadword * taken, kDmaQuadword * (count - taken));
  count -= taken;
  UpdateStatus();
  return taken;
}

void gifScheduleDmaEvent(int32_t delay)
{
  ScheduleUnlessPending(Mfd() == 3 ? kEeEventGifMfifo : kEeEventGifDma, delay);
}

void gifDmaStart()
{
  EeDmaChannelRegs& channel = GifChannel();
  gifDmaState.chainDone = false;
  SetStall(kEeEventGifDma, false);
  const uint32_t mod = channel.CHCR & kDmaChcrModMask;
  const uint32_t tag_id = (channel.CHCR >> 28) & 7;
  const bool tag_ends = ((channel.CHCR & kDmaChcrTie) && (channel.CHCR >> 31)) || tag_id == kDmaTagRefe ||
                        tag_id == kDmaTagEnd;
  if (mod == kChcrModNormal || (mod == kDmaChcrModChain && channel.QWC != 0 && tag_ends))
    gifDmaState.chainDone = true;
  gifDmaEvent();
}

void gifDmaEvent()
{
  if (HandBackToOtherPaths(kEeEventGifDma))
    return;
  if (Mfd() == 3)
  {
    gifMfifoEvent();
    return;
  }
  uint32_t result = 0;
  if (gifUnit.signal.queued)
  {
    ScheduleUnlessPending(kEeEventGifDma, 128);
    SetStall(kEeEventGifDma, true);
    if (gifFifo.count == kFifoQuadwords)
      return;
  }
  if (gifFifo.count > 0 && DrainFifo(kEeEventGifDma, result))
    return;
  EeDmaChannelRegs& channel = GifChannel();
  if (!(channel.CHCR & kDmaChcrRunning))
    return;
  if (channel.QWC != 0 || !gifDmaState.chainDone)
  {
    if (eeHwRegister32(EeReg::DmacCtrl) & kDmacCtrlEnable)
    {
      gifDmaStep();
      return;
    }
    LogWarning("gs dma masked, re-scheduling...");
    ScheduleUnlessPending(kEeEventGifDma, 64);
    SetStall(kEeEventGifDma, true);
    return;
  }
  gifDmaState.stepCycles = 0;
  channel.CHCR &= ~kDmaChcrRunning;
  SetFifoStatus(result);
  eeRaiseDmacIrq(kGifCause);
  if (gifFifo.count > 0)
    gifScheduleDmaEvent(16);
}

void gifDmaStep()
{
  EeDmaChannelRegs& channel = GifChannel();
  for (;;)
  {
    if (channel.QWC == 0 && gifDmaState.chainDone)
    {
      gifDmaState.stallCycles = 0;
      gifScheduleDmaEvent(16);
      return;
    }
    gifDmaState.stepCycles = gifDmaState.stallCycles;
    if (eeHwRegister32(EeReg::GifCtrl) & kGifCtrlPse)
    {
      LogVerbose("Gif dma paused by PSE bit.");
      gifScheduleDmaEvent(16);
      SetStall(kEeEventGifDma, true);
      return;
    }
    if (Std() == 2 && gifDmaState.stallCycles != 0)
    {
      if (channel.MADR + kDmaQuadword * channel.QWC > GifStallAddress())
      {
        gifScheduleDmaEvent(4);
        SetStall(kEeEventGifDma, true);
        gifDmaState.stepCycles = 0;
        return;
      }
      gifDmaState.stallCycles = 0;
      channel.QWC = 0;
    }
    const uint32_t mod = channel.CHCR & kDmaChcrModMask;
    if (channel.QWC == 0 && !gifDmaState.chainDone)
    {
      if (mod != kDmaChcrModChain)
      {
        // The GIF channel has no interleave mode: nothing would ever fill the block.
        LogError("GIF DMA started with CHCR.MOD %u; transfer ended", mod >> 2);
        gifDmaState.chainDone = true;
        continue;
      }
      if (!ReadChainTag())
        return;
    }
    else if (Std() == 2 && mod == kChcrModNormal)
    {
      LogInfo("GIF DMA Stall in Normal mode not implemented - Report which game to VEMUX Team");
    }
    if (channel.QWC == 0)
      continue;
    const uint8_t* source = dmaTranslateAddress(channel.MADR, false);
    if (!source)
    {
      channel.MADR += kDmaQuadword * channel.QWC;
      channel.QWC = 0;
      LogWarning("Hackfix - NULL GIFchain");
      // The transfer goes on with the next tag, or ends.
      gifScheduleDmaEvent(static_cast<int32_t>(gifDmaState.stepCycles));
    }
    else
    {
      const uint32_t n = gifDmaWriteQwords(source, channel.QWC);
      gifDmaState.stepCycles += 2 * n;
      if (!(gifUnit.Path3Held() && gifFifo.count == kFifoQuadwords))
        gifScheduleDmaEvent(static_cast<int32_t>(gifDmaState.stepCycles));
    }
    SetStall(kEeEventGifDma, Path3Blocked());
    return;
  }
}

uint32_t gifDmaWriteQwords(const uint8_t* source, uint32_t qwc)
{
  uint32_t chunk;
  if (*gifUnit.gifStat & kGifStatImt)
    chunk = qwc >= 65 ? qwc / 2 : std::min(qwc, 8u);
  else
    chunk = qwc < 9 ? qwc : qwc - 8;

  if (gifUnit.CanDoPath3() &&
      !(g_emulator_config.Gamefixes.GIFFIFO && (chunk < 8 || gifFifo.count != 0)))
  {
    const uint32_t taken = gifUnit.TransferPacket(kGifTransferDma, source, kDmaQuadword * chunk) / kDmaQuadword;
    return HandToGif(taken);
  }
  if (!gifUnit.CanDoPath3() && !gifUnit.Path3Held())
    gifScheduleDmaEvent(128);
  if (gifFifo.count > 15)
    return 4;
  const uint32_t m = gifFifo.Write(source, qwc);
  gifFifo.UpdateStatus();
  return HandToGif(m);
}

void gifReschedulePaths(bool calledFromGif)
{
  EeDmaChannelRegs& channel = GifChannel();
  if (calledFromGif && (channel.CHCR & kDmaChcrRunning))
  {
    if (gifFifo.count == kFifoQuadwords)
      gifScheduleDmaEvent(16);
    return;
  }
  if (EndPath3Turn() && !calledFromGif)
  {
    if (Path3Idle() && OtherPathsPending())
      gifUnit.RunPaths(false);
    return;
  }
  if (!(Path3Idle() && calledFromGif && (eeHwRegister32(EeReg::Vif1Stat) & kVif1StatVgw)))
    return;
  const bool busy = LetVif1Go();
  if (gifUnit.Path3Masked() && !busy && channel.QWC != 0)
    return;
  if (!(channel.CHCR & kDmaChcrRunning) && gifFifo.count == 0)
    return;
  gifScheduleDmaEvent(16);
}

void gifMfifoEvent()
{
  gifDmaState.ringCycles = 0;
  if (Mfd() != 3)
  {
    LogVerbose("GIF Leaving MFIFO - Report if any errors");
    gifDmaEvent();
    SetStall(kEeEventGifMfifo, Path3Blocked());
    return;
  }
  if (HandBackToOtherPaths(kEeEventGifMfifo))
    return;
  if (gifUnit.signal.queued)
  {
    gifScheduleDmaEvent(128);
    SetStall(kEeEventGifMfifo, true);
    return;
  }
  if (gifFifo.count > 0)
  {
    uint32_t unused = 0;
    if (DrainFifo(kEeEventGifMfifo, unused))
      return;
  }
  EeDmaChannelRegs& channel = GifChannel();
  if (!(channel.CHCR & kDmaChcrRunning))
    return;
  const bool more = channel.QWC != 0 || !gifDmaState.chainDone;
  if (channel.TADR == eeHwRegister32(kDmaSpr0Madr) || gifDmaState.ringState == kMfifoRingEmpty)
  {
    gifDmaState.ringState = kMfifoRingEmpty;
    eeRaiseMfifoEmptyIrq();
    if (more)
    {
      SetStall(kEeEventGifMfifo, true);
      return;
    }
  }
  else if (more)
  {
    gifMfifoStep();
    SetStall(kEeEventGifMfifo, gifUnit.Path3Held() || !gifUnit.CanDoPath3());
    return;
  }
  Finish(kEeEventGifMfifo);
}

void gifMfifoStep()
{
  EeDmaChannelRegs& channel = GifChannel();
  GifDmaState& state = gifDmaState;
  const uint32_t base = eeHwRegister32(kDmacRingMask) & 0x7FFFFFFF;
  const uint32_t mask = eeHwRegister32(kDmacRingBase) & 0x7FFFFFFF;
  state.ringCycles = 0;
  if (eeHwRegister32(EeReg::GifCtrl) & kGifCtrlPse)
  {
    LogVerbose("Gif MFIFO dma paused by PSE bit.");
    eeScheduleEvent(kEeEventGifMfifo, 16);
    SetStall(kEeEventGifMfifo, true);
    return;
  }
  bool data_step = true;
  if (channel.QWC == 0)
  {
    channel.TADR = mfifoRingWrap(channel.TADR);
    if (mfifoRingAvailable(channel.TADR) <= 15)
    {
      state.ringState = kMfifoRingEmpty;
      gifScheduleDmaEvent(4);
      SetStall(kEeEventGifMfifo, true);
      return;
    }
    // A ring outside EE memory is a bus error of the channel.
    const EeDmaTag* tag = channel.FetchTag(channel.TADR, kGifCause);
    if (!tag)
      return;
    channel.MADR = tag->Address();
    SetFifoStatus(channel.QWC);
    state.ringCycles += 2;
    const uint32_t id = tag->Id();
    state.chainDone = channel.StepChainWithCallStack(id);
    if (Std() == 2 && id == kDmaTagRefs)
      LogInfo("GIF MFIFO DMA Stall not implemented - Report which game to VEMUX Team");
    if (id == 1 || id == 2 || id == 5 || id == 6 || id == 7)
    {
      if (channel.MADR < base)
        channel.MADR = base + (channel.MADR & eeHwRegister32(kDmacRingBase));
      else if (channel.MADR > base + mask)
        channel.MADR = mfifoRingWrap(channel.MADR);
    }
    channel.TADR = mfifoRingWrap(channel.TADR);
    if ((channel.CHCR & kDmaChcrTie) && tag->Irq())
      state.chainDone = true;
    if (channel.QWC == 0)
    {
      state.ringCycles += 4;
      data_step = false;
    }
  }
  if (data_step)
  {
    if ((channel.MADR & ~mask) == base)
    {
      const uint32_t available = mfifoRingAvailable(channel.MADR);
      if (available < kDmaQuadword)
      {
        state.ringState = kMfifoRingEmpty;
        state.ringCycles += 4;
      }
      else
      {
        const uint32_t n = std::min(channel.QWC, available / kDmaQuadword);
        const uint32_t to_end = (base + mask + kDmaQuadword - channel.MADR) / kDmaQuadword;
        const uint8_t* source = dmaTranslateAddress(channel.MADR, false);
        const uint8_t* ring_start = dmaTranslateAddress(base, false);
        if (!source || !ring_start)
        {
          state.ringCycles += 4;
          channel.QWC = 0;
          state.chainDone = true;
        }
        else
        {
          const uint32_t first = gifDmaWriteQwords(source, std::min(to_end, n));
          uint32_t total = first;
          if (to_end < n && first == to_end)
            total += gifDmaWriteQwords(ring_start, n - to_end);
          state.ringCycles += 2 * total;
          channel.MADR = mfifoRingWrap(channel.MADR);
          channel.TADR = channel.MADR;
        }
      }
    }
    else
    {
      const uint8_t* source = dmaTranslateAddress(channel.MADR, false);
      if (!source)
      {
        state.ringCycles += 4;
        channel.QWC = 0;
        state.chainDone = true;
      }
      else
      {
        state.ringCycles += 2 * gifDmaWriteQwords(source, channel.QWC);
      }
    }
  }
  const int32_t delay = std::max<int32_t>(static_cast<int32_t>(state.ringCycles), 4);
  ScheduleUnlessPending(Mfd() == 3 ? kEeEventGifMfifo : kEeEventGifDma, delay);
}

void gifResetDma()
{
  std::memset(&gifFifo, 0, sizeof(gifFifo));
  *gifUnit.gifStat &= ~kStatFqc;
  gifDmaState = GifDmaState{0, 1, {}, 0, 0, 0, {}};
}
