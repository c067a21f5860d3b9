#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCacheGeometry.h"
#include "common/Logger.h"

#include <algorithm>
#include <cstdlib>

// The render or depth target a draw writes: exact base first, a target holding the draw's area
// with the texture-inside-target option, else a target of the other kind converted.

namespace {

using GSTextureCacheGeometry::PageWidth;
using GSTextureCacheGeometry::PageHeight;

using Target = GSTextureCache::Target;

uint32_t Width(uint32_t tbw)
{
  return std::max<uint32_t>(tbw, 1);
}

bool DrawnMoreRecently(const Target* a, const Target* b)
{
  return a->last_draw > b->last_draw;
}

// A buffer of another pixel size and another width lays its pages out differently: 16- and 32-bit
// data trade places only while both views are equally many pages wide. Such a draw gets a target
// of its own instead of reshaping this one (a channel shuffle reads and writes through its own
// views and keeps the target as it is).
bool OtherPageLayout(const Target* t, uint32_t bw, uint32_t psm, bool shuffle)
{
  const int32_t bits = static_cast<int32_t>(g_gs_format_table[psm].bpp);
  const int32_t t_bits = static_cast<int32_t>(g_gs_format_table[t->TEX0.PSM].bpp);
  return !shuffle && Width(t->TEX0.TBW) != Width(bw) && std::abs(bits - t_bits) == 16;
}

} // namespace

GSTextureCache::Target* GSTextureCache::FindTarget(const GIFRegTEX0& TEX0, const GSSize& size, float scale,
                                                   int32_t type, bool used, uint32_t fbmsk, bool preload,
                                                   bool keep_rgb, bool keep_alpha, const GSRect& draw_rect,
                                                   bool shuffle, bool may_clear, bool keep_scale, Source* src,
                                                   Target* depth_target, int32_t offset)
{
  const TargetQuery q{TEX0, size, scale, type, used, fbmsk, keep_rgb, keep_alpha, draw_rect, shuffle, may_clear,
                      src, depth_target, offset};
  Target* found = nullptr;
  Target* candidate = nullptr;
  for (int pass = 0; pass < 2 && !found; pass++)
  {
    const int32_t list_type = pass == 0 ? type : 1 - type;
    Target* result = FindTargetInList(q, list_type, pass == 1);
    (pass == 0 ? found : candidate) = result;
  }

  Target* dst = nullptr;
  if (found)
  {
    dst = AdaptTarget(found, TEX0, size, scale, type, used, fbmsk, false, preload, keep_rgb, keep_alpha, draw_rect,
                      shuffle, keep_scale, src);
  }
  else if (!g_gs_active_options.UserHacks_DisableDepthSupport)
  {
    if (!candidate)
      candidate = FindDstMatch(q);
    if (candidate)
      dst = ConvertTargetKind(candidate, q);
  }
  if (!dst)
    return nullptr;
  dst->used |= used;
  dst->readbacks_since_draw = 0;
  return dst;
}

