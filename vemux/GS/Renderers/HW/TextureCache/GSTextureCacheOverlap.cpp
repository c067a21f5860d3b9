#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCacheGeometry.h"
#include "common/Logger.h"

#include <algorithm>
#include <cmath>

// A new target reconciled with the older targets over the same memory: they are copied into it,
// cut where it starts, moved past its end or deleted.

namespace {

using GSTextureCacheGeometry::HasValidAlpha;
using GSTextureCacheGeometry::PageWidth;
using GSTextureCacheGeometry::PageHeight;

using Target = GSTextureCache::Target;
using Source = GSTextureCache::Source;

uint32_t Width(const Target* t)
{
  return std::max<uint32_t>(t->TEX0.TBW, 1);
}

// Cuts the target's valid rectangle to at most `height` lines; the drawn rectangle and the end
// block follow.
void CutTarget(Target* t, int32_t height)
{
  GSRect v = t->valid_rect;
  v.bottom = std::min(v.bottom, height);
  if (v.bottom < v.top)
    v.bottom = v.top;
  t->valid_rect = v;
  t->drawn_rect = GSRects::ClampInto(t->drawn_rect, v);
  t->end_block = GSLocalMemory::LastBlockOfRect(t->TEX0.TBP0, t->TEX0.TBW, t->TEX0.PSM, v);
}

GSRect ScaledRectOutward(const GSRect& r, float scale)
{
  return {static_cast<int32_t>(r.left * scale), static_cast<int32_t>(r.top * scale),
          static_cast<int32_t>(std::ceil(r.right * scale)), static_cast<int32_t>(std::ceil(r.bottom * scale))};
}

} // namespace

void GSTextureCache::ResolveOverlappingTargets(Target* n, bool keep_old, bool preserve, const GSRect& draw_rect,
                                               Source* src)
{
  const GSFormatInfo& nf = g_gs_format_table[n->TEX0.PSM];
  const GSRect R = GSRects::IsEmpty(n->valid_rect) ? GSRect{0, 0, n->unscaled_size.width, n->unscaled_size.height}
                                                   : n->valid_rect;
  uint32_t n_end = GSLocalMemory::LastBlockOfRect(n->TEX0.TBP0, n->TEX0.TBW, n->TEX0.PSM, R);
  if (n_end < n->TEX0.TBP0)
    n_end += 0x4000;
  const OverlapContext c{n, R, n_end, keep_old, preserve, draw_rect, src};

  for (FastList<Target*>& list : targets)
  {
    for (auto it = list.begin(); it != list.end(); ++it)
    {
      Target* t = *it;
      if (t == n)
        continue;
      const bool done = nf.depth ? ResolveDepthOverlap(c, t) : ResolveColourOverlap(c, t);
      if (done)
        return;
    }
  }
}

