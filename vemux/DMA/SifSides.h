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

// The EE side that takes quadwords out of the FIFO into memory, for SIF0 (`sif0` set: it updates
// D_STADR as stall source 1 and clears its event's stall mark at the end) and SIF2. Runs when the
// side is busy; true when it made progress.
bool EeReadStep(SifChannelState& state, EeDmaChannelRegs& channel, uint32_t number, bool sif0);
// The EE side's end: its completion event 2 cycles per quadword moved ahead.
void FinishEeSide(SifChannelState& state, int32_t event, bool clearStall);

} // namespace Sif
