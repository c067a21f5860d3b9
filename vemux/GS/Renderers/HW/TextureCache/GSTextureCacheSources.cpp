#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSAlphaRange.h"
#include "vemux/GS/GSHash.h"
#include "vemux/GS/GSPageWalk.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSUnswizzleScratch.h"

#include "common/Logger.h"

#include <algorithm>

// Sources in the source map, and bringing their textures up to date with local memory: block by
// block as draws read them, or whole levels compared by hash.

namespace {

// One bit per block of local memory, one word per page.
constexpr size_t kBlockWords = 512;
// A repeating source keeps one bit per block of its texture instead; the local memory's page
// map numbers at most 65536 of them (row x columns + column).
constexpr size_t kTextureBlockWords = 2048;

} // namespace

bool GSTextureCache::IsPreloadable(const GIFRegTEX0& TEX0)
{
  const uint32_t hi = std::max<uint32_t>(TEX0.TW, TEX0.TH), lo = std::min<uint32_t>(TEX0.TW, TEX0.TH);
  return g_gs_active_options.texture_preloading != 0 && (hi <= 9 || (hi == 10 && lo <= 8));
}

void GSTextureCache::Source::SetPages()
{
  GSTextureCache& cache = *g_active_texture_cache;
  const int32_t tw = 1 << TEX0.TW, th = 1 << TEX0.TH;
  repeating = false;
  page_to_texture = nullptr;
  if (!from_hash_cache)
  {
    // Wider than its buffer, the texture meets its own pages again further down. Narrow indexed
    // buffers count by the texture's size instead.
    bool wider = TEX0.TBW * 64u < static_cast<uint32_t>(tw);
    if (TEX0.TBW <= 1 && TEX0.PSM == GSPsm::P_4)
      wider = TEX0.TW >= 8 || TEX0.TH >= 8;
    else if (TEX0.TBW <= 1 && TEX0.PSM == GSPsm::P_8)
      wider = TEX0.TH >= 7 || TEX0.TW >= 8;
    if (wider && (!region.HasX() || region.MaxX() <= tw) && (!region.HasY() || region.MaxY() <= th))
    {
      repeating = true;
      if (!from_target_flag && !IsPreloadable(TEX0))
        page_to_texture = cache.mem.TexturePageBlockMap(TEX0);
    }
  }

  // A region may hold any 16-bit bounds; only texels from 0 to the largest texture size are
  // looked up in memory.
  const GIFRegTEX0& layout = from_target_flag && region.bits != 0 ? from_target_TEX0 : TEX0;
  GSRect rect = GSRects::ClampInto(region.ToRect(tw, th), GSRect{0, 0, 1 << 15, 1 << 15});
  rect.right = std::max(rect.right, rect.left);
  rect.bottom = std::max(rect.bottom, rect.top);
  pages = GSSwizzleOffset(layout.TBP0, layout.TBW, layout.PSM).PagesCoveringRect(rect);
}

void GSTextureCache::Source::Update(const GSRect& rect, int level)
{
  age = 0;
  if (from_target)
    from_target->age = 0;
  if (from_target_flag || from_hash_cache || (complete_layers >> level) & 1)
    return;
  if (IsPreloadable(TEX0))
  {
    PreloadLevel(level);
    return;
  }

  // Only what the texture (or its region) holds is walked.
  const GSFormatInfo& f = g_gs_format_table[TEX0.PSM];
  const int32_t bw = static_cast<int32_t>(f.block_size.x), bh = static_cast<int32_t>(f.block_size.y);
  const GSRect whole = LevelArea(level);
  GSRect r = GSRects::AlignOutward(GSRects::ClampInto(rect, whole), bw, bh);
  if (GSRects::Contains(r, whole))
    complete_layers |= 1 << level;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);

  if (repeating && !page_to_texture)
    page_to_texture = g_active_texture_cache->mem.TexturePageBlockMap(TEX0);
  const size_t words = repeating ? kTextureBlockWords : kBlockWords;
  if (!valid_blocks)
    valid_blocks = std::make_unique<uint32_t[]>(words);

  uint32_t queued = 0;
  for (int32_t y = r.top; y < r.bottom; y += bh)
  {
    for (int32_t x = r.left; x < r.right; x += bw)
    {
      uint32_t word, bit;
      if (repeating)
      {
        const uint32_t position = static_cast<uint32_t>(y / bh) * page_to_texture->columns + static_cast<uint32_t>(x / bw);
        word = (position >> 5) % words;
        bit = position & 31;
      }
      else
      {
        const uint32_t block = BlockNumberInLayout(TEX0.PSM, x, y, TEX0.TBP0, TEX0.TBW);
        word = block >> 5;
        bit = block & 31;
      }
      if (valid_blocks[word] & (1u << bit))
        continue;
      valid_blocks[word] |= 1u << bit;
      queued++;
      if (!update_failed)
        pending_writes.push_back({x, y, x + bw, y + bh});

      // Neighbouring blocks join into runs to the right or downwards; with three runs queued the
      // oldest goes up.
      while (pending_writes.size() >= 2)
      {
        GSRect& p = pending_writes[pending_writes.size() - 2];
        const GSRect n = pending_writes.back();
        if (n.top == p.top && n.bottom == p.bottom && n.left == p.right)
          p.right = n.right;
        else if (n.left == p.left && n.right == p.right && n.top == p.bottom)
          p.bottom = n.bottom;
        else
        {
          if (pending_writes.size() == 3 && !update_failed)
            UploadPendingWrites(1, level);
          break;
        }
        pending_writes.pop_back();
      }
    }
  }

  if (!update_failed && queued != 0)
  {
    const double texels = double(queued) * bw * bh * (palette_texture ? 4 : 1);
    g_gs_perf_counters.counters[GSPerfCounters::kUnswizzle] += texels;
    UploadPendingWrites(pending_writes.size(), level);
  }
  if (update_failed)
  {
    // Nothing is taken as uploaded: the next update starts over.
    update_failed = false;
    pending_writes.clear();
    valid_blocks.reset();
    complete_layers &= ~(1 << level);
  }
}

