#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSAlphaRange.h"
#include "vemux/GS/GSHash.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"

#include "common/Logger.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Palettes shared by content, and palettes that render targets hold on the GPU.

namespace {

constexpr size_t kReservedPalettes = 4096;

size_t PaletteBytes(uint16_t entry_count)
{
  return size_t{entry_count} * sizeof(uint32_t);
}

} // namespace

void GSTextureCache::Palette::AlignedFree::operator()(uint32_t* p) const
{
  std::free(p);
}

GSTextureCache::Palette::Palette(const uint32_t* entries, uint16_t entry_count_, bool need_texture)
  : entry_count(entry_count_)
{
  // The allocation size is a multiple of the 64-byte alignment for both palette sizes.
  clut.reset(static_cast<uint32_t*>(std::aligned_alloc(64, PaletteBytes(entry_count))));
  if (!clut)
    throw std::bad_alloc();
  std::memcpy(clut.get(), entries, PaletteBytes(entry_count));
  if (need_texture)
    MakeTexture();
  uint8_t range[2];
  GSScanRgba8AlphaRange(range, clut.get(), entry_count, 1, entry_count * 4u);
  alpha_min = range[0];
  alpha_max = range[1];
}

GSTextureCache::Palette::~Palette()
{
  if (texture)
  {
    g_active_texture_cache->source_memory_usage -= TextureBytes(texture);
    g_active_gs_device->ReturnToPool(texture);
  }
}

bool GSTextureCache::Palette::MakeTexture()
{
  texture = g_active_gs_device->GetPooledTexture(entry_count, 1, 1, GSTextureFormat::Color, false);
  if (!texture)
  {
    LogError("Failed to allocate %ux1 texture for palette", entry_count);
    return false;
  }
  texture->Upload(GSRect{0, 0, entry_count, 1}, clut.get(), entry_count * 4u, 0);
  g_active_texture_cache->source_memory_usage += TextureBytes(texture);
  return true;
}

bool GSTextureCache::PaletteKey::operator==(const PaletteKey& other) const
{
  return entry_count == other.entry_count && std::memcmp(clut, other.clut, PaletteBytes(entry_count)) == 0;
}

size_t GSTextureCache::PaletteKeyHash::operator()(const PaletteKey& key) const
{
  return g_gs_xxh3_64bits(key.clut, PaletteBytes(key.entry_count));
}

GSTextureCache::PaletteCache::PaletteCache()
{
  for (auto& map : maps)
  {
    map.max_load_factor(1.0f);
    map.reserve(kReservedPalettes);
  }
}

void GSTextureCache::PaletteCache::Clear()
{
  for (auto& map : maps)
  {
    map.clear();
    map.reserve(kReservedPalettes);
  }
}

std::shared_ptr<GSTextureCache::Palette> GSTextureCache::PaletteCache::FindPalette(const uint32_t* entries,
                                                                                   uint16_t entry_count,
                                                                                   bool need_texture)
{
  auto& map = maps[entry_count == 16 ? 0 : 1];
  if (const auto it = map.find(PaletteKey{entries, entry_count}); it != map.end())
  {
    if (need_texture && !it->second->texture)
      it->second->MakeTexture();
    return it->second;
  }

  if (map.size() >= kReservedPalettes)
  {
    // Palettes that no source holds any more go before the map grows past its reserve.
    const size_t before = map.size();
    for (auto it = map.begin(); it != map.end();)
      it = it->second.use_count() <= 1 ? map.erase(it) : std::next(it);
    if (map.size() != before)
      map.reserve(std::max(map.size(), kReservedPalettes));
  }

  auto palette = std::make_shared<Palette>(entries, entry_count, need_texture);
  map.emplace(PaletteKey{palette->clut.get(), entry_count}, palette);
  return palette;
}

std::shared_ptr<GSTextureCache::Palette> GSTextureCache::FindPalette(const uint32_t* entries, uint16_t entry_count,
                                                                     bool need_texture)
{
  return palette_cache.FindPalette(entries, entry_count, need_texture);
}

GSTexture* GSTextureCache::FindPaletteInTarget(uint32_t cbp, uint32_t cpsm, uint32_t cbw, GSExtent* offset,
                                               float* scale, const GSSize& size)
{
  GSDevice& device = *g_active_gs_device;
  const GSRect area = {0, 0, size.width, size.height};
  for (Target* t : targets[Target::RenderTarget])
  {
    if (!t->used)
      continue;
    GSExtent at = {0, 0};
    if (t->TEX0.TBP0 == cbp)
    {
      if (t->TEX0.PSM != cpsm || (cbw != 0 && t->TEX0.TBW != cbw))
        continue;
      if (g_gs_active_options.UserHacks_native_scaling != 0 && t->scale > 1.0f)
      {
        // The palette is read at native size: the target goes down to scale 1 first.
        GSTexture* native = device.GetTextureLikeWithSizeVector(t->texture, t->unscaled_size, false, true);
        if (!native)
          return nullptr;
        device.StretchRectBetweenFormatsFull(t->texture, native, false, 32, 32);
        target_memory_usage += TextureBytes(native);
        target_memory_usage -= TextureBytes(t->texture);
        device.ReturnToPool(t->texture);
        t->texture = native;
        t->scale = 1.0f;
        t->downscaled = true;
      }
    }
    else
    {
      if (t->TEX0.TBP0 > cbp || g_gs_active_options.UserHacks_GPUTargetCLUTMode != 2 || cbp > t->end_block)
        continue;
      const BlockOffsetValue found = FindBlockOffsetInTarget(cbp, cbw, cpsm, area, t);
      if (!found.found)
        continue;
      at = {static_cast<uint32_t>(found.rect.left), static_cast<uint32_t>(found.rect.top)};
    }

    const GSRect placed = GSRects::Offset(area, static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
    bool dirty_there = false;
    for (const GSDirtyRegion& region : t->dirty)
      dirty_there |= !GSRects::IsEmpty(GSRects::Intersect(region.RectInFormat(t->TEX0.PSM, false), placed));
    if (dirty_there)
      continue;

    GSPaletteSourceState& state = renderer.PaletteSource();
    if (t->texture == state.draw_texture && t->last_draw > state.last_draw)
    {
      state.last_draw = t->last_draw;
      state.from_current_target = true;
    }
    *offset = at;
    *scale = t->scale;
    t->RemoveAlphaCorrection();
    return t->texture;
  }
  return nullptr;
}
