// The MFIFO: with DMAC_CTRL's MFD field at 2 (VIF1) or 3 (GIF), the from-scratchpad channel writes
// into a ring in EE memory (base DMAC_RBOR, size mask DMAC_RBSR) that the drain channel reads.
#pragma once

#include <cstdint>

// The drains' waits for ring data, kept by their channels: the GIF DMA's ring state is
// kMfifoRingEmpty while the GIF found the ring empty, bit 4 of VIF1's inProgress while VIF1 did.
inline constexpr uint32_t kMfifoRingEmpty = 0x10;

// Copies `qwc` quadwords to the ring from the offset of `madr` within it, wrapping once at its
// end (a count larger than the ring loses what does not fit). False, writing nothing, when the
// ring's base has no host memory.
bool mfifoRingWrite(uint32_t madr, const void* source, uint32_t qwc);
// After a write has ended: resumes the drain channel when it waits for ring data.
void mfifoResumeAfterWrite();

// The ring's first byte (D_RBOR) and its size in bytes (D_RBSR + 16), and `address` moved into it
// (D_RBOR + (address & D_RBSR)).
uint32_t mfifoRingBase();
uint32_t mfifoRingBytes();
uint32_t mfifoRingWrap(uint32_t address);
// The bytes written into the ring from `address` up to the from-scratchpad channel's MADR (the
// write position), counted around the ring's end.
uint32_t mfifoRingAvailable(uint32_t address);
