// What the SMAP's register file, its EMAC3 block and its frame path share.
#pragma once

#include <cstdint>
#include <mutex>

// The reset lock guards the receive state the storing threads share with the IOP: the receive
// descriptors, SMAP_R_RXFIFO_RD_PTR, rxBdIndex and the write position. The counter lock guards
// SMAP_R_RXFIFO_FRAME_CNT and is taken inside the reset lock.
std::mutex& SmapResetLock();
std::mutex& SmapCounterLock();

// SMAP_R_TXFIFO_CTRL and SMAP_R_RXFIFO_CTRL bit 0.
void SmapResetTx();
void SmapResetRx();
// SMAP_R_RXFIFO_FRAME_DEC.
void SmapDecrementRxFrameCount();

// The EMAC3 block at 0x10002000-0x1000206F: a halfword store, which acts when it completes a
// register (its second halfword). A 32-bit read of a register is the mirror's word as it stands.
bool SmapIsEmac3(uint32_t address);
void Emac3Write16(uint32_t address, uint16_t value);

// Copies through a 16 KiB FIFO ring, wrapping at its end.
void CopyIntoSmapRing(uint8_t* ring, uint32_t position, const uint8_t* source, uint32_t bytes);
void CopyOutOfSmapRing(uint8_t* destination, const uint8_t* ring, uint32_t position, uint32_t bytes);
