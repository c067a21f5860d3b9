#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"

#include <algorithm>
#include <cmath>

// Making render and depth targets, loading what local memory holds for them, and folding the
// targets that lie inside a larger one into it.

namespace {

uint32_t RecordLastBlock(const GSTransferRecord& record)
{
  const GSTransferDestination blit = GSTransferDestination::Of(record);
  return GSLocalMemory::LastBlockOfRectUnwrapped(blit.bp, blit.bw, blit.psm, record.rect);
}

} // namespace

GSTransferDestination GSTransferDestination::Of(const GSTransferRecord& record)
{
  GIFRegBITBLTBUF blit;
  blit.U64 = record.blit;
  return {static_cast<uint32_t>(blit.DBP), static_cast<uint32_t>(blit.DBW), static_cast<uint32_t>(blit.DPSM)};
}

GSTextureCache::Target* GSTextureCache::AllocateTarget(const GIFRegTEX0& TEX0, int32_t w, int32_t h, float scale,
                                                       int32_t type, bool clear)
{
  GSDevice& device = *g_active_gs_device;
  const int32_t tw = static_cast<int32_t>(std::ceil(w * scale));
  const int32_t th = static_cast<int32_t>(std::ceil(h * scale));
  GSTexture* texture =
    type == Target::DepthStencil
      ? device.AllocateFromPool(device.DepthTargetUsage(), tw, th, 1, GSTextureFormat::DepthStencil, clear, true)
      : device.AllocateFromPool(GSTextureUsage::RenderTarget | GSTextureUsage::Feedback, tw, th, 1,
                                GSTextureFormat::Color, clear, true);
  if (!texture)
    return nullptr;
  // A 24-bit format has no alpha in memory; its target holds the alpha 0x80 (1.0) it is read
  // with, as its alpha range says, so that the display merge sees an opaque picture.
  if (clear && type == Target::RenderTarget && (TEX0.PSM & 0xF) == 1)
    device.QueueTargetClear(texture, 0x80000000u);

  Target* target = new Target(TEX0, type);
  target->texture = texture;
  target->scale = scale;
  target->unscaled_size = {w, h};
  target->downscaled = scale == 1.0f && renderer.GetUpscaleFactor() > 1.0f;
  target_memory_usage += TextureBytes(texture);
  targets[type].PushFront(target);
  return target;
}

bool GSTextureCache::PrepareNewTarget(const GIFRegTEX0& TEX0, const GSSize& size, const GSSize& valid_size,
                                      bool is_frame, bool preload, bool preserve, const GSRect& draw_rect,
                                      Target* target, Source* src)
{
  bool loadable = false;
  const bool cleared =
    MarkNewTargetDirty(TEX0, size, valid_size, is_frame, preload, preserve, draw_rect, target, &loadable);
  if (loadable)
    ResolveOverlappingTargets(target, (preload || preserve) && !cleared, preserve, draw_rect, src);
  return cleared;
}

