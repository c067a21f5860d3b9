#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPageWalk.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"

#include <algorithm>

// Keeping sources and targets from serving stale copies after local memory was written, and the
// small target lookups around it.

namespace {

uint32_t WidthInPages(const GIFRegTEX0& TEX0)
{
  return TEX0.TBW ? static_cast<uint32_t>(TEX0.TBW) : 1u;
}

bool SameBitsPerPixel(uint32_t a, uint32_t b)
{
  return g_gs_format_table[a & 63].bpp == g_gs_format_table[b & 63].bpp;
}

} // namespace

void GSTextureCache::DeleteTarget(Target* target)
{
  RemoveSourcesOfTarget(target);
  FastList<Target*>& list = targets[target->type];
  for (auto it = list.begin(); it != list.end(); ++it)
  {
    if (*it == target)
    {
      list.Remove(it.slot());
      break;
    }
  }
  delete target;
}

void GSTextureCache::DeleteTargetUnlessSourceOf(Target* target, const Source* src)
{
  if (!src || src->from_target != target)
    DeleteTarget(target);
}

void GSTextureCache::InvalidateMemoryRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect, bool targets_too)
{
  const uint32_t start = GSLocalMemory::FirstBlockOfRect(bp, bw, psm, rect);
  uint32_t end = GSRects::IsEmpty(rect) ? start : GSLocalMemory::LastBlockOfRectUnwrapped(bp, bw, psm, rect);

  if (!targets_too)
  {
    // Whole sources over the written range go: those read from memory whose blocks it meets,
    // and those made from the target the write starts at.
    const uint32_t pages = end > start ? (end - start + 31) / 32 : 0;
    for (uint32_t i = 0; i < pages; i++)
    {
      FastList<Source*>& list = source_map.page_sources[(bp / 32 + i) % 512];
      for (auto it = list.begin(); it != list.end(); ++it)
      {
        Source* s = *it;
        const bool from_memory = !s->from_target_flag && GSInfo::FormatsShareChannels(psm, s->TEX0.PSM) &&
                                 s->TEX0.TBP0 < end && s->UnwrappedEndBlock() > start;
        const bool from_written_target =
          s->from_target_flag && GSInfo::SameBaseAndShareChannels(bp, psm, s->from_target_TEX0.TBP0, s->TEX0.PSM);
        if (from_memory || from_written_target)
          source_map.RemoveSource(s);
      }
    }
    // A source at the lower half of a frame buffer `bw` pages wide.
    const uint32_t half = bp + 16 * bw;
    if (bw >= 16 && half < 0x4000)
    {
      FastList<Source*>& list = source_map.page_sources[half / 32];
      for (auto it = list.begin(); it != list.end(); ++it)
      {
        if (GSInfo::SameBaseAndShareChannels(half, psm, (*it)->TEX0.TBP0, (*it)->TEX0.PSM))
          source_map.RemoveSource(*it);
      }
    }
  }

  GSForEachPage(GSSwizzleOffset(bp, bw, psm).PagesCoveringRect(rect),
                [&](uint32_t page) { InvalidatePageSources(page, bp, bw, psm, rect); });
  if (!targets_too)
    return;

  end = std::max(end, bp);
  const uint32_t write_mask = GSInfo::PsmChannelMask(psm);
  const GSFormatInfo& wf = g_gs_format_table[psm & 63];
  for (FastList<Target*>& list : targets)
  {
    for (auto it = list.begin(); it != list.end(); ++it)
    {
      Target* t = *it;
      const uint32_t tbp = t->TEX0.TBP0, tpsm = t->TEX0.PSM;
      if (end < tbp || t->UnwrappedEndBlock() < bp)
        continue;
      if (!GSInfo::FormatsShareChannels(psm, tpsm))
      {
        // An alpha-only write into a 24-bit target: the alpha the GPU copy held is no more.
        if (write_mask == 8 && GSInfo::PsmChannelMask(tpsm) == 7 && t->OverlapsRect(bp, bw, psm, rect))
        {
          if (psm == 44 || psm == 27)
            t->valid_alpha_high = false;
          if (psm == 36 || psm == 27)
            t->valid_alpha_low = false;
        }
        continue;
      }

      uint32_t mask;
      if (bp == tbp && GSInfo::FormatsCompatible(psm, tpsm) && bw == WidthInPages(t->TEX0))
      {
        if (t->type == Target::DepthStencil && temporary_texture && temporary_texture_info.block_base == tbp)
        {
          g_active_gs_device->ReturnToPool(temporary_texture);
          temporary_texture = nullptr;
        }
        const bool small_depth_write = wf.depth && rect.right - rect.left <= static_cast<int32_t>(wf.page_size.x / 2) &&
                                       rect.bottom - rect.top <= static_cast<int32_t>(wf.page_size.y / 2);
        if (small_depth_write)
          MarkTargetDirtyForWrite(bp, psm, bw, t, rect);
        else
          t->AddDirtyRegion(rect, psm, bw, write_mask, false);
        mask = GSInfo::PsmChannelMask(tpsm);
      }
      else if (t->OverlapsRect(bp, bw, psm, rect))
      {
        MarkTargetDirtyForWrite(bp, psm, bw, t, rect);
        mask = write_mask;
      }
      else
      {
        continue;
      }

      // Nothing the GPU holds is worth keeping once one region of memory covers it all.
      if (t->dirty.size() != 1)
        continue;
      const GSDirtyRegion& region = t->dirty.front();
      if ((region.channels & mask) == mask && GSRects::Contains(region.rect, t->valid_rect))
      {
        if (mask == 8 && tpsm == 0)
          t->valid_alpha_low = t->valid_alpha_high = false;
        else
          DeleteTarget(t);
      }
      else if (t->dst_matched && GSRects::Contains(region.rect, t->drawn_rect))
      {
        DeleteTarget(t);
      }
    }
  }
}

