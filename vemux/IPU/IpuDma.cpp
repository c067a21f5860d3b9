#include "vemux/IPU/IpuDma.h"

#include "vemux/DMA/DmaChannel.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/IPU/IpuFifo.h"
#include "vemux/IPU/IpuRegisters.h"
#include "vemux/IPU/IpuState.h"
#include "vemux/State/SaveState.h"

#include "common/Logger.h"

#include <algorithm>

uint8_t ipuInDmaActive;
uint8_t ipuInDmaEnded = 1;

namespace {

constexpr uint32_t kIpu0 = 0x1000B000;
constexpr uint32_t kIpu1 = 0x1000B400;
constexpr uint32_t kDmacStadr = 0x1000E060;
constexpr uint32_t kStr = 0x100;
constexpr uint32_t kTte = 0x40;
constexpr uint32_t kTie = 0x80;
constexpr uint32_t kChainMode = 1;
constexpr uint32_t kInterleaveMode = 2;
// A channel 3 step whose address does not translate tries again this many cycles later.
constexpr int32_t kOutRetryDelay = 8;

bool Pending(int32_t id)
{
  return (eeCpuRegs.pendingEvents & (1u << id)) != 0;
}

// Runs the worker soon when it waited for what a step moved.
void WakeWorker(uint8_t& waiting, int32_t delay)
{
  if (!waiting)
    return;
  waiting = 0;
  if (!Pending(kEeEventIpuProcess))
    eeScheduleEvent(kEeEventIpuProcess, delay);
}

uint32_t Mode(const EeDmaChannelRegs& ch)
{
  return (ch.CHCR >> 2) & 3;
}

// With IPU0 as the stall source (D_CTRL.STS 3), D_STADR follows channel 3's MADR.
void FollowStallAddress(const EeDmaChannelRegs& ch)
{
  if (((eeHwRegister32(EeReg::DmacCtrl) >> 4) & 3) == 3)
  {
    uint32_t& stadr = eeHwRegister32(kDmacStadr);
    stadr = (stadr & 0x80000000) | (ch.MADR & 0x7FFFFFFF);
  }
}

void Park()
{
  eeCpuRegs.eventDelay[kEeEventIpuInDma] = kIpuInDmaParked;
  eeSetEventDmaStall(kEeEventIpuInDma, true);
}

// Reads the next tag of channel 4; false after a bus error. Sets `cycles` to the step's count.
bool ReadInTag(EeDmaChannelRegs& ch, int32_t* cycles)
{
  if (ipuInDmaEnded)
    LogVerboseWarning("IPU1 DMA Somehow reading tag when finished??");
  const auto* tag = reinterpret_cast<const EeDmaTag*>(dmaTranslateAddress(ch.TADR, false));
  if (!ch.LoadTagChecked("IPU1", tag))
    return false;
  ch.MADR = tag->Address();
  if (ch.CHCR & kTte)
    LogVerboseWarning("TTE?");
  ipuInDmaEnded = ch.StepChain(tag->Id()) ? 1 : 0;
  if ((ch.CHCR & kTie) && tag->Irq())
    ipuInDmaEnded = 1;
  *cycles = 1;
  if (ch.QWC == 0)
    *cycles = 5;
  else
    ipuInDmaActive = 1;
  return true;
}

} // namespace

void ipuOutDmaStart()
{
  EeDmaChannelRegs& ch = eeDmaChannel(kIpu0);
  FollowStallAddress(ch);
  eeSetEventDmaStall(kEeEventIpuOutDma, false);
  ipuOutDmaTransfer();
  if (ch.QWC == 0x10000)
  {
    ch.QWC = 0;
    ch.CHCR &= ~kStr;
    eeRaiseDmacIrq(kEeEventIpuOutDma);
  }
}

void ipuOutDmaTransfer()
{
  EeDmaChannelRegs& ch = eeDmaChannel(kIpu0);
  const uint32_t count = ipuOutFifoCount();
  if (count == 0)
  {
    if (ipuWaitingForOutput)
    {
      ipuWaitingForOutput = 0;
      ipuRunIfBusy();
    }
    eeSetEventDmaStall(kEeEventIpuOutDma, true);
    return;
  }
  if (!(ch.CHCR & kStr) || Pending(kEeEventIpuOutDma) || ch.QWC == 0)
  {
    LogVerboseWarning("How??");
    WakeWorker(ipuWaitingForOutput, static_cast<int32_t>(2 * count));
    return;
  }
  const uint32_t qwc = ch.QWC;
  const uint32_t n = std::min(count, qwc);
  uint8_t* destination = dmaTranslateAddress(ch.MADR, true);
  if (!destination)
  {
    // Nothing moves to an address that does not translate; the step tries again.
    LogError("IPU0 DMA to untranslated address %08x", ch.MADR);
    eeScheduleEvent(kEeEventIpuOutDma, kOutRetryDelay);
    return;
  }
  ipuOutFifoReadDma(destination, n);
  ch.MADR += 16 * n;
  ch.QWC -= n;
  FollowStallAddress(ch);
  if (n == qwc)
    eeScheduleEvent(kEeEventIpuOutDma, static_cast<int32_t>(2 * n));
  eeSetEventDmaStall(kEeEventIpuOutDma, true);
  if (ipuCtrl() & IpuCtrl::Busy)
    WakeWorker(ipuWaitingForOutput, static_cast<int32_t>(2 * n));
}