GSRect GSTextureCache::Source::LevelArea(int level) const
{
  GSRect area = region.AtLevel(level).ToRect(1 << std::min<uint32_t>(TEX0.TW, 11), 1 << std::min<uint32_t>(TEX0.TH, 11));
  area.right = std::min(area.right, area.left + std::max(1, texture->GetWidth() >> level));
  area.bottom = std::min(area.bottom, area.top + std::max(1, texture->GetHeight() >> level));
  return area;
}

void GSTextureCache::Source::UploadPendingWrites(size_t count, int level)
{
  GSLocalMemory& mem = g_active_texture_cache->mem;
  const GSRect area = LevelArea(level);
  const GSTexelReader reader = GSTexelReaderFor(TEX0.PSM, palette_texture != nullptr);
  const GSSwizzleOffset off(TEX0.TBP0, TEX0.TBW, TEX0.PSM);

  count = std::min(count, pending_writes.size());
  for (size_t i = 0; i < count; i++)
  {
    const GSRect& r = pending_writes[i];
    const GSRect clipped = GSRects::Intersect(r, area);
    if (GSRects::IsEmpty(clipped))
      continue;
    const GSRect placed = GSRects::Offset(clipped, -area.left, -area.top);
    GSTexture::Map map;
    if (GSRects::Equal(clipped, r) && texture->MapForWrite(map, &placed, level))
    {
      reader.read(mem, off, r, map.bits, static_cast<int>(map.pitch), TEXA);
      texture->UnmapWrite();
      continue;
    }

    const uint64_t pitch = reader.Pitch(r.right - r.left);
    if (pitch > 0x7FFFFFFF)
    {
      LogError("Invalid scratch layout for source update");
      update_failed = true;
      return;
    }
    GSUnswizzleScratch scratch_memory;
    uint8_t* scratch = scratch_memory.Get(pitch * static_cast<uint64_t>(r.bottom - r.top));
    if (!scratch)
    {
      LogError("Failed to allocate scratch for source update");
      update_failed = true;
      return;
    }
    reader.read(mem, off, r, scratch, static_cast<int>(pitch), TEXA);
    const uint8_t* first = scratch + (clipped.top - r.top) * pitch + (clipped.left - r.left) * reader.bytes;
    texture->Upload(placed, first, static_cast<uint32_t>(pitch), level);
  }
  pending_writes.erase(pending_writes.begin(), pending_writes.begin() + static_cast<ptrdiff_t>(count));
}