void GSTextureCache::InvalidatePageSources(uint32_t page, uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect)
{
  const bool partial_off = g_gs_active_options.UserHacks_DisablePartialInvalidation;
  FastList<Source*>& list = source_map.page_sources[page];
  for (auto it = list.begin(); it != list.end(); ++it)
  {
    Source* s = *it;
    if (!GSInfo::FormatsShareChannels(psm, s->TEX0.PSM))
      continue;
    if (s->from_target_flag)
    {
      if (bp == s->TEX0.TBP0 || bp == s->from_target_TEX0.TBP0 || s->OverlapsRect(bp, bw, psm, rect))
        source_map.RemoveSource(s);
      continue;
    }
    if (s->from_hash_cache || (partial_off && s->repeating))
    {
      source_map.RemoveSource(s);
      continue;
    }
    // The page's blocks are uploaded again when next read; a source loaded whole is compared by
    // its hash instead.
    if (s->valid_blocks && !IsPreloadable(s->TEX0))
    {
      if (!s->repeating)
        s->valid_blocks[page] = 0;
      else if (s->page_to_texture)
      {
        for (const uint64_t entry : s->page_to_texture->pages[page])
          s->valid_blocks[static_cast<uint32_t>(entry)] &= static_cast<uint32_t>(entry >> 32);
      }
    }
    s->complete_layers = 0;
  }
}

