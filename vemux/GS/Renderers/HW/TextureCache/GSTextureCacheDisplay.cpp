#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"

#include <algorithm>
#include <cmath>

// The targets that hold the displayed frame buffers.

namespace {

// A target whose width differs from the display's, with data only local memory holds, can be
// re-shaped to the display's width only when that data is one region of that width.
bool MismatchedWithDirtyData(const GSTextureCache::Target* t, uint32_t bw)
{
  return t->TEX0.TBW != bw && t->TEX0.TBW >= 2 && t->age > 0 && !t->dirty.empty();
}

} // namespace

void GSTextureCache::ScaleTargetForDisplay(Target* t, const GIFRegTEX0& dispfb, int32_t w, int32_t h)
{
  const GSFormatInfo& tf = g_gs_format_table[t->TEX0.PSM];
  int32_t rows = 0;
  if (dispfb.TBP0 > t->TEX0.TBP0 && t->TEX0.TBW != 0)
    rows = static_cast<int32_t>(static_cast<uint16_t>((dispfb.TBP0 - t->TEX0.TBP0) / 32) / t->TEX0.TBW) * tf.page_size.y;
  const int32_t need_h = std::min(rows + h, 1280);
  const int32_t need_w = std::min<int32_t>(w, 64 * static_cast<int32_t>(dispfb.TBW));
  const GSSize old_size = t->unscaled_size;
  if (old_size.width >= need_w && old_size.height >= need_h)
    return;

  const int32_t new_w = std::max(need_w, old_size.width), new_h = std::max(need_h, old_size.height);
  GSDevice& device = *g_active_gs_device;
  GSTexture* old = t->texture;
  GSTexture* grown = device.GetTextureLikeWithSize(old, static_cast<int32_t>(std::ceil(new_w * t->scale)),
                                                   static_cast<int32_t>(std::ceil(new_h * t->scale)), false, true);
  if (!grown)
    return;
  device.StretchRectBetweenFormatsWhole(old, grown, GSRectF{0, 0, float(old->GetWidth()), float(old->GetHeight())},
                                        false, 32, 32);
  target_memory_usage += TextureBytes(grown);
  target_memory_usage -= TextureBytes(old);
  device.ReturnToPool(old);
  t->texture = grown;
  t->unscaled_size = {new_w, new_h};

  const int32_t tw = 64 * static_cast<int32_t>(t->TEX0.TBW);
  const int32_t ow = old_size.width, oh = old_size.height;
  const uint32_t mask = GSInfo::PsmChannelMask(t->TEX0.PSM);
  const bool linear = tf.trbpp >= 16;
  const auto extend_valid = [&](const GSRect& r) {
    t->valid_rect = GSRects::IsZero(t->valid_rect) ? r : GSRects::Union(t->valid_rect, r);
    t->end_block = GSLocalMemory::LastBlockOfRect(t->TEX0.TBP0, t->TEX0.TBW, t->TEX0.PSM, t->valid_rect);
  };
  if (ow < tw && oh < need_h)
  {
    extend_valid({ow, oh, ow, need_h});
    t->AddDirtyRegion({ow, 0, tw, need_h}, t->TEX0.PSM, t->TEX0.TBW, mask, linear);
    t->AddDirtyRegion({0, oh, ow, need_h}, t->TEX0.PSM, t->TEX0.TBW, mask, linear);
  }
  else
  {
    const GSRect area = {oh < need_h ? 0 : ow, ow < tw ? 0 : oh, tw, need_h};
    extend_valid(area);
    t->AddDirtyRegion(area, t->TEX0.PSM, t->TEX0.TBW, mask, linear);
  }
  GetRememberedTargetSize(t->TEX0.TBP0, t->TEX0.TBW, t->TEX0.PSM, new_w, need_h, true);
}