void ipuOutDmaEvent()
{
  EeDmaChannelRegs& ch = eeDmaChannel(kIpu0);
  if (ch.QWC != 0)
  {
    ipuOutDmaTransfer();
    return;
  }
  ch.CHCR &= ~kStr;
  eeRaiseDmacIrq(kEeEventIpuOutDma);
  eeSetEventDmaStall(kEeEventIpuOutDma, false);
}

void ipuInDmaStart()
{
  EeDmaChannelRegs& ch = eeDmaChannel(kIpu1);
  eeSetEventDmaStall(kEeEventIpuInDma, false);
  if (Mode(ch) != kChainMode)
  {
    ipuInDmaActive = 1;
    ipuInDmaEnded = 1;
  }
  else if (ch.QWC > 0)
  {
    const uint32_t id = (ch.CHCR >> 28) & 7;
    ipuInDmaActive = 1;
    ipuInDmaEnded = (((ch.CHCR & kTie) && (ch.CHCR >> 31)) || id == kDmaTagRefe || id == kDmaTagEnd) ? 1 : 0;
  }
  else
  {
    ipuInDmaActive = 0;
    ipuInDmaEnded = 0;
  }
  ipuInDmaTransfer();
}

void ipuInDmaTransfer()
{
  EeDmaChannelRegs& ch = eeDmaChannel(kIpu1);
  if (!(ch.CHCR & kStr) || Mode(ch) == kInterleaveMode)
  {
    LogVerboseWarning("IPU1 running when IPU1 DMA disabled! CHCR %x QWC %x", ch.CHCR, ch.QWC);
    eeSetEventDmaStall(kEeEventIpuInDma, true);
    return;
  }
  if (!ipuInFifoWantsData)
  {
    Park();
    WakeWorker(ipuWaitingForInput, 8);
    return;
  }
  int32_t cycles = 0;
  uint32_t n = 0;
  bool moved_data = false;
  if (!ipuInDmaActive)
  {
    if (!ReadInTag(ch, &cycles))
      return;
  }
  if (ipuInDmaActive)
  {
    if (const uint8_t* source = dmaTranslateAddress(ch.MADR, false))
    {
      n = ipuInFifoWriteDma(source, ch.QWC);
      ch.MADR += 16 * n;
      ch.QWC -= n;
      ch.SyncTagAddressAfterCnt();
      if (ch.QWC == 0)
        ipuInDmaActive = 0;
      moved_data = true;
    }
    else
    {
      LogError("ipu1dma NULL!");
      cycles += 4;
    }
  }
  if (moved_data)
  {
    if (n > 0 && (!ipuInDmaEnded || ipuInDmaActive))
    {
      Park();
      if (ipuBitstream.inCount)
        WakeWorker(ipuWaitingForInput, static_cast<int32_t>(2 * n));
      return;
    }
    cycles += static_cast<int32_t>(std::max(n, 4u));
  }
  if (!Pending(kEeEventIpuInDma))
    eeScheduleEvent(kEeEventIpuInDma, 2 * cycles);
  if (ipuBitstream.inCount)
    WakeWorker(ipuWaitingForInput, 2 * cycles);
}

void ipuInDmaEvent()
{
  if (!ipuInDmaEnded || ipuInDmaActive)
  {
    ipuInDmaTransfer();
    return;
  }
  EeDmaChannelRegs& ch = eeDmaChannel(kIpu1);
  ch.CHCR &= ~kStr;
  eeRaiseDmacIrq(kEeEventIpuInDma);
  eeSetEventDmaStall(kEeEventIpuInDma, false);
}

void ipuDmaReset()
{
  ipuInDmaActive = 0;
  ipuInDmaEnded = 1;
}

bool ipuFreezeDmaState(SaveStateBase& state)
{
  if (!state.CheckSectionTag("IPUdma"))
    return false;
  uint8_t active = ipuInDmaActive, ended = ipuInDmaEnded;
  state.Transfer(active);
  state.Transfer(ended);
  if (state.HasError())
    return false;
  if (state.IsLoading())
  {
    if (active > 1 || ended > 1)
    {
      LogError("IPUdma save state is out of range (active %u, ended %u)", active, ended);
      state.MarkError();
      return false;
    }
    ipuInDmaActive = active;
    ipuInDmaEnded = ended;
  }
  return true;
}