void GSTextureCache::InvalidateTargetsInRange(uint32_t start, uint32_t end, uint32_t psm, uint32_t bw, uint32_t fbmsk,
                                              bool exact_base_dirty)
{
  const GSFormatInfo& wf = g_gs_format_table[psm & 63];
  const bool write_is_24 = wf.trbpp == 24;
  const uint32_t write_pages = std::max(bw, 1u);
  const uint32_t written = GSInfo::PsmWrittenChannelMask(psm, fbmsk);

  for (int32_t type = Target::RenderTarget; type <= Target::DepthStencil; type++)
  {
    if (type == Target::DepthStencil && exact_base_dirty)
      break;
    for (auto it = targets[type].begin(); it != targets[type].end(); ++it)
    {
      Target* t = *it;
      const uint32_t tbp = t->TEX0.TBP0, tpsm = t->TEX0.PSM;
      if (exact_base_dirty && start == tbp)
        continue;
      if (start != tbp && !(tbp <= end && start <= t->UnwrappedEndBlock()))
        continue;
      const bool same_bits = SameBitsPerPixel(tpsm, psm);
      const bool covers_from_start = start == tbp || (start < tbp && t->UnwrappedEndBlock() <= end);

      // What happens to the target: shortened (depth), its channels judged, or kept as it is.
      enum class Step
      {
        Shorten,
        Channels,
        Keep,
      } step;
      if (type == Target::DepthStencil && GSInfo::FormatsCompatible(tpsm, psm) && WidthInPages(t->TEX0) == write_pages)
      {
        step = Step::Shorten;
      }
      else
      {
        if (!covers_from_start)
        {
          // The write begins inside the target: its rows become dirty in the target's layout,
          // unless the target already waits for a re-upload elsewhere.
          const uint32_t page_rows = std::min<uint32_t>((end - start) / 32 / write_pages + 1, 512);
          const int32_t rows = static_cast<int32_t>(page_rows * wf.page_size.y);
          const GSRect written_rect = {0, 0, 64 * static_cast<int32_t>(bw), rows};
          const GSRect r =
            GSRects::ClampInto(TranslateRectForTarget(t, start, psm, bw, written_rect, true), t->valid_rect);
          bool elsewhere = false;
          const int32_t page_distance = (static_cast<int32_t>(start) - static_cast<int32_t>(tbp)) / 32;
          if (page_distance % static_cast<int32_t>(WidthInPages(t->TEX0)) != 0)
          {
            const GSRect dirty = GSRects::ClampInto(t->dirty.GetBoundingRect(t->TEX0, t->unscaled_size), t->valid_rect);
            elsewhere = !GSRects::IsEmpty(dirty) && GSRects::IsEmpty(GSRects::Intersect(dirty, r));
          }
          if (!elsewhere)
          {
            if (bw == t->TEX0.TBW && same_bits)
              t->AddDirtyRegion(r, tpsm, t->TEX0.TBW, written, false);
            continue;
          }
        }
        if (type == Target::DepthStencil)
        {
          step = Step::Shorten;
        }
        else
        {
          RemoveSourcesOfTarget(t);
          step = covers_from_start ? Step::Channels : Step::Keep;
        }
      }

      if (step == Step::Shorten)
      {
        // A write that starts past the even-rounded valid area only cuts the target short.
        if (tbp < start && start < t->end_block)
        {
          const GSRect r = {t->valid_rect.left, t->valid_rect.top, t->valid_rect.right & ~1, t->valid_rect.bottom & ~1};
          if (GSLocalMemory::LastBlockOfRect(tbp, t->TEX0.TBW, tpsm, r) <= start)
          {
            if (!GSRects::IsEmpty(t->valid_rect))
            {
              t->valid_rect = GSRects::ClampInto(t->valid_rect, r);
              t->end_block = GSLocalMemory::LastBlockOfRect(tbp, t->TEX0.TBW, tpsm, t->valid_rect);
            }
            t->drawn_rect = GSRects::ClampInto(t->drawn_rect, r);
            continue;
          }
        }
        RemoveSourcesOfTarget(t);
        step = Step::Channels;
      }
      if (step == Step::Channels)
      {
        if (!((fbmsk > 0xFFFFFFu || write_is_24) && same_bits))
          t->valid_alpha_low = t->valid_alpha_high = false;
        if (!((fbmsk & 0xFFFFFFu) != 0 && same_bits))
          t->valid_rgb = false;
        t->dst_matched = false;
      }

      if (type == Target::RenderTarget && (t->valid_alpha_low || t->valid_alpha_high || t->valid_rgb))
      {
        if (exact_base_dirty && GSInfo::FormatsCompatible(tpsm, psm))
        {
          t->AddDirtyRegion(t->valid_rect, tpsm, t->TEX0.TBW, written, false);
          t->valid_rgb |= (written & 7) != 0;
          if (written & 8)
            t->valid_alpha_low = t->valid_alpha_high = true;
        }
        continue;
      }

      // The target goes; a target of the other kind at its base that holds older data of the
      // same channels goes with it.
      const int32_t other_type = 1 - type;
      for (Target* other : targets[other_type])
      {
        if (other->TEX0.TBP0 != tbp || !SameBitsPerPixel(other->TEX0.PSM, tpsm))
          continue;
        const uint32_t t_mask = GSInfo::PsmChannelMask(tpsm);
        if (other->last_draw < t->last_draw && GSInfo::PsmChannelMask(other->TEX0.PSM) == t_mask)
        {
          if (type == Target::DepthStencil && t_mask == 7)
          {
            other->valid_rgb = false;
            other->dst_matched = false;
          }
          else
          {
            DeleteTarget(other);
          }
        }
        else
        {
          other->dst_matched = false;
        }
        break;
      }
      DeleteTarget(t);
    }
  }
}