GSTextureCache::Target* GSTextureCache::FindDisplayTarget(const GIFRegTEX0& TEX0, const GSSize& size, float scale,
                                                          bool is_feedback)
{
  const uint32_t bp = TEX0.TBP0, bw = TEX0.TBW, psm = TEX0.PSM;
  const int32_t w = size.width, h = size.height;
  const bool preload = g_gs_active_options.preload_frame_with_gs_data;
  FastList<Target*>& list = targets[Target::RenderTarget];
  Target* found = nullptr;

  // A target at the display's base.
  for (uint16_t slot = list.First(); slot && !found;)
  {
    Target* t = list.ValueAt(slot);
    const uint16_t next = list.NextOf(slot);
    if (t->TEX0.TBP0 == bp && t->end_block >= bp)
    {
      if (MismatchedWithDirtyData(t, bw))
      {
        if (t->dirty.size() != 1 || t->dirty[0].bw != bw)
        {
          LogVerboseWarning("Wanted %x psm %x bw %x, got %x psm %x bw %x, deleting", bp, psm, bw, t->TEX0.TBP0,
                            t->TEX0.PSM, t->TEX0.TBW);
          DeleteTarget(t);
          slot = next;
          continue;
        }
        t->TEX0.TBW = bw;
        t->valid_rect = t->dirty.GetBoundingRect(t->TEX0, t->unscaled_size);
        t->end_block = GSLocalMemory::LastBlockOfRect(t->TEX0.TBP0, t->TEX0.TBW, t->TEX0.PSM, t->valid_rect);
        t->drawn_rect = {0, 0, 0, 0};
      }
      found = t;
      if (w > 0 || h > 0)
        ScaleTargetForDisplay(found, TEX0, w, h);
    }
    slot = next;
  }

  // The most recently drawn target that contains the display.
  if (!found)
  {
    const uint32_t end = GSLocalMemory::LastBlockOfRect(bp, bw, psm, {0, h, w, h + 1});
    for (uint16_t slot = list.First(); slot;)
    {
      Target* t = list.ValueAt(slot);
      const uint16_t next = list.NextOf(slot);
      slot = next;
      const uint32_t t_end = t->UnwrappedEndBlock();
      const uint32_t base = (end < t->TEX0.TBP0 && t_end > 0x4000) ? bp + 0x4000 : bp;
      if (t->TEX0.TBP0 > base || base > t_end)
        continue;
      const bool inside = g_gs_active_options.UserHacks_TextureInsideRt && t->TEX0.TBW == bw && t->TEX0.PSM == psm &&
                          bp == GSLocalMemory::FirstBlockOfRect(t->TEX0.TBP0, t->TEX0.TBW, psm, {0, h, w, h + 1});
      const uint32_t first = GSLocalMemory::FirstBlockOfRect(base, bw, psm, {0, 0, 1, 1});
      const uint32_t last = GSLocalMemory::LastBlockOfRectUnwrapped(base, bw, psm, {0, 0, w, h});
      if (!inside && !(first >= t->TEX0.TBP0 && last <= t_end))
        continue;
      if (found && t->last_draw < found->last_draw)
        continue;
      if (MismatchedWithDirtyData(t, bw))
      {
        LogVerboseWarning("2 Wanted %x psm %x bw %x, got %x psm %x bw %x, deleting", bp, psm, bw, t->TEX0.TBP0,
                          t->TEX0.PSM, t->TEX0.TBW);
        DeleteTarget(t);
        continue;
      }
      found = t;
      if (w > 0 || h > 0)
        ScaleTargetForDisplay(found, TEX0, w, h);
    }
  }

  if (found)
  {
    if (Target* adapted = AdaptTarget(found, TEX0, size, scale, Target::RenderTarget, true, 0, true, preload, true,
                                      true, GSRect{0, 0, 0, 0}, false, false, nullptr))
      return adapted;
  }
  return MakeDisplayTarget(TEX0, size, scale, is_feedback);
}