GSTextureCache::Target* GSTextureCache::FindTargetInList(const TargetQuery& q, int32_t list_type, bool other_kind)
{
  const GIFRegTEX0& TEX0 = q.TEX0;
  const uint32_t bp = TEX0.TBP0, bw = TEX0.TBW, psm = TEX0.PSM;
  const GSFormatInfo& f = g_gs_format_table[psm];
  const uint64_t n = g_gs_draw_number;
  const bool keep_any = q.keep_rgb || q.keep_alpha;
  const bool only_alpha = q.type == 0 && q.fbmsk == 0xFFFFFF;
  const GSRect draw = {q.draw_rect.left, q.draw_rect.top,
                       static_cast<int32_t>(std::max<uint32_t>(q.draw_rect.left, q.draw_rect.right)),
                       static_cast<int32_t>(std::max<uint32_t>(q.draw_rect.top, q.draw_rect.bottom))};
  const Target* src_target = q.src ? q.src->from_target : nullptr;

  FastList<Target*>& list = targets[list_type];
  Target* previous = nullptr;
  Target* result = nullptr;
  for (auto it = list.begin(); it != list.end(); ++it)
  {
    Target* t = *it;
    Verdict verdict = Verdict::Skip;
    bool end_pass = true;

    if (OtherPageLayout(t, bw, psm, q.shuffle))
      continue;
    if (t->TEX0.TBP0 == bp)
    {
      if (previous && DrawnMoreRecently(previous, t) && previous->TEX0.TBP0 <= bp)
      {
        LogVerboseWarning("Ignoring target at %x as one at %x is newer", bp, previous->TEX0.TBP0);
        continue;
      }
      verdict = ExactBaseVerdict(q, t, other_kind, keep_any, only_alpha);
      if (verdict == Verdict::Drop && t == src_target)
        verdict = Verdict::Skip;
    }
    else
    {
      if (GSRects::IsEmpty(draw) || g_gs_active_options.UserHacks_TextureInsideRt == 0)
        continue;
      const int32_t tw = static_cast<int32_t>(t->TEX0.TBW) * 64;
      const GSRect& v = t->valid_rect;
      if (GSLocalMemory::LastBlockOfRectUnwrapped(t->TEX0.TBP0, t->TEX0.TBW, t->TEX0.PSM,
                                                  {v.left, v.top, std::min(tw, v.right), v.bottom - 1}) <= bp)
        continue;
      if (GSLocalMemory::LastBlockOfRectUnwrapped(bp, bw, psm, {draw.left, draw.top, std::min(tw, draw.right), draw.bottom - 1}) <=
          t->TEX0.TBP0)
        continue;

      const uint32_t pages = (bp > t->TEX0.TBP0 ? bp - t->TEX0.TBP0 : t->TEX0.TBP0 - bp) / 32;
      const uint32_t xp = pages % Width(t->TEX0.TBW);
      bool fits = xp == 0 || (draw.right - draw.left <= static_cast<int32_t>((t->TEX0.TBW - xp) * 64) &&
                              bp >= t->TEX0.TBP0 && (t->TEX0.TBW == bw || bw == 1));
      if (previous)
        fits = fits && DrawnMoreRecently(previous, t);
      // A one-page-wide buffer matches a wider target only while the draw stays in its first page,
      // counted in the buffer's own format: a 16-bit page is 64 lines tall, a 32-bit one 32.
      const bool width_ok = t->TEX0.TBW == bw || (bw == 1 && q.draw_rect.bottom <= PageHeight(psm));
      const uint32_t t_end = t->UnwrappedEndBlock();
      const bool src_inside = q.src && q.src->TEX0.TBP0 <= bp && bp < q.src->end_block && q.src->TEX0.TBW == bw &&
                              src_target == t &&
                              GSLocalMemory::BlockOfPixel(bp, bw, psm, draw.left, draw.top) >= t->TEX0.TBP0 &&
                              GSLocalMemory::BlockOfPixel(bp, bw, psm, draw.right - 1, draw.bottom - 1) <=
                                (t->end_block < bp ? t->end_block + 0x4000 : t->end_block);
      const bool src_8bit = q.src && g_gs_format_table[q.src->TEX0.PSM].bpp == 8;
      bool overlap = RectOverlapsBlockRange(t->TEX0.TBP0, t_end, bp, bw, psm, draw);
      if (!overlap && q.shuffle && src_8bit)
      {
        GSRect taller = draw;
        const int32_t ph = PageHeight(psm);
        taller.bottom = (taller.bottom / ph + 1) * ph;
        overlap = RectOverlapsBlockRange(t->TEX0.TBP0, t_end, bp, bw, psm, taller);
      }
      const uint32_t mid = t->TEX0.TBP0 + ((t->end_block - t->TEX0.TBP0 + 1) >> 1);
      const bool accept = src_inside || (fits && width_ok && overlap &&
                                         (t->last_draw == n - 1 || q.shuffle || q.offset != 0 || !q.depth_target ||
                                          mid == bp));
      if (!accept)
        continue;

      if (q.depth_target && !q.shuffle && q.offset == 0 && v.bottom >= 896 && mid <= bp)
      {
        // The draw starts in the lower half of a tall buffer: the half becomes a target of its own.
        const int32_t rows = static_cast<int32_t>((bp - t->TEX0.TBP0) / 32 / Width(t->TEX0.TBW));
        const GSSize split = {v.right, v.bottom - rows * PageHeight(psm)};
        result = MakeTarget(TEX0, split, split, q.scale, q.type, true, q.fbmsk, false, false, keep_any, GSRect{},
                            q.src);
        return result;
      }

      if (q.src && q.shuffle && q.src->TEX0.PSM == 0x13 && renderer.CurrentFrame().FBW == 1 &&
          t->last_draw != n - 1 && src_target)
      {
        const Target* ft = src_target;
        const uint32_t rel = static_cast<uint32_t>(
          static_cast<int32_t>(q.src->TEX0.TBP0 - ft->TEX0.TBP0) >> 5);
        if ((q.src->TEX0.TBP0 == ft->TEX0.TBP0 || rel % Width(ft->TEX0.TBW) == 0) && ft != t && xp != 0)
        {
          if (!other_kind)
            DeleteTargetUnlessSourceOf(t, q.src);
          continue;
        }
      }

      GSRect layout_draw = draw;
      if (q.shuffle)
        layout_draw = {draw.left & ~8, draw.top & ~8, draw.right & ~8, draw.bottom & ~8};
      else
      {
        const int32_t pw = PageWidth(psm);
        const bool layout_ok = GSInfo::FormatsSameSwizzle(t->TEX0.PSM, psm) &&
                               (xp == 0 || xp + (draw.right - draw.left + pw - 1) / pw <= t->TEX0.TBW);
        if (!layout_ok)
        {
          const int32_t rows = static_cast<int32_t>(static_cast<int32_t>(bp - t->TEX0.TBP0) / 32 /
                                                    static_cast<int32_t>(Width(t->TEX0.TBW)));
          const int32_t cut = rows * PageHeight(t->TEX0.PSM);
          if (q.src && src_target == t && q.src->target_direct && cut >= v.bottom / 2)
          {
            q.src->valid_rect.bottom = std::min(q.src->valid_rect.bottom, cut);
            t->valid_rect.bottom = std::min(t->valid_rect.bottom, cut);
            t->drawn_rect = GSRects::ClampInto(t->drawn_rect, t->valid_rect);
            t->end_block = GSLocalMemory::LastBlockOfRect(t->TEX0.TBP0, t->TEX0.TBW, t->TEX0.PSM, t->valid_rect);
          }
          else if (!other_kind)
            DeleteTargetUnlessSourceOf(t, q.src);
          continue;
        }
      }

      GSRect r = TranslateRectBetweenLayouts(t->TEX0.TBP0, t->end_block, t->TEX0.TBW, t->TEX0.PSM, v, bp, psm, bw,
                                             layout_draw, false);
      r = {std::max(r.left, 0), std::max(r.top, 0), std::max(r.right, 0), std::max(r.bottom, 0)};
      const GSRect d = t->dirty.empty() ? GSRect{0, 0, 0, 0} : t->dirty.GetBoundingRect(t->TEX0, t->unscaled_size);
      const bool stale = t->last_draw + 3 < n;
      if (!q.shuffle && !GSRects::IsZero(d) && !keep_any && stale)
      {
        DeleteTargetUnlessSourceOf(t, q.src);
        continue;
      }
      if (GSRects::Equal(d, v))
        continue;
      if (xp != 0 && r.bottom > v.bottom && stale)
        continue;
      if (draw.bottom >= 65 && !q.shuffle && t->TEX0.TBW == bw && xp == 0 &&
          GSLocalMemory::FirstBlockOfRect(t->TEX0.TBP0, t->TEX0.TBW, t->TEX0.PSM, t->drawn_rect) >
            GSLocalMemory::LastBlockOfRect(bp, bw, psm, draw))
        continue;
      verdict = Verdict::Accept;
      end_pass = !(t->TEX0.TBP0 > bp && GSLocalMemory::FirstBlockOfRect(bp, bw, psm, draw) < bp);
    }

    if (verdict == Verdict::Drop)
    {
      DeleteTarget(t);
      continue;
    }
    if (verdict == Verdict::Skip)
      continue;

    t->is_32bit_format |= f.bpp != 16;
    if (q.used)
      list.BringToFront(it.slot());
    result = t;
    previous = t;
    if (end_pass)
      break;
  }
  return result;
}

