#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSAlphaRange.h"
#include "vemux/GS/GSFmvState.h"
#include "vemux/GS/GSHash.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"
#include "vemux/GS/Renderers/HW/Replacements/GSTextureReplacements.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSUnswizzleScratch.h"

#include "common/Logger.h"

#include <algorithm>

// The hash cache: one GPU texture per distinct texture content, found by the hashes of its bytes
// in local memory and of its palette.

namespace {

// The texels of a level that the region covers (the whole level without one), and the same
// widened outward to whole blocks of the format.
struct LevelArea
{
  GSRect wanted;
  GSRect blocks;
};

LevelArea AreaOf(const GIFRegTEX0& TEX0, GSTextureCache::SourceRegion region)
{
  const GSExtent& bs = g_gs_format_table[TEX0.PSM].block_size;
  const GSRect wanted = region.ToRect(1 << TEX0.TW, 1 << TEX0.TH);
  return {wanted, GSRects::AlignOutward(wanted, bs.x, bs.y)};
}

// Formats whose texels take their alpha from TEXA: direct colour that is not 32-bit.
bool AlphaFromTexa(uint32_t psm)
{
  const GSFormatInfo& f = g_gs_format_table[psm];
  return f.pal == 0 && f.fmt != 0;
}

// The top level under the key and, when asked, each further level of the mip range, under the
// top level's key with its level number.
void DumpHashedTexture(GSRendererHWServices& renderer, GSLocalMemory& mem, const GSTextureCache::HashCacheKey& key,
                       const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA, const GSTextureCache::MipRange* lod,
                       GSTextureCache::SourceRegion region)
{
  GSTextureReplacements::DumpTexture(key, TEX0, TEXA, region, mem, 0);
  if (!lod || !g_gs_active_options.DumpReplaceableMipmaps)
    return;
  for (int32_t level = lod->first + 1; level <= lod->last; level++)
  {
    GSTextureReplacements::DumpTexture(key, renderer.MipLevelTex0(level), TEXA, region.AtLevel(level - lod->first),
                                       mem, static_cast<uint32_t>(level - lod->first));
  }
}

} // namespace

GSTextureCache::HashCacheKey GSTextureCache::HashCacheKey::WithoutCLUTHash() const
{
  HashCacheKey key = *this;
  key.CLUT_hash = 0;
  return key;
}

bool GSTextureCache::HashCacheKey::Create(const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA, const uint32_t* clut,
                                          const MipRange* lod, SourceRegion region, HashCacheKey* key)
{
  GSTextureCache& cache = *g_active_texture_cache;
  key->Reset();
  key->TEX0.U64 = TEX0.U64 & 0x3FFF00000ull;
  key->TEXA.U64 = AlphaFromTexa(TEX0.PSM) ? TEXA.U64 & 0xFF000080FFull : 0;
  if (clut)
    key->CLUT_hash = g_gs_xxh3_64bits(clut, g_gs_format_table[TEX0.PSM].pal == 16 ? 64 : 1024);
  key->region_width = static_cast<uint16_t>(region.HasX() ? region.MaxX() - region.MinX() : 0);
  key->region_height = static_cast<uint16_t>(region.HasY() ? region.MaxY() - region.MinY() : 0);

  GSHashState state;
  if (!g_gs_xxh3_64bits_reset(&state) || !cache.HashTexture(TEX0, TEXA, region, &state))
    return false;
  if (lod)
  {
    for (int32_t level = lod->first + 1; level <= lod->last; level++)
    {
      const GIFRegTEX0 level_tex0 = cache.renderer.MipLevelTex0(level);
      if (!cache.HashTexture(level_tex0, TEXA, region.AtLevel(level - lod->first), &state))
        return false;
    }
  }
  key->TEX0_hash = g_gs_xxh3_64bits_digest(&state);
  return true;
}

