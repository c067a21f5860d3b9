#pragma once

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <cstdint>

// Page and block geometry of the pixel formats, and the alpha validity of a target, as several of
// the texture cache's files ask for them.
namespace GSTextureCacheGeometry
{
inline int32_t PageWidth(uint32_t psm)
{
  return static_cast<int32_t>(g_gs_format_table[psm].page_size.x);
}

inline int32_t PageHeight(uint32_t psm)
{
  return static_cast<int32_t>(g_gs_format_table[psm].page_size.y);
}

// The rectangle widened to whole blocks of the format.
inline GSRect AlignToBlocks(const GSRect& r, uint32_t psm)
{
  const GSExtent& bs = g_gs_format_table[psm & 63].block_size;
  return GSRects::AlignOutward(r, bs.x, bs.y);
}

// v rounded up to a multiple of `multiple` (positive).
inline int32_t RoundUp(int32_t v, int32_t multiple)
{
  return (v + multiple - 1) / multiple * multiple;
}

// The GPU copy of the target holds some of its alpha bits.
inline bool HasValidAlpha(const GSTextureCache::Target* t)
{
  return t->valid_alpha_low || t->valid_alpha_high;
}
} // namespace GSTextureCacheGeometry
