// The PS1 motion decoder on the IOP in PS1 mode: its command and status registers (0x1F801820,
// 0x1F801824) and its two DMA channels, 0 carrying commands and coded data into a 4 MiB input
// buffer and 1 carrying decoded pixels out. A whole output transfer is decoded at the moment the
// channel starts; there is no timing and no save-state section.
#pragma once

#include <cstdint>

// Words in each of the input and output buffers.
inline constexpr uint32_t kMdecBufferWords = 0x100000;

void mdecWriteCommand(uint32_t value);
// Bit 31 rebuilds the clamp table; nothing else changes.
void mdecWriteControl(uint32_t value);
uint32_t mdecReadCommand();
uint32_t mdecReadStatus();

// Channel 0 (input) and channel 1 (output) started with their registers. A transfer larger than
// a buffer is clipped to it.
void psxDma0(uint32_t madr, uint32_t bcr, uint32_t chcr);
void psxDma1(uint32_t madr, uint32_t bcr, uint32_t chcr);

// IOP hardware reset: the command word and the read position; the quantisation tables stay.
void mdecReset();
