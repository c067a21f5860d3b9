// SIF0: the IOP writes tagged blocks into the FIFO along its channel 9 chain, the EE's channel 5
// reads them into memory.
#include "vemux/DMA/SifSides.h"

#include "vemux/DMA/DmaChannel.h"
#include "vemux/EE/EeScheduler.h"

#include "common/Logger.h"

#include <algorithm>

namespace {

constexpr uint32_t kSif0Channel = 0x1000C000;
constexpr uint32_t kSif0Number = 5;
constexpr uint32_t kSif0ControlRunning = 1u << 13;
constexpr uint32_t kSif0ControlBits = (1u << 5) | kSif0ControlRunning;

SifChannelState& Sif0State()
{
  return sif0State;
}

// Pads the block just written to whole quadwords, each padding word repeating the word four
// positions earlier, so that the EE side reads quadwords.
void Pad()
{
  SifChannelState& s = Sif0State();
  if (s.iop.counter != 0 || s.iop.writeSize == 0 || s.fifo.Free() < s.iop.writeSize)
    return;
  const int32_t n = std::min(s.iop.writeSize, 4);
  for (int32_t i = 0; i < n; i++)
    s.fifo.junk[i] = s.fifo.data[(s.fifo.writePos + i - 4) & 127];
  s.fifo.Write(s.fifo.junk, n);
  s.iop.writeSize = 0;
}

constexpr Sif::IopSideEnd kSif0IopEnd = {"SIF0 IOP: cycles = 0", Sif::kIopEventSif0End, true, false};

// The next IOP tag: its EE tag goes through the FIFO ahead of the block.
void ReadIopTag()
{
  SifChannelState& s = Sif0State();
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

void RunSif0()
{
  SifChannelState& s = Sif0State();
  Sif::RunLoop(s, kSif0ControlBits, [&s] {
    Pad();
    const bool iop = Sif::IopWriteStep(s, Sif::kIop9Madr, false, kSif0IopEnd, ReadIopTag, [] {});
    return Sif::EeReadStep(s, eeDmaChannel(kSif0Channel), kSif0Number, true) || iop;
  });
}

} // namespace

void sif0DmaStart()
{
  Sif::SetControlBits(kSif0ControlRunning);
  sif0State.ee.end = 0;
  sif0State.ee.busy = 1;
  eeSetEventDmaStall(kEeEventSif0Dma, false);
  RunSif0();
}

void sif0IopDmaStart()
{
  sif0State.iop.busy = 1;
  sif0State.iop.end = 0;
  sif0Transfer();
}

void sif0Transfer()
{
  RunSif0();
}

void sif0DmaEvent()
{
  Sif::EndEeChannel(kSif0Channel, kSif0Number);
}

void sif0IopDmaEnd()
{
  Sif::EndIopChannel(Sif::kIop9Chcr, 2);
}
