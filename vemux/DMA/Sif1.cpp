// SIF1: the EE's channel 6 writes memory (and with TTE its tags) into the FIFO, the IOP's channel
// 10 takes tagged blocks out of it into IOP RAM.
#include "vemux/DMA/SifSides.h"

#include "vemux/DMA/DmaChannel.h"
#include "vemux/DMA/DmaCopy.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeIopLinks.h"
#include "vemux/EE/EeScheduler.h"

#include "common/Logger.h"

#include <algorithm>

bool sif1Stalled = false;

namespace {

constexpr uint32_t kSif1Channel = 0x1000C400;
constexpr uint32_t kSif1Number = 6;
constexpr uint32_t kSif1ControlRunning = 1u << 14;
constexpr uint32_t kSif1ControlBits = (1u << 6) | kSif1ControlRunning;
constexpr uint32_t kStallDrainSif1 = 3;

SifChannelState& Sif1State()
{
  return sif1State;
}

EeDmaChannelRegs& Sif1Channel()
{
  return eeDmaChannel(kSif1Channel);
}

uint32_t Mode()
{
  return (Sif1Channel().CHCR >> 2) & 3;
}

uint32_t Sif1StallAddress()
{
  return eeHwRegister32(kDmacStallAddress) & 0x7FFFFFFF;
}

// The end of the next chunk the EE side would write: as far as the free room and QWC reach.
uint64_t NextChunkEnd(int32_t free)
{
  const EeDmaChannelRegs& channel = Sif1Channel();
  const uint32_t qwc = std::min(static_cast<uint32_t>(std::max(free, 0)) / 4, channel.QWC);
  return uint64_t{channel.MADR} + 16 * qwc;
}

bool MoveData(int32_t free)
{
  SifChannelState& s = Sif1State();
  EeDmaChannelRegs& channel = Sif1Channel();
  const int32_t n = static_cast<int32_t>(std::min(static_cast<uint32_t>(std::max(free, 0)) / 4, channel.QWC));
  if (n == 0)
  {
    // Fewer than 4 free words (after a TTE push): nothing moves until the IOP side takes some.
    eeSetEventDmaStall(kEeEventSif1Dma, true);
    return false;
  }
  const uint8_t* memory = channel.TranslateOrFault(channel.MADR, kSif1Number, false);
  if (!memory)
  {
    LogVerboseWarning("Write EE to Fifo: ptag == NULL");
    return true;
  }
  uint32_t words[128];
  dmaCopyFromMemory(words, memory, 16 * n);
  s.fifo.Write(words, 4 * n);
  channel.MADR += 16 * n;
  channel.SyncTagAddressAfterCnt();
  s.ee.cycles += n;
  channel.QWC -= n;
  return true;
}

void ReadEeTag(int32_t free)
{
  SifChannelState& s = Sif1State();
  EeDmaChannelRegs& channel = Sif1Channel();
  const EeDmaTag* tag = channel.FetchTag(channel.TADR, kSif1Number);
  if (!tag)
  {
    LogInfo("Sif1 ProcessEETag: ptag = NULL");
    return;
  }
  if (channel.CHCR & kDmaChcrTte)
  {
    LogInfo("SIF1 TTE");
    if (free < 2)
      LogVerboseWarning("Not enough space in SIF0 FIFO!\n");
    s.fifo.Write(tag->words + 2, 2);
  }
  channel.MADR = tag->Address();
  s.ee.end = channel.StepChain(tag->Id());
  if ((channel.CHCR & kDmaChcrTie) && (channel.CHCR & kDmaChcrTagIrq))
    s.ee.end = 1;
}

bool EeStep()
{
  SifChannelState& s = Sif1State();
  EeDmaChannelRegs& channel = Sif1Channel();
  const int32_t free = s.fifo.Free();
  if (!s.ee.busy || sif1Stalled || !(free > 0 || (s.ee.end && channel.QWC == 0)))
    return false;
  if (!(channel.CHCR & kDmaChcrRunning))
  {
    s.ee.end = 0;
    s.ee.busy = 0;
    return true;
  }
  if (channel.QWC > 0)
  {
    const bool drained = ((eeHwRegister32(EeReg::DmacCtrl) >> 6) & 3) == kStallDrainSif1;
    if (Mode() == 0 && drained && NextChunkEnd(free) > Sif1StallAddress())
    {
      eeRaiseDmacIrq(kDmacStallCause);
      sif1Stalled = true;
      eeSetEventDmaStall(kEeEventSif1Dma, true);
      return true;
    }
    return MoveData(free);
  }
  if (Mode() == 1 && !s.ee.end)
  {
    ReadEeTag(free);
    return true;
  }
  Sif::FinishEeSide(s, kEeEventSif1Dma, true);
  return true;
}

constexpr Sif::IopSideEnd kSif1IopEnd = {"SIF1 IOP: cycles = 0", Sif::kIopEventSif1End, false, false};

bool IopStep()
{
  SifChannelState& s = Sif1State();
  if (!s.iop.busy)
    return false;
  const int32_t held = s.fifo.size;
  // A block's last words are read even when fewer than 4 are held: after 2-word TTE pushes the
  // tail of a block can be 2 words with nothing more to come.
  if (s.iop.counter > 0 && held > 0 && (held >= 4 || held >= s.iop.counter))
  {
    const int32_t n = std::min(held, s.iop.counter);
    const uint32_t madr = Sif::IopRegister(Sif::kIop10Madr);
    Sif::FifoToIop(s.fifo, madr, n);
    Ee::IopLinks().ClearTranslatedCode(madr, static_cast<uint32_t>(n));
    Sif::SetIopRegister(Sif::kIop10Madr, madr + 4 * n);
    s.iop.cycles += n / 4;
    s.iop.counter -= n;
    return true;
  }
  if (s.iop.end && (held >= 4 || s.iop.counter == 0))
  {
    Sif::FinishIopSide(s, kSif1IopEnd);
    return true;
  }
  if (held < 4)
    return false;
  s.fifo.Read(s.iop.data, 4);
  Sif::SetIopRegister(Sif::kIop10Madr, s.iop.data[0] & 0xFFFFFF);
  if (s.iop.data[1] > 0xFFFFC)
    LogVerboseWarning("SIF1 Overrun %x", s.iop.data[1]);
  s.iop.counter = static_cast<int32_t>(s.iop.data[1] & 0xFFFFC);
  if (s.iop.data[0] >= 0x40000000)
    s.iop.end = 1;
  return true;
}

// While the EE side waits for the stall address, the loop runs only once the next chunk fits
// below it.
bool StallHolds()
{
  if (sif1Stalled && NextChunkEnd(Sif1State().fifo.Free()) > Sif1StallAddress())
    return true;
  sif1Stalled = false;
  return false;
}

void RunSif1()
{
  if (StallHolds())
    return;
  Sif::RunLoop(Sif1State(), kSif1ControlBits, [] {
    const bool ee = EeStep();
    return IopStep() || ee;
  });
}

} // namespace

void sif1DmaStart()
{
  SifChannelState& s = Sif1State();
  const EeDmaChannelRegs& channel = Sif1Channel();
  Sif::SetControlBits(kSif1ControlRunning);
  s.ee.busy = 1;
  eeSetEventDmaStall(kEeEventSif1Dma, false);
  s.ee.end = 0;
  if (Mode() == 1 && channel.QWC != 0)
  {
    const uint32_t id = (channel.CHCR >> 28) & 7;
    if (id == kDmaTagRefe || id == kDmaTagEnd || ((channel.CHCR & kDmaChcrTagIrq) && (channel.CHCR & kDmaChcrTie)))
      s.ee.end = 1;
  }
  RunSif1();
}

void sif1IopDmaStart()
{
  sif1State.iop.busy = 1;
  sif1State.iop.end = 0;
  sif1Transfer();
}

void sif1Transfer()
{
  RunSif1();
}

void sif1DmaEvent()
{
  Sif::EndEeChannel(kSif1Channel, kSif1Number);
}

void sif1IopDmaEnd()
{
  Sif::EndIopChannel(Sif::kIop10Chcr, 3);
}
