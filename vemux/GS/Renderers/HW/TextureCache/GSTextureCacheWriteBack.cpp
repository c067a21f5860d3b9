#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPageWalk.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSShaderNames.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/HW/GSRects.h"

#include <algorithm>
#include <bitset>
#include <cmath>

// Bringing local memory up to date from the targets before the host reads it.

namespace {

uint32_t RoundUpToPage(uint32_t block)
{
  return (block + 31) & ~31u;
}

// Contains, with an empty inner rectangle contained anywhere.
bool Within(const GSRect& inner, const GSRect& outer)
{
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

int32_t TargetPages(const GIFRegTEX0& TEX0)
{
  return static_cast<int32_t>(TEX0.TBW) * 64 / g_gs_format_table[TEX0.PSM].page_size.x;
}

// The bounding rectangle of the target's drawn pixels that lie in the memory pages marked in
// `pages`. A target whose base is not at a page start spreads each of its pages over two.
GSRect DrawnPartInPages(const GSTextureCache::Target& t, const std::bitset<512>& pages)
{
  const GSFormatInfo& f = g_gs_format_table[t.TEX0.PSM];
  const int32_t pw = static_cast<int32_t>(f.page_size.x), ph = static_cast<int32_t>(f.page_size.y);
  const uint32_t per_row = static_cast<uint32_t>(std::max(TargetPages(t.TEX0), 1));
  const uint32_t first = static_cast<uint32_t>(t.TEX0.TBP0) >> 5;
  const bool straddles = (t.TEX0.TBP0 & 31) != 0;
  const GSRect& d = t.drawn_rect;
  GSRect part{0, 0, 0, 0};
  for (int32_t py = std::max(d.top, 0) / ph; py * ph < d.bottom; py++)
  {
    for (int32_t px = std::max(d.left, 0) / pw; px * pw < d.right; px++)
    {
      const uint32_t page = first + static_cast<uint32_t>(py) * per_row + static_cast<uint32_t>(px);
      if (!pages[page & 511] && !(straddles && pages[(page + 1) & 511]))
        continue;
      const GSRect piece = GSRects::Intersect({px * pw, py * ph, (px + 1) * pw, (py + 1) * ph}, d);
      part = GSRects::IsEmpty(part) ? piece : GSRects::Union(part, piece);
    }
  }
  return part;
}

// Restores the read-back reason when a write-back ends.
class ReadbackReason
{
public:
  explicit ReadbackReason(uint8_t reason) : m_saved(g_gs_readback_stats.reason) { g_gs_readback_stats.reason = reason; }
  ~ReadbackReason() { g_gs_readback_stats.reason = m_saved; }

private:
  uint8_t m_saved;
};

} // namespace

void GSTextureCache::Target::RefreshIfDirtyIntersects(const GSRect& rect)
{
  age = 0;
  for (const GSDirtyRegion& region : dirty)
  {
    if (!GSRects::IsEmpty(GSRects::Intersect(region.RectInFormat(TEX0.PSM, false), rect)))
    {
      RefreshFromMemory(false);
      return;
    }
  }
}

void GSTextureCache::Target::ApplyAlphaCorrection()
{
  if (type == DepthStencil || alpha_corrected)
    return;
  if (alpha_max > 0)
  {
    GSDevice& device = *g_active_gs_device;
    GSTexture* corrected = device.GetTextureLikeWithSizeVector(texture, {texture->GetWidth(), texture->GetHeight()},
                                                               false, true);
    if (corrected)
    {
      const GSRect area = GSRects::Intersect(
        {static_cast<int32_t>(valid_rect.left * scale), static_cast<int32_t>(valid_rect.top * scale),
         static_cast<int32_t>(std::ceil(valid_rect.right * scale)),
         static_cast<int32_t>(std::ceil(valid_rect.bottom * scale))},
        {0, 0, texture->GetWidth(), texture->GetHeight()});
      const GSRectF src = GSRects::Normalized(area, float(texture->GetWidth()), float(texture->GetHeight()));
      device.StretchRectConvert(texture, src, corrected, GSRects::Scaled(area, 1.0f),
                                GSConvertKey(ShaderConvert::RTA_CORRECTION, 0xF), false);
      device.ReturnToPool(texture);
      texture = corrected;
    }
  }
  alpha_corrected = true;
}

GSRect GSTextureCache::WriteBackArea(Target* t, uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r,
                                     bool full_flush)
{
  const GSFormatInfo& rf = g_gs_format_table[psm];
  const GSFormatInfo& tf = g_gs_format_table[t->TEX0.PSM];
  const uint32_t tpsm = static_cast<uint32_t>(t->TEX0.PSM);
  const int32_t rpw = static_cast<int32_t>(rf.page_size.x), rph = static_cast<int32_t>(rf.page_size.y);
  const int32_t tpw = static_cast<int32_t>(tf.page_size.x), tph = static_cast<int32_t>(tf.page_size.y);
  const uint32_t bw1 = std::max<uint32_t>(bw, 1);
  bool exact = (bp & 31) == 0 || bp == t->TEX0.TBP0;
  if (!exact)
    exact = static_cast<uint32_t>(TargetPages(t->TEX0)) == bw1 && rf.bpp == tf.bpp;
  if (exact && rf.bpp != tf.bpp)
    exact = r.left % rpw == 0 && r.top % rph == 0;

  const int32_t read_pages = static_cast<int32_t>(bw1) * 64 / rpw;
  const int32_t target_pages = TargetPages(t->TEX0);
  const bool page_aligned_start = (bp & 31) == 0;
  const bool translate =
    !full_flush && g_gs_active_options.HWDownloadMode != 1 && t->readbacks_since_draw < 2 && exact &&
    (read_pages == target_pages ||
     (r.bottom <= rph && r.right <= rpw && page_aligned_start) ||
     (r.bottom - r.top <= rph && r.right - r.left <= static_cast<int32_t>(bw1) * 64 &&
      read_pages <= target_pages) ||
     (r.left == 0 && r.right == static_cast<int32_t>(bw1) * 64 && page_aligned_start));
  if (!translate)
    return t->drawn_rect;

  if (rf.depth == tf.depth)
  {
    if (t->type == Target::RenderTarget && bp == t->TEX0.TBP0 && GSInfo::FormatsSameSwizzle(psm, tpsm) &&
        bw == t->TEX0.TBW)
      return r;
    return TranslateRectForTarget(t, bp, psm, bw, r, false);
  }
  // Between colour and depth layouts only whole pages translate.
  GSRect pages;
  if (rf.bpp == tf.bpp)
    pages = GSRects::AlignOutward(r, tf.page_size.x, tf.page_size.y);
  else
  {
    const GSRect aligned = GSRects::AlignOutward(r, rf.page_size.x, rf.page_size.y);
    pages = {aligned.left / rpw * tpw, aligned.top / rph * tph, aligned.right / rpw * tpw, aligned.bottom / rph * tph};
  }
  if (GSRects::IsEmpty(pages))
  {
    const BlockOffsetValue found = FindBlockOffset(
      {{psm, bp, bw, r},
       {tpsm, static_cast<uint32_t>(t->TEX0.TBP0), static_cast<uint32_t>(t->TEX0.TBW), t->valid_rect}});
    pages = found.found ? found.rect : GSRect{0, 0, 0, 0};
  }
  return TranslateRectForTarget(t, bp & ~31u, psm, bw, pages, false);
}

void GSTextureCache::WriteBackBeforeRead(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r, bool full_flush)
{
  const ReadbackReason reason(2);
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  const GSFormatInfo& rf = g_gs_format_table[psm];
  const uint32_t read_start = BlockNumberInLayout(psm, r.left, r.top, bp, bw);
  const uint32_t read_end = BlockNumberInLayout(psm, r.right - 1, r.bottom - 1, bp, bw) & 0x3FFF;
  const uint32_t read_page = read_start & ~31u;
  const uint32_t read_channels = GSInfo::PsmChannelMask(psm);

  if (rf.bpp >= 16)
  {
    if (o.HWDownloadMode >= 2)
    {
      LogDetailError("TC: Skipping depth readback of %ux%u @ %u,%u", r.right - r.left, r.bottom - r.top, r.left,
                     r.top);
      return;
    }
    if (!o.UserHacks_DisableDepthSupport)
    {
      bool covering = false;
      FastList<Target*>& list = targets[Target::DepthStencil];
      for (uint16_t slot = list.Last(); slot; slot = list.PrevOf(slot))
      {
        Target* t = list.ValueAt(slot);
        if (t->TEX0.PSM > 0x31 && t->is_32bit_format)
          t->TEX0.PSM = 0x30;
        const GSFormatInfo& tf = g_gs_format_table[t->TEX0.PSM];
        const bool takes_part =
          tf.bpp == rf.bpp && (GSInfo::PsmChannelMask(t->TEX0.PSM) & read_channels) != 0 &&
          (t->TEX0.TBP0 == read_page ||
           (t->TEX0.TBP0 <= bp && RoundUpToPage(read_end) <= RoundUpToPage(t->end_block)));
        if (!takes_part)
          continue;
        t->readbacks_since_draw++;
        const GSRect unclipped = WriteBackArea(t, bp, bw, psm, r, full_flush);
        const GSRect area = t->readbacks_since_draw < 2 ? GSRects::ClampInto(unclipped, t->drawn_rect) : t->drawn_rect;
        const GSRect dirty = t->dirty.GetBoundingRect(t->TEX0, t->unscaled_size);
        const bool covers = t->TEX0.TBP0 <= read_start && t->end_block >= read_end && tf.depth == rf.depth;
        if (covers && !t->dirty.empty() && Within(area, dirty))
          return;
        if (GSRects::IsEmpty(t->drawn_rect))
        {
          if (covers && Within(area, t->valid_rect))
            return;
          covering = covers;
          continue;
        }
        if (!GSRects::IsEmpty(area))
        {
          if (t->TEX0.TBP0 == bp && !GSRects::IsEmpty(GSRects::Intersect(unclipped, dirty)))
            t->RefreshFromMemory(false);
          if (ReadTargetToMemory(t, area) && Within(t->drawn_rect, area))
            t->drawn_rect = {0, 0, 0, 0};
        }
        covering = covers;
      }
      if (covering)
        return;
    }
  }

  FastList<Target*>& list = targets[Target::RenderTarget];
  for (int pass = 1; pass <= 2; pass++)
  {
    for (uint16_t slot = list.Last(); slot;)
    {
      Target* t = list.ValueAt(slot);
      slot = list.PrevOf(slot);
      const GSFormatInfo& tf = g_gs_format_table[t->TEX0.PSM];
      const bool shares_channels = (GSInfo::PsmChannelMask(t->TEX0.PSM) & read_channels) != 0;
      bool takes_part;
      if (pass == 1)
      {
        const bool starts_in_page = (t->TEX0.TBP0 & ~31u) == read_page && t->end_block >= ((read_end + 30) & ~31u);
        takes_part =
          tf.bpp == rf.bpp
            ? starts_in_page || (shares_channels && t->TEX0.TBW == bw &&
                                 (t->TEX0.TBP0 == read_page ||
                                  (t->TEX0.TBP0 <= bp && RoundUpToPage(read_end) <= RoundUpToPage(t->end_block))))
            : starts_in_page;
      }
      else
      {
        takes_part = shares_channels && t->OverlapsRect(bp, bw, psm, r);
      }
      if (!takes_part)
        continue;
      if (WriteBackRenderTarget(t, bp, bw, psm, r, read_end, full_flush))
        return;
    }
  }
}

void GSTextureCache::WriteBackDrawnPagesBeforeRead(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r)
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  if (o.HWDownloadMode >= 2 || GSRects::IsEmpty(r))
    return;
  const ReadbackReason reason(2);
  std::bitset<512> pages;
  GSForEachPage(GSSwizzleOffset(bp, bw, psm).PagesCoveringRect(r), [&](uint32_t page) { pages.set(page); });
  const uint32_t read_channels = GSInfo::PsmChannelMask(psm);
  const bool depth = g_gs_format_table[psm].bpp >= 16 && !o.UserHacks_DisableDepthSupport;
  // Least recently used first, depth before colour, so that of two targets over the same memory
  // the one drawn last is written last.
  for (const int type : {Target::DepthStencil, Target::RenderTarget})
  {
    if (type == Target::DepthStencil && !depth)
      continue;
    FastList<Target*>& list = targets[type];
    for (uint16_t slot = list.Last(); slot; slot = list.PrevOf(slot))
    {
      Target* t = list.ValueAt(slot);
      if (GSRects::IsEmpty(t->drawn_rect) || (GSInfo::PsmChannelMask(t->TEX0.PSM) & read_channels) == 0)
        continue;
      const GSRect area = DrawnPartInPages(*t, pages);
      if (GSRects::IsEmpty(area))
        continue;
      // Memory is newer than the GPU all over the area.
      if (!t->dirty.empty() && Within(area, t->dirty.GetBoundingRect(t->TEX0, t->unscaled_size)))
        continue;
      if (ReadTargetToMemory(t, area))
        ShrinkDrawnRect(t, area);
    }
  }
}

