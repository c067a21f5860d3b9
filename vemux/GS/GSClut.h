#pragma once

#include <cstdint>

class GSLocalMemory;

// The CLUT unit of the local memory: the 1 KiB palette buffer and the palettes expanded from it.
// Storage layout (8 KiB): the CLUT buffer at 0, palette32 (256 RGBA8 colours) at 2 KiB and
// palette64 (pairs of colours for 4-bit texels) at 4 KiB.
class GSClut
{
public:
  explicit GSClut(GSLocalMemory* memory);
  ~GSClut();
  GSClut(const GSClut&) = delete;
  GSClut& operator=(const GSClut&) = delete;

  GSLocalMemory* memory;
  uint8_t* storage = nullptr;
  uint32_t* palette32 = nullptr;
  uint64_t* palette64 = nullptr;
};