bool GSTextureCache::ResolveColourOverlap(const OverlapContext& c, Target* t)
{
  Target* n = c.n;
  const uint32_t t_end = t->UnwrappedEndBlock();
  const bool overlap = RectOverlapsBlockRange(t->TEX0.TBP0, t_end, n->TEX0.TBP0, n->TEX0.TBW, n->TEX0.PSM, c.R);
  const bool src_from_t = c.src && c.src->from_target_flag && c.src->from_target == t;
  GSDevice& device = *g_active_gs_device;

  if (t->TEX0.PSM == n->TEX0.PSM && overlap && Width(n) == Width(t))
  {
    const uint32_t off = (n->TEX0.TBP0 > t->TEX0.TBP0 ? n->TEX0.TBP0 - t->TEX0.TBP0 : t->TEX0.TBP0 - n->TEX0.TBP0) / 32;
    const uint32_t rows = off / Width(t), xp = off % Width(t);
    if (xp != 0 && (c.draw_rect.right - c.draw_rect.left) / PageWidth(n->TEX0.PSM) + static_cast<int32_t>(xp) >
                     static_cast<int32_t>(Width(t)) &&
        !t->dirty.empty())
    {
      DeleteTargetUnlessSourceOf(t, c.src);
      return false;
    }

    if (n->TEX0.TBP0 == t->TEX0.TBP0 + ((t_end - t->TEX0.TBP0 + 1) >> 1) && n->TEX0.TBW == t->TEX0.TBW &&
        n->TEX0.TBW != 0)
    {
      // The lower half of a buffer used on its own: the new target takes what was drawn there.
      const int32_t half = t->valid_rect.bottom / 2;
      if (c.preserve && t->scale == n->scale && t->type == n->type && t->drawn_rect.bottom > half)
      {
        // In GS pixels, like the dirty regions it is compared with; scaled only for the copy.
        GSRect d = {std::max(t->drawn_rect.left, 0), std::max(std::max(t->drawn_rect.top, half), 0),
                    std::max(t->drawn_rect.right, 0), std::max(t->drawn_rect.bottom, 0)};
        d = GSRects::ClampInto(d, {0, 0, n->unscaled_size.width, half + n->unscaled_size.height});
        const GSRect moved = GSRects::Offset(d, 0, -half);
        const GSRect dirty = t->dirty.GetBoundingRect(t->TEX0, t->unscaled_size);
        if (!t->dirty.empty() && GSRects::Contains(dirty, d))
        {
          n->AddDirtyRegion(moved, n->TEX0.PSM, n->TEX0.TBW, GSInfo::PsmChannelMask(n->TEX0.PSM),
                            g_gs_format_table[n->TEX0.PSM].trbpp >= 16);
        }
        else
        {
          t->RefreshFromMemory(false);
          if (GSRects::Contains(moved, n->valid_rect))
            n->dirty.clear();
          else
            n->RefreshFromMemory(false);
          n->valid_rgb = t->valid_rgb;
          n->valid_alpha_low = t->valid_alpha_low;
          n->valid_alpha_high = t->valid_alpha_high;
          n->alpha_max = t->alpha_max;
          n->alpha_min = t->alpha_min;
          n->alpha_corrected = t->alpha_corrected;
          device.CopyTextureRegion(t->texture, n->texture, ScaledRectOutward(d, n->scale), 0, 0);
        }
      }
      CutTarget(t, half);
      return true;
    }

    if (n->TEX0.TBP0 < t->TEX0.TBP0 && t->TEX0.TBP0 < c.n_end)
    {
      // An older target below the new one's start lands in it at its line offset.
      // Both ends are last blocks (inclusive): whole pages count from one past them.
      const uint32_t pages = std::min((c.n_end - t->TEX0.TBP0 + 1) / 32, (t_end - t->TEX0.TBP0 + 1) / 32);
      int32_t h = static_cast<int32_t>((pages + Width(t) - 1) / Width(t)) * PageHeight(t->TEX0.PSM);
      if (h == 0 || pages % Width(t) != 0)
        return false;
      if (t->TEX0.TBW == n->TEX0.TBW)
        h = t->valid_rect.bottom;
      const int32_t y = static_cast<int32_t>(rows) * PageHeight(t->TEX0.PSM);
      const int32_t needed = y + h;
      if (n->unscaled_size.height < needed &&
          !n->ResizeTexture(n->unscaled_size.width, needed, true, false, GSRect{}, false))
      {
        LogVerboseWarning("Failed to resize target on preload? Draw %lld", static_cast<long long>(g_gs_draw_number));
        return false;
      }
      const int32_t x = static_cast<int32_t>(xp) * PageWidth(t->TEX0.PSM);
      const GSRect area = {t->valid_rect.left, y, t->valid_rect.right, needed};
      const bool overwritten = !c.keep_old && !GSRects::IsEmpty(GSRects::Intersect(c.draw_rect, area));
      if (!overwritten && t->scale == n->scale && t->texture && n->texture)
      {
        t->RefreshFromMemory(false);
        n->RefreshFromMemory(false);
        n->valid_rgb |= t->valid_rgb;
        n->valid_alpha_low |= t->valid_alpha_low;
        n->valid_alpha_high |= t->valid_alpha_high;
        const int32_t sx = static_cast<int32_t>(x * n->scale), sy = static_cast<int32_t>(y * n->scale);
        const int32_t width =
          std::max(std::min(t->texture->GetWidth(), n->texture->GetWidth()) - sx, 0);
        const int32_t height = std::max(std::min(t->texture->GetHeight(), n->texture->GetHeight() - sy), 0);
        if (t->valid_rgb && HasValidAlpha(t))
        {
          device.CopyTextureRegion(t->texture, n->texture, {0, 0, width, height}, static_cast<uint32_t>(sx),
                                   static_cast<uint32_t>(sy));
        }
        else
        {
          const float tw = static_cast<float>(t->texture->GetWidth()), th = static_cast<float>(t->texture->GetHeight());
          device.StretchRectBetweenFormatsMasked(
            t->texture, GSRectF{0, 0, width / tw, height / th}, n->texture,
            GSRectF{static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sx + width),
                    static_cast<float>(sy + height)},
            t->valid_rgb, t->valid_rgb, t->valid_rgb, HasValidAlpha(t), 32, 32);
        }
      }
      if (src_from_t)
      {
        c.src->from_target = n;
        c.src->texture = n->texture;
        c.src->region.SetX(c.src->region.MinX() + x, c.src->region.MaxX() + x);
        c.src->region.SetY(c.src->region.MinY() + y, c.src->region.MaxY() + y);
      }
      DeleteTarget(t);
    }
    return false;
  }

  if (t->TEX0.PSM == n->TEX0.PSM && overlap)
  {
    if (c.src && c.src->target_direct && c.src->from_target == t)
      return false;
    if (t->TEX0.TBP0 >= n->TEX0.TBP0 || t_end > c.n_end)
    {
      if (!c.preserve && t->age > 0)
        DeleteTargetUnlessSourceOf(t, c.src);
      return false;
    }
    const uint32_t rowblocks = (Width(t) * 64 / g_gs_format_table[n->TEX0.PSM].page_size.x) * 32;
    if (rowblocks == 0 || (n->TEX0.TBP0 - t->TEX0.TBP0) % rowblocks != 0)
      return false;
    t->valid_rect.right = std::min(t->valid_rect.right, t->unscaled_size.width);
    CutTarget(t, static_cast<int32_t>((n->TEX0.TBP0 - t->TEX0.TBP0) / rowblocks) * PageHeight(n->TEX0.PSM));
    if (GSRects::IsEmpty(t->valid_rect))
      DeleteTargetUnlessSourceOf(t, c.src);
    return false;
  }

  // A target of the other kind at the base is the new one's pair (their data move between them
  // through the kind conversion), not a stale copy.
  if (t->type != n->type)
    return false;
  if (t->TEX0.TBP0 == n->TEX0.TBP0 && t->end_block <= c.n_end && !src_from_t)
  {
    DeleteTarget(t);
    return false;
  }
  if (!overlap)
    return false;
  const uint32_t rowblocks = (Width(t) * 64 / g_gs_format_table[t->TEX0.PSM].page_size.x) * 32;
  if (rowblocks == 0)
    return false;
  if (t->TEX0.TBP0 >= n->TEX0.TBP0)
  {
    if ((c.n_end - t->TEX0.TBP0) % rowblocks != 0)
      return false;
    // The part below the new target's end moves up to start there.
    const int32_t d = static_cast<int32_t>((c.n_end - t->TEX0.TBP0) / rowblocks) * PageHeight(t->TEX0.PSM);
    t->valid_rect.bottom = std::max(t->valid_rect.bottom - d, t->valid_rect.top);
    t->TEX0.TBP0 = c.n_end & 0x3FFF;
    t->end_block = GSLocalMemory::LastBlockOfRect(t->TEX0.TBP0, t->TEX0.TBW, t->TEX0.PSM, t->valid_rect);
    GSTexture* old = t->texture;
    if (!old || !n->texture)
      return false;
    GSTexture* moved = device.GetTextureLikeWithSizeVector(n->texture, {old->GetWidth(), old->GetHeight()}, true, true);
    if (!moved)
      return false;
    const int32_t sy = static_cast<int32_t>(d * t->scale);
    device.CopyTextureRegion(old, moved, {0, sy, old->GetWidth(), old->GetHeight()}, 0, 0);
    target_memory_usage -= TextureBytes(old);
    target_memory_usage += TextureBytes(moved);
    t->texture = moved;
    device.ReturnToPool(old);
    return false;
  }
  if ((n->TEX0.TBP0 - t->TEX0.TBP0) % rowblocks == 0)
    CutTarget(t, static_cast<int32_t>((n->TEX0.TBP0 - t->TEX0.TBP0) / rowblocks) * PageHeight(t->TEX0.PSM));
  return false;
}