bool GSTextureCache::WriteBackRenderTarget(Target* t, uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& r,
                                           uint32_t read_end, bool full_flush)
{
  t->readbacks_since_draw++;
  GSRect area = WriteBackArea(t, bp, bw, psm, r, full_flush);
  const bool own_base = t->TEX0.TBP0 == bp;
  if (GSRects::IsEmpty(t->drawn_rect))
    return own_base && Within(area, t->valid_rect);
  const GSRect dirty = t->dirty.GetBoundingRect(t->TEX0, t->unscaled_size);
  if (!t->dirty.empty() && Within(area, dirty))
    return own_base;

  area = GSRects::ClampInto(area, t->drawn_rect);
  if (GSRects::IsEmpty(area))
    return false;
  if (!t->dirty.empty())
  {
    // Nothing to write when every page of the read lies inside what local memory already holds.
    const GSSwizzleOffset offset(bp, bw, psm);
    const uint32_t pages_wide = std::max<uint32_t>(t->TEX0.TBW, 1);
    bool outside = false;
    GSForEachPage(offset.PagesCoveringRect(r), [&](uint32_t page) {
      const GSRect page_rect = GSLocalMemory::PageRectAtBlock(t->TEX0.TBP0, page * 32, pages_wide, t->TEX0.PSM);
      outside = !Within(page_rect, dirty);
      return !outside;
    });
    if (!outside)
      return own_base;
  }

  if (g_gs_active_options.HWDownloadMode >= 2)
  {
    LogDetailError("TC: Skipping depth readback of %ux%u @ %u,%u", area.right - area.left, area.bottom - area.top,
                   area.left, area.top);
    return false;
  }
  if (own_base && !GSRects::IsEmpty(GSRects::Intersect(area, dirty)))
    t->RefreshFromMemory(false);
  if (ReadTargetToMemory(t, area))
    ShrinkDrawnRect(t, area);
  return own_base && t->end_block >= read_end;
}

void GSTextureCache::ShrinkDrawnRect(Target* t, const GSRect& written)
{
  GSRect& d = t->drawn_rect;
  if (Within(d, written))
  {
    d = {0, 0, 0, 0};
    return;
  }
  if (d.left == written.left && d.right == written.right && written.bottom >= d.top)
  {
    if (d.top >= written.top)
      d.top = written.bottom;
    else if (written.bottom >= d.bottom)
      d.bottom = written.top;
  }
  else if (d.top == written.top && d.bottom == written.bottom && written.right >= d.left)
  {
    if (d.left >= written.left)
      d.left = written.right;
    else if (written.right >= d.right)
      d.right = written.left;
  }
}