GSTextureCache::Verdict GSTextureCache::ExactBaseVerdict(const TargetQuery& q, Target* t, bool other_kind,
                                                         bool keep_any, bool only_alpha)
{
  const uint32_t bw = q.TEX0.TBW, psm = q.TEX0.PSM;
  const GSFormatInfo& f = g_gs_format_table[psm];
  const GSFormatInfo& tf = g_gs_format_table[t->TEX0.PSM];
  const bool is_src_target = q.src && q.src->from_target == t;

  if (other_kind)
  {
    const uint32_t channels =
      (t->valid_rgb ? 7u : 0u) | ((t->valid_alpha_low || t->valid_alpha_high) ? 8u : 0u);
    const bool share = (channels & GSInfo::PsmChannelMask(psm)) != 0;
    const bool go_on = share && (q.shuffle || (bw >= t->TEX0.TBW / 2 && f.bpp == tf.bpp));
    if (!go_on)
      return !keep_any && !is_src_target && share ? Verdict::Drop : Verdict::Skip;
  }

  bool width_ok = t->TEX0.TBW == bw || (keep_any && !(q.fbmsk == 0xFFFFFF && t->dst_matched));
  if (width_ok)
  {
    if (only_alpha && !t->dst_matched && t->TEX0.TBW != bw)
    {
      for (const Target* x : targets[1 - t->type])
      {
        if (x->TEX0.TBP0 == t->TEX0.TBP0 && x->valid_rgb && x->TEX0.TBW == bw)
        {
          t->dst_matched = true;
          t->valid_rgb = false;
          break;
        }
      }
    }
  }
  else
  {
    bool dirty_test = true;
    if (bw >= 2)
    {
      if (t->age >= 1)
        dirty_test = false;
      else if (q.type == 0 && q.draw_rect.bottom > static_cast<int32_t>(tf.page_size.y) && bw < t->TEX0.TBW)
        dirty_test = false;
    }
    if (dirty_test)
    {
      const GSRect whole = {0, 0, q.size.width, q.size.height};
      width_ok = t->dirty.empty() ||
                 !GSRects::Equal(GSRects::ClampInto(t->dirty.GetBoundingRect(q.TEX0, q.size), whole), whole);
    }
  }

  bool inside_dirty = false;
  if (!t->dirty.empty() && !q.shuffle)
  {
    const GSRect d = t->dirty.GetBoundingRect(t->TEX0, t->unscaled_size);
    inside_dirty =
      GSLocalMemory::FirstBlockOfRect(q.TEX0.TBP0, bw, psm, q.draw_rect) >=
        GSLocalMemory::FirstBlockOfRect(t->TEX0.TBP0, t->TEX0.TBW, t->TEX0.PSM, d) &&
      GSLocalMemory::LastBlockOfRect(q.TEX0.TBP0, bw, psm, q.draw_rect) <=
        GSLocalMemory::LastBlockOfRect(t->TEX0.TBP0, t->TEX0.TBW, t->TEX0.PSM, d);
  }
  if (!width_ok)
    return Verdict::Drop;

  const bool shuffle_8_on_16 = q.shuffle && q.src && g_gs_format_table[q.src->TEX0.PSM].bpp == 8 && tf.bpp == 16;
  if ((inside_dirty || shuffle_8_on_16) && t->TEX0.TBW != bw &&
      ((q.keep_rgb && q.keep_alpha) || (!q.may_clear && q.draw_rect.bottom > static_cast<int32_t>(tf.page_size.y))))
    return Verdict::Drop;
  return Verdict::Accept;
}
