// Copies between the memory behind a translated DMA address and an engine's own buffer. Inside the
// scratchpad a copy wraps at its end, as scratchpad addresses do; elsewhere it runs on in host
// memory, where the EE memory block leaves room for the longest block a channel moves.
#pragma once

#include <cstdint>

void dmaCopyToMemory(uint8_t* memory, const void* source, uint32_t bytes);
void dmaCopyFromMemory(void* destination, const uint8_t* memory, uint32_t bytes);
// The memory `bytes` further on, wrapping inside the scratchpad.
uint8_t* dmaAdvance(uint8_t* memory, uint32_t bytes);
inline const uint8_t* dmaAdvance(const uint8_t* memory, uint32_t bytes)
{
  return dmaAdvance(const_cast<uint8_t*>(memory), bytes);
}
// The scratchpad byte at `offset` (taken modulo its size).
uint8_t* dmaScratchpad(uint32_t offset);