bool GSTextureCache::MarkNewTargetDirty(const GIFRegTEX0& TEX0, const GSSize& size, const GSSize& valid_size,
                                        bool is_frame, bool preload, bool preserve, const GSRect& draw_rect,
                                        Target* target, bool* loadable)
{
  const GSFormatInfo& f = g_gs_format_table[TEX0.PSM];
  uint32_t bw = TEX0.TBW;
  bool load = true;
  if (bw == 0)
  {
    // A buffer of width 0 is only meaningful within one page.
    load = static_cast<int32_t>(f.page_size.x) >= size.width && static_cast<int32_t>(f.page_size.y) >= size.height;
    bw = 0;
  }
  if (f.depth && g_gs_active_options.UserHacks_DisableDepthSupport)
    load = false;
  if (!load)
    return false;
  *loadable = true;

  const GSRect whole = {0, 0, size.width, size.height};
  const uint32_t end = GSLocalMemory::LastBlockOfRectUnwrapped(TEX0.TBP0, bw, TEX0.PSM, whole);
  const uint32_t mask = GSInfo::PsmChannelMask(TEX0.PSM);
  const GSRect valid = {0, 0, valid_size.width, valid_size.height};
  target->valid_rect = GSRects::IsZero(target->valid_rect) ? valid : GSRects::Union(target->valid_rect, valid);
  target->end_block = GSLocalMemory::LastBlockOfRect(TEX0.TBP0, TEX0.TBW, TEX0.PSM, target->valid_rect);

  std::vector<GSTransferRecord>& uploads = renderer.RecentTransfers();
  const bool linear = f.trbpp >= 16;
  bool cleared = false;
  if (is_frame || preload)
  {
    for (auto it = uploads.rbegin(); it != uploads.rend() && it->draw + 1 >= g_gs_draw_number; ++it)
    {
      const GSTransferDestination blit = GSTransferDestination::Of(*it);
      if (it->kind == kGSTransferClear && blit.bp == TEX0.TBP0 && blit.bw == bw)
      {
        uploads.erase(std::next(it).base());
        cleared = true;
        break;
      }
    }
    target->AddDirtyRegion(whole, TEX0.PSM, TEX0.TBW, mask, linear);
    return cleared;
  }

  if ((!preserve && GSRects::Equal(draw_rect, valid)) || uploads.empty())
    return false;

  GSRect loaded = {0, 0, 0, 0};
  const int32_t newest = static_cast<int32_t>(uploads.back().draw);
  for (auto it = uploads.rbegin(); it != uploads.rend(); ++it)
  {
    if (newest - static_cast<int32_t>(it->draw) > 500)
      break;
    const GSTransferDestination blit = GSTransferDestination::Of(*it);
    const uint32_t first = GSLocalMemory::FirstBlockOfRect(blit.bp, blit.bw, blit.psm, it->rect);
    const uint32_t last = RecordLastBlock(*it);
    if (last < TEX0.TBP0 || first > end || !GSInfo::FormatsCompatible(blit.psm, TEX0.PSM))
      continue;

    const GSFormatInfo& rf = g_gs_format_table[blit.psm];
    const bool page_aligned_base = (blit.bp & 31) == 0 || blit.bp == TEX0.TBP0 ||
                                   (rf.bpp == f.bpp && blit.bw == TEX0.TBW);
    const GSRect& r = it->rect;
    const int32_t pw = static_cast<int32_t>(rf.page_size.x), ph = static_cast<int32_t>(rf.page_size.y);
    const bool page_aligned_rect = (r.left % pw == 0 && r.top % ph == 0) || (r.right <= pw && r.bottom <= ph) ||
                                   (r.left == 0 && r.right == static_cast<int32_t>(blit.bw) * 64);
    GSRect translated;
    if (page_aligned_base && page_aligned_rect)
      translated = TranslateRectBetweenLayouts(TEX0.TBP0, end, TEX0.TBW, TEX0.PSM, whole, blit.bp, blit.psm,
                                               blit.bw, r, false);
    else if (blit.bp == TEX0.TBP0)
      translated = r;
    else
    {
      const BlockOffsetValue found =
        FindBlockOffset({{blit.psm, blit.bp, blit.bw, r},
                         {static_cast<uint32_t>(TEX0.PSM), static_cast<uint32_t>(TEX0.TBP0),
                          static_cast<uint32_t>(TEX0.TBW), whole}});
      translated = found.found ? found.rect : GSRect{0, 0, 0, 0};
    }
    if (!GSRects::IsEmpty(translated))
      loaded = GSRects::IsZero(loaded) ? translated : GSRects::Union(loaded, translated);

    if (first <= TEX0.TBP0 && last >= end)
    {
      // One record covers the whole target.
      if (blit.bp == TEX0.TBP0 && blit.bw == TEX0.TBW && blit.psm == TEX0.PSM)
        target->ExtendValidRect(r, true);
      cleared = it->kind == kGSTransferClear;
      if (first == TEX0.TBP0 && last == end)
        uploads.erase(std::next(it).base());
      break;
    }
    if (GSRects::Contains(loaded, whole))
      break;
  }

  loaded = GSRects::ClampInto(loaded, whole);
  if (preserve)
    target->AddDirtyRegion(whole, TEX0.PSM, TEX0.TBW, mask, linear);
  else if (!GSRects::IsEmpty(loaded))
    target->AddDirtyRegion(loaded, TEX0.PSM, TEX0.TBW, mask, linear);
  return cleared;
}