bool GSTextureCache::HashTexture(const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA, SourceRegion region,
                                 GSHashState* state)
{
  const GSFormatInfo& f = g_gs_format_table[TEX0.PSM];
  const LevelArea area = AreaOf(TEX0, region);
  const GSSize size = region.GetSize(1 << TEX0.TW, 1 << TEX0.TH);
  const bool whole_words = f.channel_mask == 0xFFFFFFFFu;
  if (size.width >= static_cast<int32_t>(f.block_size.x) && size.height >= static_cast<int32_t>(f.block_size.y) &&
      !region.HasX() && region.MinY() == 0 && whole_words)
  {
    // The format owns every bit of its blocks: the swizzled blocks themselves identify it.
    for (int32_t y = area.blocks.top; y < area.blocks.bottom; y += f.block_size.y)
    {
      for (int32_t x = area.blocks.left; x < area.blocks.right; x += f.block_size.x)
      {
        const uint32_t block = BlockNumberInLayout(TEX0.PSM, x, y, TEX0.TBP0, TEX0.TBW);
        if (!g_gs_xxh3_64bits_update(state, mem.storage + size_t{block} * 256, 256))
          return false;
      }
    }
    return true;
  }

  const GSRect& blocks = area.blocks;
  const GSRect& wanted = area.wanted;
  if (GSRects::IsEmpty(wanted))
    return true;
  const GSTexelReader reader = GSTexelReaderFor(TEX0.PSM, true);
  const uint64_t pitch = reader.Pitch(blocks.right - blocks.left);
  GSUnswizzleScratch scratch_memory;
  uint8_t* scratch = scratch_memory.Get(pitch * static_cast<uint64_t>(blocks.bottom - blocks.top));
  if (!scratch || pitch > 0x7FFFFFFF)
  {
    LogError("Failed to allocate scratch for texture hash");
    return false;
  }
  reader.read(mem, GSSwizzleOffset(TEX0.TBP0, TEX0.TBW, TEX0.PSM), blocks, scratch, static_cast<int>(pitch), TEXA);

  const uint8_t* first = scratch + (wanted.top - blocks.top) * pitch + (wanted.left - blocks.left) * reader.bytes;
  const uint64_t row_bytes = uint64_t(wanted.right - wanted.left) * reader.bytes;
  const uint64_t rows = static_cast<uint64_t>(wanted.bottom - wanted.top);
  if (row_bytes == pitch)
    return g_gs_xxh3_64bits_update(state, first, pitch * rows);
  for (uint64_t row = 0; row < rows; row++)
  {
    if (!g_gs_xxh3_64bits_update(state, first + row * pitch, row_bytes))
      return false;
  }
  return true;
}

bool GSTextureCache::LoadTextureLevel(const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA, SourceRegion region,
                                      GSLocalMemory& mem, bool indices, GSTexture* texture, int level,
                                      uint8_t* alpha_range)
{
  // The level is placed at the texture's origin, and what lies beyond the texture the device
  // gave is left out.
  const LevelArea area = AreaOf(TEX0, region);
  const int32_t level_width = std::max(1, texture->GetWidth() >> level);
  const int32_t level_height = std::max(1, texture->GetHeight() >> level);
  GSRect wanted = area.wanted;
  wanted.right = std::min(wanted.right, wanted.left + level_width);
  wanted.bottom = std::min(wanted.bottom, wanted.top + level_height);
  if (GSRects::IsEmpty(wanted))
    return true;
  const GSExtent& bs = g_gs_format_table[TEX0.PSM].block_size;
  const GSRect blocks = GSRects::AlignOutward(wanted, bs.x, bs.y);
  const GSRect placed = GSRects::Offset(wanted, -wanted.left, -wanted.top);
  const GSTexelReader reader = GSTexelReaderFor(TEX0.PSM, indices);
  const GSSwizzleOffset off(TEX0.TBP0, TEX0.TBW, TEX0.PSM);

  GSTexture::Map map;
  if (!alpha_range && GSRects::Equal(blocks, wanted) && texture->MapForWrite(map, &placed, level))
  {
    reader.read(mem, off, blocks, map.bits, static_cast<int>(map.pitch), TEXA);
    texture->UnmapWrite();
    return true;
  }

  const uint64_t pitch = reader.Pitch(blocks.right - blocks.left);
  GSUnswizzleScratch scratch_memory;
  uint8_t* scratch = scratch_memory.Get(pitch * static_cast<uint64_t>(blocks.bottom - blocks.top));
  if (!scratch || pitch > 0x7FFFFFFF)
  {
    LogError("Failed to allocate scratch for a %dx%d texture level", wanted.right - wanted.left,
             wanted.bottom - wanted.top);
    return false;
  }
  reader.read(mem, off, blocks, scratch, static_cast<int>(pitch), TEXA);
  const uint8_t* first = scratch + (wanted.top - blocks.top) * pitch + (wanted.left - blocks.left) * reader.bytes;
  if (alpha_range)
  {
    GSScanRgba8AlphaRange(alpha_range, first, static_cast<uint32_t>(placed.right),
                          static_cast<uint32_t>(placed.bottom), static_cast<uint32_t>(pitch));
  }
  texture->Upload(placed, first, static_cast<uint32_t>(pitch), level);
  return true;
}

