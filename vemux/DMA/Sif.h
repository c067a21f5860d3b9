// The SIF: three channels between the EE and the IOP, each a DMA channel on both processors with a
// 128-word FIFO between them. SIF0 (EE channel 5, IOP channel 9) and SIF2 (7 and 2) carry data from
// the IOP to the EE, SIF1 (6 and 10) from the EE to the IOP. Both sides of a channel are modelled
// here: whichever side starts runs one loop that lets the writing side fill the FIFO and the
// reading side drain it until neither can go on. The IOP is reached through Ee::IopLinks.
#pragma once

#include <cstdint>

class SaveStateBase;

struct SifFifo
{
  uint32_t data[128];
  // Scratch of the SIF0 padding.
  uint32_t junk[4];
  int32_t readPos;
  int32_t writePos;
  int32_t size;

  int32_t Free() const { return 128 - size; }
  // Neither checks `size`: callers bound n by the free room or the words held.
  void Write(const uint32_t* from, int32_t n);
  void Read(uint32_t* to, int32_t n);
};

struct SifEeSide
{
  // The EE chain has reached its last tag; the EE side takes part in the loop.
  uint8_t end;
  uint8_t busy;
  uint8_t padding[2];
  // Quadwords moved in the current run.
  int32_t cycles;
};

struct SifIopSide
{
  uint8_t end;
  uint8_t busy;
  uint8_t padding[2];
  int32_t cycles;
  // Padding words still owed (SIF0).
  int32_t writeSize;
  // Words left in the current IOP block.
  int32_t counter;
  // The current IOP tag: word 0 the IOP address (bits 0-23), end of chain (bit 30), interrupt
  // (bit 31); word 1 the word count.
  uint32_t data[4];
};

struct SifChannelState
{
  SifFifo fifo;
  SifEeSide ee;
  SifIopSide iop;
};
static_assert(sizeof(SifChannelState) == 580);

extern SifChannelState sif0State;
extern SifChannelState sif1State;
extern SifChannelState sif2State;
// SIF1's EE side waits for the stall address (D_STADR).
extern bool sif1Stalled;

// Zeroes SIF0 and SIF1; SIF2 keeps its contents.
void sifReset();
// The "SIFdma" section: sif0State and sif1State raw. A loaded FIFO whose positions do not fit
// its ring refuses the load.
bool sifFreezeState(SaveStateBase& state);

// The EE side: starts of DMA channels 5, 6 and 7, the handlers of EE events 5 and 6, and the EE's
// reads of the SIF2 data port.
void sif0DmaStart();
void sif1DmaStart();
void sif2DmaStart();
void sif0DmaEvent();
void sif1DmaEvent();
void sif2ReadWord();

// The IOP side: starts of IOP DMA channels 9, 10 and 2 (the side set busy, then SIF0 and SIF1
// run), the loops run again, and the handlers of IOP events 2, 3 and 0.
void sif0IopDmaStart();
void sif1IopDmaStart();
void sif2IopDmaStart();
void sif0Transfer();
void sif1Transfer();
void sif0IopDmaEnd();
void sif1IopDmaEnd();
void sif2IopEvent();

// Installs the EE channels' starts, event handlers and save-state section.
void sifInstall();