GSTextureCache::Target* GSTextureCache::MakeTarget(const GIFRegTEX0& TEX0, const GSSize& size, const GSSize& valid_size,
                                                   float scale, int32_t type, bool used, uint32_t fbmsk, bool is_frame,
                                                   bool preload, bool preserve, const GSRect& draw_rect, Source* src)
{
  if (size.width <= 0 || size.height <= 0)
    return nullptr;
  Target* t = AllocateTarget(TEX0, size.width, size.height, scale, type, true);
  if (!t)
    return nullptr;
  const bool cleared = PrepareNewTarget(TEX0, size, valid_size, is_frame, preload, preserve, draw_rect, t, src);
  t->is_frame = is_frame;
  t->used |= used;

  const GSFormatInfo& f = g_gs_format_table[TEX0.PSM];
  if (!is_frame)
  {
    const uint32_t written = f.channel_mask & ~fbmsk;
    const uint32_t dirty_channels = t->dirty.GetChannels();
    t->valid_rgb |= f.depth || (written & 0x00FFFFFF) != 0 || (dirty_channels & 7) != 0;

    for (Target* other : targets[1 - type])
    {
      if (other->TEX0.TBP0 == t->TEX0.TBP0 && g_gs_format_table[other->TEX0.PSM].bpp == f.bpp)
      {
        if (t->valid_rgb && !other->valid_rgb)
          other->dst_matched = true;
        break;
      }
    }

    if ((written & 0xFF000000) != 0 && f.trbpp != 24)
    {
      t->valid_alpha_high |= (written & 0xF0000000) != 0;
      t->valid_alpha_low = f.trbpp == 16 ? t->valid_alpha_high : (t->valid_alpha_low || (written & 0x0F000000) != 0);
    }
    else if ((dirty_channels & 8) != 0 && f.trbpp != 24)
    {
      if (!preload || cleared)
        t->valid_alpha_high = t->valid_alpha_low = true;
      else
        TakeAlphaFromRecentUpload(t, size);
    }
    if (cleared)
      t->dirty.clear();
  }

  t->readbacks_since_draw = 0;
  t->last_draw = g_gs_draw_number;
  if (!t->dirty.empty() || f.depth)
    t->last_draw++;
  else if (GSInfo::PsmChannelMask(TEX0.PSM) & 8)
    t->alpha_corrected = true;
  else
    t->last_draw++;

  AbsorbContainedTargets(t, src);
  return t;
}

void GSTextureCache::TakeAlphaFromRecentUpload(Target* t, const GSSize& size)
{
  const GSRect whole = {0, 0, size.width, size.height};
  const uint32_t target_last = GSLocalMemory::LastBlockOfRect(t->TEX0.TBP0, t->TEX0.TBW, t->TEX0.PSM, whole);
  const std::vector<GSTransferRecord>& uploads = renderer.RecentTransfers();
  for (auto it = uploads.rbegin(); it != uploads.rend(); ++it)
  {
    const GSTransferDestination blit = GSTransferDestination::Of(*it);
    const bool matches = blit.bp == t->TEX0.TBP0 && GSInfo::FormatsCompatible(blit.psm, t->TEX0.PSM) &&
                         (blit.bw == t->TEX0.TBW || (it->rect.right == static_cast<int32_t>(blit.bw) * 64 &&
                                                      RecordLastBlock(*it) >= target_last));
    if (matches)
    {
      t->valid_alpha_high |= blit.psm != 0x2C; // PSMT4HL holds the low nibble only
      t->valid_alpha_low |= blit.psm != 0x24;  // PSMT4HH the high one
      return;
    }
    if (g_gs_transfer_number >= it->draw + 101)
      return;
  }
}

