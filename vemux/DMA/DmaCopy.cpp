#include "vemux/DMA/DmaCopy.h"

#include "vemux/EE/EeMemoryBlock.h"

#include <algorithm>
#include <cstring>

namespace {

// The offset of `memory` in the scratchpad, or -1 when it lies elsewhere.
int64_t ScratchpadOffset(const uint8_t* memory)
{
  if (!eeMemBase)
    return -1;
  const uintptr_t start = reinterpret_cast<uintptr_t>(eeMemBase) + kEeScratchpadOffset;
  const uintptr_t at = reinterpret_cast<uintptr_t>(memory);
  if (at < start || at >= start + kEeScratchpadSize)
    return -1;
  return static_cast<int64_t>(at - start);
}

// Calls copy(scratchpad piece, buffer offset, bytes) for each piece up to the scratchpad's end.
template <typename Copy>
void ForEachScratchpadPiece(uint32_t offset, uint32_t bytes, Copy copy)
{
  uint32_t done = 0;
  while (done < bytes)
  {
    const uint32_t piece = std::min(bytes - done, kEeScratchpadSize - offset);
    copy(dmaScratchpad(offset), done, piece);
    done += piece;
    offset = 0;
  }
}

} // namespace

uint8_t* dmaScratchpad(uint32_t offset)
{
  return eeMemBase + kEeScratchpadOffset + (offset & (kEeScratchpadSize - 1));
}

uint8_t* dmaAdvance(uint8_t* memory, uint32_t bytes)
{
  const int64_t offset = ScratchpadOffset(memory);
  return offset < 0 ? memory + bytes : dmaScratchpad(static_cast<uint32_t>(offset) + bytes);
}

void dmaCopyToMemory(uint8_t* memory, const void* source, uint32_t bytes)
{
  const uint8_t* in = static_cast<const uint8_t*>(source);
  const int64_t offset = ScratchpadOffset(memory);
  if (offset < 0)
  {
    std::memcpy(memory, in, bytes);
    return;
  }
  ForEachScratchpadPiece(static_cast<uint32_t>(offset), bytes,
                         [in](uint8_t* piece, uint32_t at, uint32_t n) { std::memmove(piece, in + at, n); });
}

void dmaCopyFromMemory(void* destination, const uint8_t* memory, uint32_t bytes)
{
  uint8_t* out = static_cast<uint8_t*>(destination);
  const int64_t offset = ScratchpadOffset(memory);
  if (offset < 0)
  {
    std::memcpy(out, memory, bytes);
    return;
  }
  ForEachScratchpadPiece(static_cast<uint32_t>(offset), bytes,
                         [out](uint8_t* piece, uint32_t at, uint32_t n) { std::memmove(out + at, piece, n); });
}