bool GSTextureCache::ResolveDepthOverlap(const OverlapContext& c, Target* t)
{
  Target* n = c.n;
  const uint32_t t_end = t->UnwrappedEndBlock();
  if (!RectOverlapsBlockRange(t->TEX0.TBP0, t_end, n->TEX0.TBP0, n->TEX0.TBW, n->TEX0.PSM, c.R) ||
      !GSInfo::FormatsShareChannels(n->TEX0.PSM, t->TEX0.PSM))
    return false;
  const GSFormatInfo& nf = g_gs_format_table[n->TEX0.PSM];
  const GSFormatInfo& tf = g_gs_format_table[t->TEX0.PSM];
  const bool src_from_t = c.src && c.src->from_target_flag && c.src->from_target == t;
  GSDevice& device = *g_active_gs_device;

  if (t->TEX0.TBP0 < n->TEX0.TBP0 && Width(t) == Width(n) &&
      c.R.right / 64 + static_cast<int32_t>(((n->TEX0.TBP0 - t->TEX0.TBP0) / 32) % Width(t)) <=
        static_cast<int32_t>(n->TEX0.TBW))
  {
    const uint32_t first = GSLocalMemory::FirstBlockOfRect(n->TEX0.TBP0, n->TEX0.TBW, n->TEX0.PSM, c.R);
    const uint32_t last = GSLocalMemory::LastBlockOfRectUnwrapped(n->TEX0.TBP0, n->TEX0.TBW, n->TEX0.PSM, c.R);
    if (g_gs_active_options.UserHacks_TextureInsideRt && first >= t->TEX0.TBP0 && last <= t_end &&
        nf.bpp == tf.bpp && t->texture)
    {
      // The new buffer lies within the old one: it takes the old one's place and data.
      n->TEX0.TBP0 = t->TEX0.TBP0;
      n->valid_rect = t->valid_rect;
      n->drawn_rect = t->drawn_rect;
      n->end_block = t->end_block;
      n->valid_rgb = true;
      t->valid_rgb = false;
      t->dst_matched = true;
      if (n->ResizeTexture(t->unscaled_size.width, t->unscaled_size.height, true, false, GSRect{}, false))
      {
        const GSRectF dst = {0, 0, std::ceil(t->unscaled_size.width * n->scale),
                             std::ceil(t->unscaled_size.height * n->scale)};
        device.StretchRectBetweenFormats(t->texture, GSRectF{0, 0, 1, 1}, n->texture, dst, false,
                                         nf.trbpp == 16 ? 16 : 32, nf.trbpp);
      }
      return true;
    }
    CutTarget(t, static_cast<int32_t>((n->TEX0.TBP0 - t->TEX0.TBP0) / 32 / Width(t)) * PageHeight(t->TEX0.PSM));
    return false;
  }

  if (t->TEX0.TBP0 <= n->TEX0.TBP0 || ((t->TEX0.TBP0 - n->TEX0.TBP0) / 32) % Width(t) != 0)
    return false;
  if (GSInfo::PsmChannelMask(n->TEX0.PSM) == 7 && HasValidAlpha(t))
  {
    if (tf.depth)
      t->valid_rgb = false;
    return false;
  }
  const int32_t lines =
    static_cast<int32_t>((c.n_end + 31 - t->TEX0.TBP0) / 32 / Width(t)) * PageHeight(t->TEX0.PSM);
  GSRect whole_pages = c.R;
  whole_pages.bottom -= whole_pages.bottom % PageHeight(n->TEX0.PSM);
  const int64_t covered =
    static_cast<int64_t>(GSLocalMemory::LastBlockOfRect(n->TEX0.TBP0, n->TEX0.TBW, n->TEX0.PSM, whole_pages)) -
    t->TEX0.TBP0 + 1;
  if (covered < 16)
    return false;
  if (lines < t->unscaled_size.height)
  {
    // The part past the new buffer's end stays, moved up to start where it ends.
    t->TEX0.TBP0 = GSLocalMemory::BlockOfPixel(t->TEX0.TBP0, t->TEX0.TBW, t->TEX0.PSM, 0, lines);
    GSRect v = t->valid_rect;
    v.bottom = std::max(v.bottom - lines, 0);
    v.top = std::min(v.top, v.bottom);
    t->valid_rect = v;
    CutTarget(t, v.bottom);
    if (!GSRects::IsEmpty(t->valid_rect))
    {
      GSTexture* old = t->texture;
      GSTexture* moved = old ? device.GetTextureLike(old, true, true) : nullptr;
      if (!moved)
        return false;
      const int32_t sy = static_cast<int32_t>(lines * t->scale);
      device.CopyTextureRegion(old, moved, {0, sy, old->GetWidth(), old->GetHeight()}, 0, 0);
      t->texture = moved;
      if (src_from_t)
      {
        c.src->target_direct = false;
        c.src->shared_texture = false;
      }
      else
      {
        device.ReturnToPool(old);
      }
      return false;
    }
  }
  if (src_from_t)
  {
    c.src->texture = t->texture;
    c.src->shared_texture = false;
    c.src->target_direct = false;
    c.src->from_target = nullptr;
    t->texture = nullptr;
  }
  DeleteTarget(t);
  return false;
}