void GSTextureCache::AbsorbContainedTargets(Target* target, Source* src)
{
  if (g_gs_active_options.UserHacks_TextureInsideRt == 0)
    return;
  FastList<Target*>& list = targets[target->type];
  const GSFormatInfo& tf = g_gs_format_table[target->TEX0.PSM];
  const uint32_t target_bw = std::max<uint32_t>(target->TEX0.TBW, 1);
  for (uint16_t slot = list.First(); slot;)
  {
    Target* t = list.ValueAt(slot);
    const uint16_t next = list.NextOf(slot);
    const int32_t page_delta = (static_cast<int32_t>(t->TEX0.TBP0) - static_cast<int32_t>(target->TEX0.TBP0)) >> 5;
    const uint32_t xp = static_cast<uint32_t>(page_delta) % target_bw;
    const bool contained =
      t != target && t->TEX0.TBP0 >= target->TEX0.TBP0 && t->UnwrappedEndBlock() <= target->UnwrappedEndBlock() &&
      (t->TEX0.TBW == 1 || t->TEX0.TBW == target->TEX0.TBW) &&
      g_gs_format_table[t->TEX0.PSM].bpp == tf.bpp &&
      (static_cast<uint32_t>(t->valid_rect.right + tf.page_size.x - 1) / tf.page_size.x) + xp <= target->TEX0.TBW;
    if (!contained)
    {
      slot = next;
      continue;
    }

    // Where t's drawn pixels lie in target.
    const GSRect drawn_rect = t->drawn_rect;
    const uint32_t rows = static_cast<uint32_t>(page_delta) / target_bw;
    const GSRect d = GSRects::Offset(drawn_rect, static_cast<int32_t>(xp) * tf.page_size.x,
                                     static_cast<int32_t>(rows) * tf.page_size.y);
    // t's drawn pixels are newer when t drew after target, or when target was made in this draw
    // (it carries the next draw's stamp) and holds no drawn pixels there: what it holds there came
    // from local memory, which is never newer than t's pixels once t is refreshed.
    const bool drawn = !GSRects::IsEmpty(drawn_rect);
    const bool made_now = target->last_draw > g_gs_draw_number;
    const bool newer = t->last_draw > target->last_draw ||
                       (made_now && GSRects::IsEmpty(GSRects::Intersect(target->drawn_rect, d)));
    if (drawn && (newer || GSRects::IsEmpty(GSRects::ClampInto(t->valid_rect, target->valid_rect))))
    {
      t->RefreshFromMemory(false);
      // What target has yet to load from local memory there is loaded now, so that it cannot
      // cover the copied pixels later. (Loading may write t's pixels back to memory first, which
      // empties t's drawn rectangle; the copy still takes them from t's texture.)
      target->RefreshIfDirtyIntersects(d);
      const GSRectF src_rect =
        GSRects::Normalized(drawn_rect, float(t->unscaled_size.width), float(t->unscaled_size.height));
      const GSRectF dst_rect = GSRects::Scaled(d, target->scale);
      GSDevice& device = *g_active_gs_device;
      if (t->type == Target::RenderTarget)
      {
        const bool alpha = (t->valid_alpha_high || t->valid_alpha_low) && (GSInfo::PsmChannelMask(t->TEX0.PSM) & 8);
        device.StretchRectBetweenFormatsMasked(t->texture, src_rect, target->texture, dst_rect, t->valid_rgb,
                                               t->valid_rgb, t->valid_rgb, alpha, 32, 32);
      }
      else
      {
        device.StretchRectBetweenFormats(t->texture, src_rect, target->texture, dst_rect, false, 32, 32);
      }
      target->valid_rgb |= t->valid_rgb;
      target->valid_alpha_high |= t->valid_alpha_high;
      target->valid_alpha_low |= t->valid_alpha_low;
      target->valid_rect = GSRects::IsZero(target->valid_rect) ? d : GSRects::Union(target->valid_rect, d);
      target->end_block =
        GSLocalMemory::LastBlockOfRect(target->TEX0.TBP0, target->TEX0.TBW, target->TEX0.PSM, target->valid_rect);
      target->drawn_rect = GSRects::IsEmpty(target->drawn_rect) ? GSRects::ClampInto(d, target->valid_rect)
                                                                 : GSRects::Union(target->drawn_rect, d);
    }

    if (src && src->from_target == t)
    {
      src->from_target = target;
      if (src->shared_texture && src->texture == t->texture)
      {
        // The draw's source keeps the texture it reads; the target no longer owns it.
        src->texture = t->texture;
        src->shared_texture = false;
        src->target_direct = false;
        t->texture = nullptr;
      }
    }
    for (auto it = source_map.all_sources.begin(); it != source_map.all_sources.end();)
    {
      Source* source = *it;
      ++it;
      if (source != src && source->from_target == t)
        source_map.RemoveSource(source);
    }
    list.Remove(slot);
    delete t;
    slot = next;
  }
}