GSTextureCache::Target* GSTextureCache::MakeDisplayTarget(const GIFRegTEX0& TEX0, const GSSize& size, float scale,
                                                          bool is_feedback)
{
  const uint32_t bp = TEX0.TBP0, bw = TEX0.TBW, psm = TEX0.PSM;
  const int32_t w = size.width, h = size.height;
  uint32_t taken_channels = 0;
  if (!is_feedback)
  {
    std::vector<GSTransferRecord>& uploads = renderer.RecentTransfers();
    if (uploads.empty())
      return nullptr;
    const uint32_t end = GSLocalMemory::LastBlockOfRectUnwrapped(bp, bw, psm, {0, 0, w, h});
    const uint64_t newest = uploads.back().draw;
    bool taking_part = false;
    for (auto it = uploads.rbegin(); it != uploads.rend(); ++it)
    {
      if (newest > it->draw + 500)
        return nullptr;
      const GSTransferDestination blit = GSTransferDestination::Of(*it);
      const uint32_t last = GSLocalMemory::LastBlockOfRectUnwrapped(blit.bp, blit.bw, blit.psm, it->rect);
      if (last < bp || end < blit.bp || !GSInfo::FormatsCompatible(blit.psm, psm))
        continue;
      taking_part = true;
      if (it->kind == kGSTransferClear && it->draw == newest)
        return nullptr;
      if (blit.bp == bp && last == end)
      {
        taken_channels = GSInfo::PsmChannelMask(blit.psm);
        uploads.erase(std::next(it).base());
      }
      else if (last >= end && GSLocalMemory::FirstBlockOfRect(blit.bp, blit.bw, blit.psm, it->rect) <= bp &&
               it->rect.right - it->rect.left == w)
      {
        if (Target* t = FindTargetByBase(blit.bp, blit.bw, Target::RenderTarget, blit.bp + 1))
        {
          t->ExtendValidRect(it->rect, true);
          t->ResizeTexture(w, it->rect.bottom, true, false, GSRect{}, false);
          t->AddDirtyRegion(it->rect, blit.psm, blit.bw, GSInfo::PsmChannelMask(blit.psm),
                            g_gs_format_table[blit.psm].trbpp >= 16);
          t->RefreshFromMemory(false);
          return t;
        }
      }
      break;
    }
    if (!taking_part)
      return nullptr;
  }
  if (w <= 0 || h <= 0)
    return nullptr;

  Target* t = AllocateTarget(TEX0, w, h, scale, Target::RenderTarget, true);
  if (!t)
    return nullptr;
  PrepareNewTarget(TEX0, size, size, true, g_gs_active_options.preload_frame_with_gs_data, true, GSRect{0, 0, 0, 0},
                   t, nullptr);
  t->is_frame = true;
  t->used = true;
  t->readbacks_since_draw = 0;
  t->last_draw = g_gs_draw_number;
  if (!t->dirty.empty() || g_gs_format_table[psm].depth)
    t->last_draw++;
  else if (GSInfo::PsmChannelMask(psm) & 8)
    t->alpha_corrected = true;
  else
    t->last_draw++;
  AbsorbContainedTargets(t, nullptr);
  if (taken_channels)
  {
    t->valid_rgb = (taken_channels & 7) != 0;
    t->valid_alpha_high = t->valid_alpha_low = (taken_channels & 8) != 0;
  }
  return t;
}

void GSTextureCache::LookupTargetForDisplay(uint32_t bp, uint32_t psm, uint32_t width, GSTexture** texture,
                                            float* scale, GSRect* rect)
{
  *texture = nullptr;
  for (Target* t : targets[Target::RenderTarget])
  {
    if (t->TEX0.TBP0 == bp && t->TEX0.PSM == psm && t->TEX0.TBW == width && t->texture)
    {
      *texture = t->texture;
      *scale = t->scale;
      *rect = t->valid_rect;
      return;
    }
  }
}