GSTextureCache::HashCacheEntry* GSTextureCache::LookupHashCache(const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA,
                                                                bool& paltex, const uint32_t* clut,
                                                                const MipRange* lod, SourceRegion region)
{
  // Textures are cached when preloading is on and they are small enough; the indexed formats
  // that live in the alpha bits of 32-bit words even when preloading is only partial. Dumping and
  // replacements need the key of every texture. The frames of a full-motion video are dumped only
  // when the options ask for them.
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  const bool dump = o.DumpReplaceableTextures &&
                    (o.DumpTexturesWithFMVActive || !g_fmv_playing.load(std::memory_order_relaxed)) &&
                    (g_gs_format_table[TEX0.PSM].pal != 0 ? o.DumpPaletteTextures : o.DumpDirectTextures);
  const bool replace = o.LoadTextureReplacements && GSTextureReplacements::HasAnyReplacementFiles();
  bool can_cache = TEX0.PSM >= 27 && TEX0.PSM <= 44 ? IsPreloadable(TEX0)
                                                    : o.texture_preloading == 2 && TEX0.TW <= 10 && TEX0.TH <= 10;
  if (!can_cache && !dump && !replace)
    return nullptr;

  // Palette indices are shared by every palette: the palette is applied on the GPU. A dump or a
  // replacement is named with its palette, so the key keeps it then.
  HashCacheKey key;
  if (!HashCacheKey::Create(TEX0, TEXA, paltex && !dump && !replace ? nullptr : clut, lod, region, &key))
    return nullptr;
  if (dump)
    DumpHashedTexture(renderer, mem, key, TEX0, TEXA, lod, region);

  auto it = hash_cache.find(key);
  if (it == hash_cache.end() && paltex && (dump || replace))
    it = hash_cache.find(key.WithoutCLUTHash());
  if (it != hash_cache.end())
  {
    HashCacheEntry& entry = it->second;
    paltex = paltex && entry.texture->GetFormat() == GSTextureFormat::UNorm8;
    entry.refcount++;
    return &entry;
  }

  if (replace)
  {
    bool pending = false;
    uint8_t alpha[2] = {0, 255};
    if (GSTexture* texture = GSTextureReplacements::FindReplacementTexture(key, lod != nullptr, &pending, alpha))
    {
      paltex = false;
      hash_cache_replacement_memory_usage += TextureBytes(texture);
      return &hash_cache.emplace(key, HashCacheEntry{texture, 1, 0, alpha[0], alpha[1], true, true}).first->second;
    }
    if (pending || (paltex && GSTextureReplacements::HasReplacementForAnyPalette(key)))
    {
      // Cached with its palette applied, so that the replacement (or one for another palette)
      // can take its place later.
      paltex = false;
      can_cache = true;
    }
  }
  if (!can_cache)
  {
    if (!paltex || TEX0.TW > 10 || TEX0.TH > 10)
      return nullptr;
    paltex = !dump;
  }
  if (paltex)
    key.CLUT_hash = 0;

  const GSSize size = region.GetSize(1 << TEX0.TW, 1 << TEX0.TH);
  int32_t levels = 1;
  if (lod)
  {
    levels = g_gs_active_options.hw_mipmap
               ? std::min(GSDevice::MipLevelsForSize(size.width, size.height), lod->last - lod->first + 1)
               : -1;
  }
  GSDevice& device = *g_active_gs_device;
  GSTexture* texture = device.GetPooledTexture(size.width, size.height, levels,
                                               paltex ? GSTextureFormat::UNorm8 : GSTextureFormat::Color, false);
  if (!texture)
    return nullptr;

  uint8_t alpha[2] = {0, 255};
  bool loaded = LoadTextureLevel(TEX0, TEXA, region, mem, paltex, texture, 0, paltex ? nullptr : alpha);
  const int32_t first = lod ? lod->first : 0;
  for (int32_t i = 1; loaded && i < texture->GetMipmapLevels() && first + i <= 6; i++)
  {
    uint8_t level_alpha[2] = {0, 255};
    loaded = LoadTextureLevel(renderer.MipLevelTex0(first + i), TEXA, region.AtLevel(i), mem, paltex, texture, i,
                              paltex ? nullptr : level_alpha);
    alpha[0] = std::min(alpha[0], level_alpha[0]);
    alpha[1] = std::max(alpha[1], level_alpha[1]);
  }
  if (!loaded)
  {
    device.ReturnToPool(texture);
    return nullptr;
  }

  hash_cache_memory_usage += TextureBytes(texture);
  return &hash_cache.emplace(key, HashCacheEntry{texture, 1, 0, alpha[0], alpha[1], !paltex, false}).first->second;
}

void GSTextureCache::InjectHashCacheTexture(const HashCacheKey& key, GSTexture* texture, uint8_t alpha_min,
                                            uint8_t alpha_max)
{
  hash_cache_replacement_memory_usage += TextureBytes(texture);
  const auto it = hash_cache.find(key);
  if (it == hash_cache.end())
  {
    hash_cache.emplace(key, HashCacheEntry{texture, 1, 0, alpha_min, alpha_max, true, true});
    return;
  }

  HashCacheEntry& entry = it->second;
  GSTexture* old = entry.texture;
  (entry.is_replacement ? hash_cache_replacement_memory_usage : hash_cache_memory_usage) -= TextureBytes(old);
  entry.age = 0;
  entry.alpha_min = alpha_min;
  entry.alpha_max = alpha_max;
  entry.valid_alpha_minmax = true;
  entry.is_replacement = true;
  for (Source* source : source_map.all_sources)
  {
    if (source->texture == old)
      source->texture = texture;
  }
  if (temporary_source && temporary_source->texture == old)
    temporary_source->texture = texture;
  g_active_gs_device->ReturnToPool(old);
  entry.texture = texture;
}