void GSTextureCache::UpdateTargetChannelValidity(int32_t type, uint32_t bp, uint32_t psm, uint32_t fbmsk,
                                                 bool dirty_only)
{
  Target* t = nullptr;
  for (Target* candidate : targets[type])
  {
    if (candidate->TEX0.TBP0 == bp && (!dirty_only || !candidate->dirty.empty()))
    {
      t = candidate;
      break;
    }
  }
  if (!t)
    return;

  const uint32_t bits = g_gs_format_table[psm & 63].trbpp;
  const bool keep_low =
    t->valid_alpha_low && (bits == 24 || (bits == 32 && (fbmsk & 0x0F000000u) == 0x0F000000u));
  const bool keep_high = t->valid_alpha_high && (bits == 24 || (bits == 32 && fbmsk > 0xEFFFFFFFu));
  const bool keep_rgb = t->valid_rgb && (fbmsk & 0xFFFFFFu) == 0xFFFFFFu && bits >= 24;
  if ((keep_low || keep_high || keep_rgb) &&
      (type == Target::RenderTarget || (g_gs_format_table[t->TEX0.PSM].trbpp == 24 && keep_rgb)))
  {
    t->valid_alpha_low = keep_low;
    t->valid_alpha_high = keep_high;
    t->valid_rgb = keep_rgb;
    return;
  }

  for (Target* other : targets[1 - type])
  {
    if (other->TEX0.TBP0 == t->TEX0.TBP0 && SameBitsPerPixel(other->TEX0.PSM, t->TEX0.PSM))
    {
      other->dst_matched = false;
      break;
    }
  }
  DeleteTarget(t);
}

GSTextureCache::Target* GSTextureCache::FindTargetByBase(uint32_t bp, uint32_t bw, int32_t type, uint32_t end_block)
{
  // With textures inside targets a base that starts a row of pages inside a target finds it too.
  const bool inside = g_gs_active_options.UserHacks_TextureInsideRt != 0 && bp % 32 == 0;
  FastList<Target*>& list = targets[type];
  for (auto it = list.begin(); it != list.end(); ++it)
  {
    Target* t = *it;
    const uint32_t pages = WidthInPages(t->TEX0);
    if (pages != bw || t->UnwrappedEndBlock() < end_block)
      continue;
    const uint32_t tbp = t->TEX0.TBP0;
    if (tbp == bp || (inside && tbp < bp && ((bp - tbp) / 32) % pages == 0))
    {
      list.BringToFront(it.slot());
      return t;
    }
  }
  return nullptr;
}

GSTextureCache::Target* GSTextureCache::FindTargetAtBase(uint32_t bp, uint32_t psm)
{
  const bool inside = g_gs_active_options.UserHacks_TextureInsideRt != 0;
  for (Target* t : targets[g_gs_format_table[psm & 63].depth ? Target::DepthStencil : Target::RenderTarget])
  {
    // A 24-bit target whose alpha is valid counts as its 32-bit format.
    uint32_t p = t->TEX0.PSM;
    if (t->valid_alpha_low || t->valid_alpha_high)
      p &= ~1u;
    if (!GSInfo::FormatsShareChannels(psm, p))
      continue;
    if (t->TEX0.TBP0 == bp || (inside && t->TEX0.TBP0 < bp && bp < t->UnwrappedEndBlock()))
      return t;
  }
  return nullptr;
}