void GSTextureCache::Source::PreloadLevel(int level)
{
  GSTextureCache& cache = *g_active_texture_cache;
  const SourceRegion level_region = region.AtLevel(level);
  GSHashState state;
  if (!g_gs_xxh3_64bits_reset(&state) || !cache.HashTexture(TEX0, TEXA, level_region, &state))
    return;
  const uint64_t hash = g_gs_xxh3_64bits_digest(&state);
  const uint8_t bit = static_cast<uint8_t>(1 << level);
  complete_layers |= bit;
  if ((valid_hashes & bit) && layer_hash[level] == hash)
    return;

  uint8_t range[2];
  if (!LoadTextureLevel(TEX0, TEXA, level_region, cache.mem, palette_texture != nullptr, texture, level,
                        valid_alpha_minmax ? range : nullptr))
  {
    complete_layers &= ~bit;
    valid_hashes &= ~bit;
    return;
  }
  valid_hashes |= bit;
  layer_hash[level] = hash;
  if (valid_alpha_minmax)
  {
    alpha_min = std::min(alpha_min, range[0]);
    alpha_max = std::max(alpha_max, range[1]);
  }
}

void GSTextureCache::Source::UpdateMipLevel(const GIFRegTEX0& level_TEX0, const GSRect& rect, int level)
{
  // A level already loaded whole from the same registers has nothing to take; one that is not
  // (only partly read so far, or invalidated since) takes what the draw reads.
  if (level > 6 || from_target_flag)
    return;
  if (layer_TEX0[level].U64 == level_TEX0.U64 && (complete_layers >> level) & 1)
    return;
  layer_TEX0[level] = level_TEX0;
  const GIFRegTEX0 saved = TEX0;
  TEX0 = level_TEX0;
  Update(rect, level);
  TEX0 = saved;
}

void GSTextureCache::SourceMap::Add(Source* source)
{
  all_sources.insert(source);
  GSForEachPage(source->pages, [&](uint32_t page) { source->page_slots[page] = page_sources[page].PushFront(source); });
}

void GSTextureCache::SourceMap::RemoveSource(Source* source)
{
  all_sources.erase(source);
  GSForEachPage(source->pages, [&](uint32_t page) {
    // Slot 0 is no element: a list that was full did not take the source.
    if (const uint16_t slot = source->page_slots[page])
      page_sources[page].Remove(slot);
  });
  if (HashCacheEntry* entry = source->from_hash_cache)
  {
    if (--entry->refcount == 0)
      entry->age = 0;
  }
  delete source;
}

void GSTextureCache::RemoveSourcesOfTarget(Target* target)
{
  for (auto it = source_map.all_sources.begin(); it != source_map.all_sources.end();)
  {
    Source* source = *it;
    ++it;
    if (source->from_target == target)
      source_map.RemoveSource(source);
  }
  // The draw's own source outlives the target only as a texture; it no longer points at it.
  if (temporary_source && temporary_source->from_target == target)
    temporary_source->from_target = nullptr;
}

void GSTextureCache::AttachPaletteToSource(Source* source, uint16_t entry_count, bool need_texture,
                                           bool take_alpha_range)
{
  source->palette_obj = FindPalette(renderer.CurrentClut(), entry_count, need_texture);
  const Palette& palette = *source->palette_obj;
  source->palette_texture = need_texture ? palette.texture : nullptr;
  if (!take_alpha_range)
    return;
  source->alpha_min = palette.alpha_min;
  source->alpha_max = palette.alpha_max;
  source->valid_alpha_minmax = true;

  // An 8-bit index in the alpha bits of a target can only be one of the alpha values the target
  // holds: only those entries count.
  const Target* t = source->from_target;
  if (source->TEX0.PSM == GSPsm::P_8H && t && (t->valid_alpha_low || t->valid_alpha_high))
  {
    const int32_t lo = std::clamp(t->alpha_min, 0, entry_count - 1);
    const int32_t hi = std::clamp(t->alpha_max, 0, entry_count - 1);
    if (lo <= hi)
    {
      uint8_t range[2];
      const uint32_t n = static_cast<uint32_t>(hi - lo + 1);
      GSScanRgba8AlphaRange(range, palette.clut.get() + lo, n, 1, n * 4);
      source->alpha_min = range[0];
      source->alpha_max = range[1];
    }
  }
}

void GSTextureCache::SwapSourceTexture(Source* source, GSTexture* texture, float scale, const GSSize& size,
                                       HashCacheEntry* entry, bool shared)
{
  if (HashCacheEntry* old_entry = source->from_hash_cache)
  {
    if (--old_entry->refcount == 0)
      old_entry->age = 0;
  }
  else if (!source->shared_texture && source->texture)
  {
    source_memory_usage -= TextureBytes(source->texture);
    g_active_gs_device->ReturnToPool(source->texture);
  }

  source->texture = texture;
  source->shared_texture = shared;
  source->from_hash_cache = entry;
  source->unscaled_size = size;
  source->scale = scale;
  if (entry)
    entry->refcount++;
  else if (!shared)
    source_memory_usage += TextureBytes(texture);
}
