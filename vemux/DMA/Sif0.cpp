// SIF0: the IOP writes tagged blocks into the FIFO along its channel 9 chain, the EE's channel 5
// reads them into memory.
#include "vemux/DMA/SifSides.h"

#include "vemux/DMA/DmaChannel.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeIopLinks.h"
#include "vemux/EE/EeScheduler.h"

#include "common/Logger.h"

#include <algorithm>

namespace {

constexpr uint32_t kEeChannel = 0x1000C000;
constexpr uint32_t kChannelNumber = 5;
constexpr uint32_t kControlRunning = 1u << 13;
constexpr uint32_t kControlBits = (1u << 5) | kControlRunning;
constexpr uint32_t kChcrRunning = 1u << 8;
constexpr int32_t kHalvedAbove = 1000;

SifChannelState& State()
{
  return sif0State;
}

// Pads the block just written to whole quadwords, each padding word repeating the word four
// positions earlier, so that the EE side reads quadwords.
void Pad()
{
  SifChannelState& s = State();
  if (s.iop.counter != 0 || s.iop.writeSize == 0 || s.fifo.Free() < s.iop.writeSize)
    return;
  const int32_t n = std::min(s.iop.writeSize, 4);
  for (int32_t i = 0; i < n; i++)
    s.fifo.junk[i] = s.fifo.data[(s.fifo.writePos + i - 4) & 127];
  s.fifo.Write(s.fifo.junk, n);
  s.iop.writeSize = 0;
}

void FinishIopSide()
{
  SifChannelState& s = State();
  s.iop.data[0] = 0;
  s.iop.end = 0;
  s.iop.busy = 0;
  if (s.iop.cycles == 0)
  {
    LogVerboseWarning("SIF0 IOP: cycles = 0");
    s.iop.cycles = 1;
  }
  if (s.iop.cycles > kHalvedAbove)
    s.iop.cycles /= 2;
  Ee::IopLinks().ScheduleEvent(Sif::kIopEventSif0End, s.iop.cycles);
}

// The next IOP tag: its EE tag goes through the FIFO ahead of the block.
void ReadIopTag()
{
  SifChannelState& s = State();
  const uint32_t tadr = Sif::IopRegister(Sif::kIop9Tadr);
  Sif::ReadIopWords(tadr, s.iop.data, 4);
  if (s.fifo.Free() <= 3)
    LogVerboseWarning("Not enough space in SIF0 FIFO!\n");
  Sif::FifoFromIop(s.fifo, tadr + 8, 4);
  Sif::SetIopRegister(Sif::kIop9Tadr, tadr + 16);
  Sif::SetIopRegister(Sif::kIop9Madr, s.iop.data[0] & 0xFFFFFF);
  if (s.iop.data[1] > 0xFFFFF)
    LogVerboseWarning("SIF0 Overrun %x", s.iop.data[1]);
  s.iop.counter = static_cast<int32_t>(s.iop.data[1] & 0xFFFFF);
  s.iop.writeSize = static_cast<int32_t>((4 - (s.iop.data[1] & 3)) & 3);
  if (s.iop.data[0] >= 0x40000000)
    s.iop.end = 1;
}

bool IopStep()
{
  SifChannelState& s = State();
  if (!s.iop.busy)
    return false;
  const int32_t free = s.fifo.Free();
  if (free <= 0)
  {
    if (!(s.iop.end && s.iop.counter == 0))
      return false;
    FinishIopSide();
    return true;
  }
  if (s.iop.counter > 0)
  {
    const int32_t n = std::min(free, s.iop.counter);
    const uint32_t madr = Sif::IopRegister(Sif::kIop9Madr);
    Sif::FifoFromIop(s.fifo, madr, n);
    Sif::SetIopRegister(Sif::kIop9Madr, madr + 4 * n);
    s.iop.cycles += n;
    s.iop.counter -= n;
  }
  else if (s.iop.end)
    FinishIopSide();
  else
    ReadIopTag();
  return true;
}

void Run()
{
  SifChannelState& s = State();
  s.ee.cycles = 0;
  s.iop.cycles = 0;
  bool progress;
  do
  {
    Pad();
    progress = IopStep();
    progress |= Sif::EeReadStep(s, eeDmaChannel(kEeChannel), kChannelNumber, true);
  } while (progress);
  Sif::ClearControlBits(kControlBits);
}

} // namespace

void sif0DmaStart()
{
  Sif::SetControlBits(kControlRunning);
  sif0State.ee.end = 0;
  sif0State.ee.busy = 1;
  eeSetEventDmaStall(kEeEventSif0Dma, false);
  Run();
}

void sif0IopDmaStart()
{
  sif0State.iop.busy = 1;
  sif0State.iop.end = 0;
  sif0Transfer();
}

void sif0Transfer()
{
  Run();
}

void sif0DmaEvent()
{
  eeRaiseDmacIrq(kChannelNumber);
  eeDmaChannel(kEeChannel).CHCR &= ~kChcrRunning;
}

void sif0IopDmaEnd()
{
  Sif::ClearIopRegisterBits(Sif::kIop9Chcr, Sif::kIopChcrBusy);
  Ee::IopLinks().RaiseDmaIcr2Irq(2);
}
