#pragma once

#include "vemux/GS/GSLocalMemory.h"

#include <cstddef>
#include <cstdint>

// Memory that texels read out of local memory are unswizzled into before an upload: the cache's
// shared buffer when the job fits in it, else a 32-byte-aligned allocation the job owns, freed
// with this object. Sizes come from GS registers, so they are taken as 64-bit values.
class GSUnswizzleScratch
{
public:
  GSUnswizzleScratch() = default;
  ~GSUnswizzleScratch();
  GSUnswizzleScratch(const GSUnswizzleScratch&) = delete;
  GSUnswizzleScratch& operator=(const GSUnswizzleScratch&) = delete;

  // Room for `bytes`; null when that much cannot be had.
  uint8_t* Get(uint64_t bytes);

private:
  uint8_t* m_own = nullptr;
};

// A format's texture reader with the bytes per texel it writes: palette indices (one byte) when
// indices are asked of a palette format, RGBA8 colours otherwise.
struct GSTexelReader
{
  GSReadTextureFn read;
  uint32_t bytes;

  // Scratch rows for `width` texels: padded to a multiple of 32 bytes.
  uint64_t Pitch(int64_t width) const { return (static_cast<uint64_t>(width) * bytes + 31) & ~uint64_t{31}; }
};
GSTexelReader GSTexelReaderFor(uint32_t psm, bool indices);
