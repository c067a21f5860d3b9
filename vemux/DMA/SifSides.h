// What the three SIF channels share: the IOP side reached through Ee::IopLinks (its RAM, DMA
// registers and events), the FIFO filled from or drained into either side, the SIF control
// register's running bits, and the EE side that reads a FIFO into memory (SIF0 and SIF2).
#pragma once

#include "vemux/DMA/Sif.h"

#include <cstdint>

struct EeDmaChannelRegs;

namespace Sif {

// IOP DMA registers by IOP address, and the GPU status register whose bit 26 shows an empty SIF2
// FIFO.
inline constexpr uint32_t kIop9Madr = 0x1F801520;
inline constexpr uint32_t kIop9Chcr = 0x1F801528;
inline constexpr uint32_t kIop9Tadr = 0x1F80152C;
inline constexpr uint32_t kIop10Madr = 0x1F801530;
inline constexpr uint32_t kIop10Chcr = 0x1F801538;
inline constexpr uint32_t kIop2Madr = 0x1F8010A0;
inline constexpr uint32_t kIop2Bcr = 0x1F8010A4;
inline constexpr uint32_t kIop2Chcr = 0x1F8010A8;
inline constexpr uint32_t kIopGpuStatus = 0x1F80F300;
inline constexpr uint32_t kIopChcrBusy = 1u << 24;
inline constexpr uint32_t kGpuStatusSif2Empty = 1u << 26;

// IOP events of the SIF.
inline constexpr int32_t kIopEventSif2 = 0;
inline constexpr int32_t kIopEventSif0End = 2;
inline constexpr int32_t kIopEventSif1End = 3;

uint32_t IopRegister(uint32_t address);
void SetIopRegister(uint32_t address, uint32_t value);
void ClearIopRegisterBits(uint32_t address, uint32_t bits);

// `n` words between the FIFO and IOP RAM from `address` on; every word's address is masked into
// RAM. Without IOP RAM the FIFO gets zeros and what it gives is dropped.
void FifoFromIop(SifFifo& fifo, uint32_t address, int32_t n);
void FifoToIop(SifFifo& fifo, uint32_t address, int32_t n);
void ReadIopWords(uint32_t address, uint32_t* to, int32_t n);

// Bits of the SIF control register 0x1000F240.
void SetControlBits(uint32_t bits);
void ClearControlBits(uint32_t bits);

// One loop of a channel: the cycle counts zeroed, `pass` run while it makes progress, then the
// channel's two control bits cleared.
template <typename Pass>
void RunLoop(SifChannelState& state, uint32_t controlBits, Pass pass)
{
  state.ee.cycles = 0;
  state.iop.cycles = 0;
  while (pass())
  {
  }
  ClearControlBits(controlBits);
}

// How a channel's IOP side ends: the message for a zero cycle count, its IOP event, whether a
// count above 1000 is halved (SIF0) and whether `end` stays set (SIF2, whose IOP event then
// completes channel 2).
struct IopSideEnd
{
  const char* zeroCycles;
  int32_t event;
  bool halveLongRuns;
  bool keepEnd;
};
// `iop.data` word 0 cleared, the side idle, and its completion event scheduled after the cycles
// of the run (at least 1).
void FinishIopSide(SifChannelState& state, const IopSideEnd& how);

// The IOP side that writes the FIFO (SIF0, SIF2), when busy: as much of the current block as fits
// from IOP RAM at the channel's MADR (`cycles` += words, or quadwords with `quadwordCycles`), then
// `afterCopy`; with the block done, the side's end after its last block, else `nextBlock`. A full
// FIFO ends the side only when its last block is in. True when it made progress.
template <typename NextBlock, typename AfterCopy>
bool IopWriteStep(SifChannelState& s, uint32_t madrRegister, bool quadwordCycles, const IopSideEnd& end,
                  NextBlock nextBlock, AfterCopy afterCopy)
{
  if (!s.iop.busy)
    return false;
  const int32_t free = s.fifo.Free();
  if (free <= 0)
  {
    if (!(s.iop.end && s.iop.counter == 0))
      return false;
    FinishIopSide(s, end);
    return true;
  }
  if (s.iop.counter > 0)
  {
    const int32_t n = s.iop.counter < free ? s.iop.counter : free;
    const uint32_t madr = IopRegister(madrRegister);
    FifoFromIop(s.fifo, madr, n);
    SetIopRegister(madrRegister, madr + 4 * n);
    s.iop.cycles += quadwordCycles ? n / 4 : n;
    s.iop.counter -= n;
    afterCopy();
  }
  else if (s.iop.end)
    FinishIopSide(s, end);
  else
    nextBlock();
  return true;
}

// The completions: EE channel `number` (at `base`) raises its interrupt and clears STR; IOP
// channel with CHCR at `chcr` clears its busy bit and raises its ICR2 flag `index`.
void EndEeChannel(uint32_t base, uint32_t number);
void EndIopChannel(uint32_t chcr, uint32_t index);

// The EE side that takes quadwords out of the FIFO into memory, for SIF0 (`sif0` set: it updates
// D_STADR as stall source 1 and clears its event's stall mark at the end) and SIF2. Runs when the
// side is busy; true when it made progress.
bool EeReadStep(SifChannelState& state, EeDmaChannelRegs& channel, uint32_t number, bool sif0);
// The EE side's end: its completion event 2 cycles per quadword moved ahead.
void FinishEeSide(SifChannelState& state, int32_t event, bool clearStall);

} // namespace Sif
