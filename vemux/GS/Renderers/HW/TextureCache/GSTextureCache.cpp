#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSDownloadTexture.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"

#include "common/Assertions.h"
#include "common/HashCombine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// The records of the cache, their ownership and the memory counters.

GSTextureCache* g_active_texture_cache = nullptr;
uint8_t* GSTextureCache::unswizzle_buffer = nullptr;
uint32_t GSTextureCache::live_caches = 0;
std::vector<std::pair<GSTextureCache::HashCacheMap::iterator, uint32_t>> GSTextureCache::hash_cache_eviction_list;

GSTextureCache::GSTextureCache(GSRendererHWServices& renderer_, GSLocalMemory& mem_) : renderer(renderer_), mem(mem_)
{
  block_offset_cache.reserve(65535);
  live_caches++;
  if (!unswizzle_buffer)
    unswizzle_buffer = static_cast<uint8_t*>(std::aligned_alloc(32, kUnswizzleBufferSize));
  if (!unswizzle_buffer)
  {
    ReportAssertionFailure("\\vemux\\vemux\\GS\\Renderers\\HW\\GSTextureCache", 103, "GSTextureCache::GSTextureCache",
                           "Failed to allocate unswizzle buffer");
    // Every upload unswizzles through this buffer; there is no way on without it.
    std::fprintf(stderr, "GSTextureCache: out of memory: cannot allocate the unswizzle buffer\n");
    std::fflush(stderr);
    std::abort();
  }
}

GSTextureCache::~GSTextureCache()
{
  // The records' destructors book their textures off the active cache: while this one empties,
  // that is this one, whichever cache is active around it.
  GSTextureCache* const active = std::exchange(g_active_texture_cache, this);
  DropAll(true, true, true);
  // The draw's own source outlives a DropAll; the cache that made it deletes it.
  DropTemporarySource();
  g_active_texture_cache = active == this ? nullptr : active;
  // The scratch and the eviction list are shared by every cache: the last one frees them.
  if (--live_caches == 0)
  {
    hash_cache_eviction_list.clear();
    std::free(unswizzle_buffer);
    unswizzle_buffer = nullptr;
  }
  uint32_download_texture.reset();
  uint16_download_texture.reset();
  color_download_texture.reset();
}

uint64_t GSTextureCache::TextureBytes(const GSTexture* texture)
{
  const uint64_t pixels = uint64_t(uint32_t(texture->GetWidth())) * uint32_t(texture->GetHeight());
  return texture->GetFormat() == GSTextureFormat::UNorm8 ? pixels : pixels * 4;
}

GSTextureCache::HashCacheMap::iterator GSTextureCache::RemoveFromHashCache(HashCacheMap::iterator entry)
{
  GSTexture* texture = entry->second.texture;
  (entry->second.is_replacement ? hash_cache_replacement_memory_usage : hash_cache_memory_usage) -=
    TextureBytes(texture);
  g_active_gs_device->ReturnToPool(texture);
  return hash_cache.erase(entry);
}

void GSTextureCache::DropTemporarySource()
{
  // The cache forgets the source before it is deleted, so nothing reached from its destructor
  // finds it. Like a listed source, it gives back its reference of a hash-cache entry.
  Source* source = std::exchange(temporary_source, nullptr);
  if (source && source->from_hash_cache)
  {
    if (--source->from_hash_cache->refcount == 0)
      source->from_hash_cache->age = 0;
  }
  delete source;
}

// -- SourceRegion --

void GSTextureCache::SourceRegion::SetX(int32_t min_x, int32_t max_x)
{
  bits = (bits & ~uint64_t{0xFFFFFFFF}) | uint64_t{static_cast<uint16_t>(min_x)} |
         uint64_t{static_cast<uint16_t>(max_x)} << 16;
}

void GSTextureCache::SourceRegion::SetY(int32_t min_y, int32_t max_y)
{
  bits = (bits & 0xFFFFFFFFu) | uint64_t{static_cast<uint16_t>(min_y)} << 32 |
         uint64_t{static_cast<uint16_t>(max_y)} << 48;
}

GSRect GSTextureCache::SourceRegion::ToRect(int32_t tw, int32_t th) const
{
  return {HasX() ? MinX() : 0, HasY() ? MinY() : 0, HasX() ? MaxX() : tw, HasY() ? MaxY() : th};
}

GSSize GSTextureCache::SourceRegion::GetSize(int32_t tw, int32_t th) const
{
  return {HasX() ? MaxX() - MinX() : tw, HasY() ? MaxY() - MinY() : th};
}

GSTextureCache::SourceRegion GSTextureCache::SourceRegion::AtLevel(int level) const
{
  SourceRegion r = *this;
  if (level == 0)
    return r;
  if (HasX())
    r.SetX(MinX() >> level, (MinX() >> level) + std::max(1, (MaxX() - MinX()) >> level));
  if (HasY())
    r.SetY(MinY() >> level, (MinY() >> level) + std::max(1, (MaxY() - MinY()) >> level));
  return r;
}

