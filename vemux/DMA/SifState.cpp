// The SIF channels' state: reset, the "SIFdma" save-state section, and the EE side's entry points
// installed with the DMA controller.
#include "vemux/DMA/Sif.h"

#include "vemux/DMA/DmacRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/State/SaveState.h"
#include "vemux/State/SaveStateFreezes.h"

#include "common/Logger.h"

#include <cstring>

SifChannelState sif0State{};
SifChannelState sif1State{};
SifChannelState sif2State{};

namespace {

// Whether a loaded channel can drive its FIFO and blocks: positions inside the ring and agreeing
// with the count, flags 0 or 1, counts within what the channel ever sets.
bool Valid(const SifChannelState& s)
{
  const SifFifo& f = s.fifo;
  const bool positions = f.readPos >= 0 && f.readPos < 128 && f.writePos >= 0 && f.writePos < 128 && f.size >= 0 &&
                         f.size <= 128 && ((f.readPos + f.size) & 127) == f.writePos;
  const bool flags = s.ee.end <= 1 && s.ee.busy <= 1 && s.iop.end <= 1 && s.iop.busy <= 1;
  const bool counts = s.iop.writeSize >= 0 && s.iop.writeSize <= 3 && s.iop.counter >= 0 && s.iop.counter <= 0xFFFFF;
  return positions && flags && counts;
}

} // namespace

void sifReset()
{
  std::memset(&sif0State, 0, sizeof(sif0State));
  std::memset(&sif1State, 0, sizeof(sif1State));
  sif1Stalled = false;
}

bool sifFreezeState(SaveStateBase& state)
{
  if (!state.CheckSectionTag("SIFdma"))
    return false;
  SifChannelState loaded[2] = {sif0State, sif1State};
  state.TransferBytes(loaded, static_cast<int32_t>(sizeof(loaded)));
  if (state.HasError())
    return false;
  if (state.IsWriting())
    return true;
  for (int i = 0; i < 2; i++)
  {
    if (!Valid(loaded[i]))
    {
      LogError("SIFdma: the SIF%d FIFO of the save state does not fit its ring; state refused", i);
      return false;
    }
  }
  sif0State = loaded[0];
  sif1State = loaded[1];
  return true;
}

void sifInstall()
{
  dmacStartOperations[5] = sif0DmaStart;
  dmacStartOperations[6] = sif1DmaStart;
  dmacStartOperations[7] = sif2DmaStart;
  eeEventHandlers[kEeEventSif0Dma] = sif0DmaEvent;
  eeEventHandlers[kEeEventSif1Dma] = sif1DmaEvent;
  SaveStateFreezes().sifState = sifFreezeState;
}
