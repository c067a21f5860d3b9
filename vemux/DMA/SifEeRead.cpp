// The EE side of SIF0 and SIF2: quadwords out of the FIFO into EE memory, in normal mode or along
// a destination chain whose tags come through the FIFO.
#include "vemux/DMA/SifSides.h"

#include "vemux/DMA/DmaChannel.h"
#include "vemux/DMA/DmaCopy.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeScheduler.h"

#include "common/Logger.h"

#include <algorithm>

namespace {

constexpr uint32_t kStallSourceSif0 = 1;
constexpr int32_t kMaxQuadwords = 32;

bool ChainMode(const EeDmaChannelRegs& channel)
{
  return ((channel.CHCR >> 2) & 3) == 1;
}

void PublishStallAddress(uint32_t madr)
{
  if (((eeHwRegister32(EeReg::DmacCtrl) >> 4) & 3) != kStallSourceSif0)
    return;
  uint32_t& stadr = eeHwRegister32(kDmacStallAddress);
  stadr = (stadr & 0x80000000) | (madr & 0x7FFFFFFF);
}

// The next destination tag, out of the FIFO.
void TakeTag(SifChannelState& state, EeDmaChannelRegs& channel, bool sif0)
{
  if (!sif0)
    LogVerboseWarning("SIF2 EE Chain?!");
  EeDmaTag tag;
  state.fifo.Read(tag.words, 4);
  channel.LoadTag(tag);
  channel.MADR = tag.Address();
  if (((channel.CHCR & kDmaChcrTie) && tag.Irq()) || tag.Id() == kDmaTagEnd)
    state.ee.end = 1;
  if (sif0 && tag.Id() == 0)
    PublishStallAddress(channel.MADR);
}

// Up to QWC quadwords out of the FIFO; false when fewer than 4 words are held.
bool MoveData(SifChannelState& state, EeDmaChannelRegs& channel, uint32_t number, bool sif0)
{
  const int32_t n = std::min({state.fifo.size / 4, static_cast<int32_t>(channel.QWC), kMaxQuadwords});
  if (n <= 0)
    return false;
  uint8_t* memory = channel.TranslateOrFault(channel.MADR, number, true);
  if (!memory)
  {
    LogVerboseWarning("Write Fifo to EE: ptag == NULL");
    return true;
  }
  uint32_t words[4 * kMaxQuadwords];
  state.fifo.Read(words, 4 * n);
  dmaCopyToMemory(memory, words, 16 * n);
  channel.MADR += 16 * n;
  state.ee.cycles += n;
  channel.QWC -= n;
  if (sif0 && channel.QWC == 0)
    PublishStallAddress(channel.MADR);
  return true;
}

} // namespace

void Sif::FinishEeSide(SifChannelState& state, int32_t event, bool clearStall)
{
  state.ee.end = 0;
  state.ee.busy = 0;
  if (state.ee.cycles == 0)
    state.ee.cycles = 1;
  if (clearStall)
    eeSetEventDmaStall(event, false);
  eeScheduleEvent(event, 2 * state.ee.cycles);
}

bool Sif::EeReadStep(SifChannelState& state, EeDmaChannelRegs& channel, uint32_t number, bool sif0)
{
  // A side with nothing left to move ends even when the FIFO is empty: at the end of its chain,
  // or in normal mode, whose last block has no end tag to set `end`.
  const bool done = channel.QWC == 0 && (state.ee.end || !ChainMode(channel));
  if (!state.ee.busy || !(state.fifo.size >= 4 || done))
    return false;
  if (!(channel.CHCR & kDmaChcrRunning))
  {
    state.ee.end = 0;
    state.ee.busy = 0;
    return true;
  }
  if (done)
  {
    FinishEeSide(state, sif0 ? kEeEventSif0Dma : kEeEventSif2Dma, sif0);
    return true;
  }
  bool progress = false;
  if (channel.QWC == 0 && state.fifo.size >= 4)
  {
    TakeTag(state, channel, sif0);
    progress = true;
  }
  return MoveData(state, channel, number, sif0) || progress;
}