GSTextureCache::Target* GSTextureCache::FindTargetOverlappingRange(uint32_t start, uint32_t end)
{
  for (FastList<Target*>& list : targets)
  {
    for (Target* t : list)
    {
      const uint32_t b = t->TEX0.TBP0, e = t->end_block;
      uint32_t s = start, last = end;
      if (e > 0x4000 && end < b)
      {
        s += 0x4000;
        last += 0x4000;
      }
      if (e >= b && last >= s && last >= b && e >= s)
        return t;
    }
  }
  return nullptr;
}

GSTextureCache::Target* GSTextureCache::FindTargetOverlappingRect(uint32_t bp, uint32_t bw, uint32_t psm,
                                                                  const GSRect& rect)
{
  return FindTargetOverlappingRange(bp, GSLocalMemory::LastBlockOfRectUnwrapped(bp, bw, psm, rect));
}

bool GSTextureCache::PromoteTargetAtBase(uint32_t bp)
{
  for (FastList<Target*>& list : targets)
  {
    for (auto it = list.begin(); it != list.end(); ++it)
    {
      if ((*it)->TEX0.TBP0 == bp && (*it)->is_32bit_format)
      {
        list.BringToFront(it.slot());
        return true;
      }
    }
  }
  return false;
}

void GSTextureCache::DropTargetsCoveredBy(Target* rt)
{
  if (!rt)
    return;
  FastList<Target*>& list = targets[Target::RenderTarget];
  for (auto it = list.begin(); it != list.end(); ++it)
  {
    Target* t = *it;
    const uint32_t tbp = t->TEX0.TBP0;
    if (rt->TEX0.TBP0 < tbp && t->end_block < rt->end_block && t->TEX0.TBW == rt->TEX0.TBW && tbp < t->end_block)
      DeleteTarget(t);
  }
}

void GSTextureCache::MarkOverlappedTargetsStale(const Target* drawn, uint32_t bp, uint32_t bw, uint32_t psm,
                                                const GSRect& rect)
{
  if (GSRects::IsEmpty(rect))
    return;
  for (Target* t : targets[Target::RenderTarget])
  {
    if (t == drawn || !GSInfo::FormatsShareChannels(psm, t->TEX0.PSM) || !t->OverlapsRect(bp, bw, psm, rect))
      continue;
    // The dirty area is whole blocks, and may span blocks the draw did not reach.
    WriteBackDrawnArea(t);
    MarkTargetDirtyForWrite(bp, psm, bw, t, rect);
  }
}

void GSTextureCache::WriteBackTargetsDrawnOver(const Target* target, const GSRect& rect)
{
  WriteBackTargetsDrawnOver(targets[target->type], target, target->TEX0, rect);
}

void GSTextureCache::WriteBackTargetsDrawnOver(const GIFRegTEX0& layout, const GSRect& rect)
{
  for (FastList<Target*>& list : targets)
    WriteBackTargetsDrawnOver(list, nullptr, layout, rect);
}

void GSTextureCache::WriteBackTargetsDrawnOver(FastList<Target*>& list, const Target* except, const GIFRegTEX0& to,
                                               const GSRect& rect)
{
  for (Target* t : list)
  {
    if (t == except || GSRects::IsEmpty(t->drawn_rect))
      continue;
    const GIFRegTEX0& from = t->TEX0;
    const uint32_t start = GSLocalMemory::FirstBlockOfRect(from.TBP0, from.TBW, from.PSM, t->drawn_rect);
    uint32_t end = GSLocalMemory::LastBlockOfRect(from.TBP0, from.TBW, from.PSM, t->drawn_rect);
    if (end < start)
      end += 0x4000;
    if (RectOverlapsBlockRange(start, end, to.TBP0, to.TBW, to.PSM, rect))
      WriteBackDrawnArea(t);
  }
}

void GSTextureCache::WriteBackDrawnArea(Target* target)
{
  if (!GSRects::IsEmpty(target->drawn_rect) && ReadTargetToMemory(target, target->drawn_rect))
    target->drawn_rect = {};
}