GSTextureCache::SourceRegion GSTextureCache::SourceRegion::FromClamp(const GIFRegTEX0& TEX0, const GIFRegCLAMP& CLAMP)
{
  // One direction: region repeat wraps inside (MAX, MIN | MAX], region clamp keeps [MIN, MAX];
  // a part that spans the whole texture is left out.
  const auto part = [](uint32_t mode, int32_t min, int32_t max, int32_t size, int32_t* lo, int32_t* hi) {
    if (mode == 3 && min != 0)
    {
      const int32_t span = (min | max) - max + 1;
      if (span >= size && (max == 0 || span > size))
        return false;
      *lo = max;
      *hi = (min | max) + 1;
      return true;
    }
    if (mode == 2 && max >= min && (max - min + 1 < size || max >= size))
    {
      *lo = min;
      *hi = max + 1;
      return true;
    }
    return false;
  };
  SourceRegion region;
  int32_t lo, hi;
  if (part(CLAMP.WMS, CLAMP.MINU, CLAMP.MAXU, 1 << TEX0.TW, &lo, &hi))
    region.SetX(lo, hi);
  if (part(CLAMP.WMT, CLAMP.MINV, CLAMP.MAXV, 1 << TEX0.TH, &lo, &hi))
    region.SetY(lo, hi);
  return region;
}

// -- Surfaces --

GSTextureCache::Source::Source(const GIFRegTEX0& TEX0_, const GIFRegTEXA& TEXA_)
{
  TEX0 = TEX0_;
  TEXA = TEXA_;
  end_block = 0x3FFF;
  is_32bit_format = g_gs_format_table[TEX0.PSM].bpp != 16;
  pending_writes.reserve(3);
}

GSTextureCache::Source::~Source()
{
  if (texture && !shared_texture && !from_hash_cache)
  {
    GSTextureCache& cache = *g_active_texture_cache;
    (from_target ? cache.target_memory_usage : cache.source_memory_usage) -= TextureBytes(texture);
    g_active_gs_device->ReturnToPool(texture);
  }
}

GSTextureCache::Target::Target(const GIFRegTEX0& TEX0_, int32_t type_) : type(type_), used(type_ == RenderTarget)
{
  TEX0.U64 = TEX0_.U64 & ((uint64_t{1} << 26) - 1);
  end_block = TEX0.TBP0;
  is_32bit_format = g_gs_format_table[TEX0.PSM].bpp != 16;
  if (Is24BitFormat())
    alpha_min = alpha_max = 128;
}

GSTextureCache::Target::~Target()
{
  if (texture && !shared_texture)
  {
    g_active_texture_cache->target_memory_usage -= TextureBytes(texture);
    g_active_gs_device->ReturnToPool(texture);
  }
}

// -- Keys --

bool GSTextureCache::HashCacheKey::operator==(const HashCacheKey& other) const
{
  return TEX0_hash == other.TEX0_hash && CLUT_hash == other.CLUT_hash && TEX0.U64 == other.TEX0.U64 &&
         TEXA.U64 == other.TEXA.U64 && region_width == other.region_width && region_height == other.region_height;
}

size_t GSTextureCache::HashCacheKeyHash::operator()(const HashCacheKey& key) const
{
  const uint64_t region = uint64_t{key.region_width} | uint64_t{key.region_height} << 32;
  const uint64_t parts[5] = {key.TEX0_hash, key.CLUT_hash, key.TEX0.U64, key.TEXA.U64, region};
  uint64_t seed = 0;
  for (const uint64_t part : parts)
    seed = HashCombine(seed, Fnv1a64(&part, sizeof(part)));
  return seed;
}

bool GSTextureCache::BlockOffsetLayout::operator==(const BlockOffsetLayout& other) const
{
  return psm == other.psm && bp == other.bp && bw == other.bw && rect.left == other.rect.left &&
         rect.top == other.rect.top && rect.right == other.rect.right && rect.bottom == other.rect.bottom;
}

size_t GSTextureCache::BlockOffsetKeyHash::operator()(const BlockOffsetKey& key) const
{
  uint64_t h = 0x9E3779B9;
  for (const BlockOffsetLayout* side : {&key.a, &key.b})
  {
    const uint32_t fields[7] = {side->psm,
                                side->bp,
                                side->bw,
                                static_cast<uint32_t>(side->rect.left),
                                static_cast<uint32_t>(side->rect.top),
                                static_cast<uint32_t>(side->rect.right),
                                static_cast<uint32_t>(side->rect.bottom)};
    for (const uint32_t field : fields)
      h ^= Fnv1a64(&field, sizeof(field)) << 1;
  }
  return Fnv1a64(&h, sizeof(h));
}
