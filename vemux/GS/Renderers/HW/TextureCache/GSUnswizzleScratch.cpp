#include "vemux/GS/Renderers/HW/TextureCache/GSUnswizzleScratch.h"

#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <cstdlib>
#include <limits>

GSUnswizzleScratch::~GSUnswizzleScratch()
{
  std::free(m_own);
}

uint8_t* GSUnswizzleScratch::Get(uint64_t bytes)
{
  if (bytes <= GSTextureCache::kUnswizzleBufferSize && GSTextureCache::unswizzle_buffer)
    return GSTextureCache::unswizzle_buffer;
  if (bytes == 0 || bytes > std::numeric_limits<size_t>::max() - 31)
    return nullptr;
  std::free(m_own);
  m_own = static_cast<uint8_t*>(std::aligned_alloc(32, (bytes + 31) & ~uint64_t{31}));
  return m_own;
}

GSTexelReader GSTexelReaderFor(uint32_t psm, bool indices)
{
  const GSFormatInfo& f = g_gs_format_table[psm & 63];
  if (indices && f.pal != 0)
    return {f.read_texture_indexed, 1};
  return {f.read_texture, 4};
}
