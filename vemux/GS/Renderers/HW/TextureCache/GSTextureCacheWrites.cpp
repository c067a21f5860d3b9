#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSInfo.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCacheLayout.h"

#include <algorithm>

// The dirty regions a local-memory write leaves in a target kept in another layout.

namespace {

bool IsMultiple(int32_t v, int32_t unit)
{
  return v % unit == 0;
}

bool AnyOffGrid(const GSRect& r, int32_t w, int32_t h)
{
  return !IsMultiple(r.left, w) || !IsMultiple(r.right, w) || !IsMultiple(r.top, h) || !IsMultiple(r.bottom, h);
}

} // namespace

void GSTextureCache::MarkTargetDirtyForWrite(uint32_t bp, uint32_t psm, uint32_t bw, Target* target,
                                             const GSRect& rect)
{
  const uint32_t tbp = target->TEX0.TBP0, tbw = target->TEX0.TBW, tpsm = target->TEX0.PSM;
  const uint32_t channels = GSInfo::PsmChannelMask(psm);
  const int32_t tw = tbw ? static_cast<int32_t>(tbw) * 64 : 64;
  const auto add = [&](const GSRect& r) {
    const GSRect clamped = GSRects::ClampInto(r, target->valid_rect);
    if (!GSRects::IsEmpty(clamped))
      target->AddDirtyRegion(clamped, tpsm, tbw, channels, false);
  };

  if (GSRects::IsEmpty(rect))
    return;
  if (GSLocalMemory::FirstBlockOfRect(bp, bw, psm, rect) <= tbp &&
      GSLocalMemory::LastBlockOfRect(bp, bw, psm, rect) >= target->UnwrappedEndBlock())
  {
    target->AddDirtyRegion(target->valid_rect, tpsm, tbw, channels, false);
    return;
  }

  // Onto the target's grid.
  const GSFormatInfo& wf = g_gs_format_table[psm & 63];
  const GSFormatInfo& tf = g_gs_format_table[tpsm & 63];
  const bool same_bpp = wf.bpp == tf.bpp;
  const bool translated = !(bp == tbp && same_bpp);
  const uint32_t F = translated ? tpsm : psm;
  GSRect r = rect;
  if (translated)
  {
    const GSExtent column = GSColumnSize(psm);
    const bool one_column = bp == tbp && r.right <= static_cast<int32_t>(column.x) &&
                            r.bottom <= static_cast<int32_t>(column.y) && (wf.depth != 0) == (tf.depth != 0);
    GSExtent unit = wf.page_size;
    if (one_column)
      unit = column;
    else if (bp != tbp && same_bpp)
      unit = wf.block_size;
    r = GSRectOntoGrid(GSRects::AlignOutward(r, unit.x, unit.y), psm, tpsm,
                       one_column ? GSColumnSize(tpsm) : tf.block_size);
    if (GSRects::IsEmpty(r))
      return;
  }

  // The written buffer's width in pixels of F.
  int32_t sw = std::max(64, static_cast<int32_t>(bw) * 64);
  if (translated)
  {
    if (wf.bpp < 16 && bw % 2 == 0 && tf.bpp >= 16)
      sw = std::max(64, sw / 2);
    else if (tf.bpp < 16)
      sw *= 2;
  }

  const GSFormatInfo& f = g_gs_format_table[F & 63];
  const bool depth = f.depth != 0;
  const int32_t pw = f.page_size.x, ph = f.page_size.y, bwp = f.block_size.x, bhp = f.block_size.y;
  const int32_t tpr = std::max(1, (tw + pw - 1) / pw);
  const int32_t spr = std::max(1, (sw + pw - 1) / pw);
  // A target that runs past the end of memory holds blocks below its end block up there.
  int32_t cur_bp = static_cast<int32_t>(bp);
  if (target->end_block < tbp && bp < target->end_block)
    cur_bp += 0x4000;
  int32_t d = cur_bp - static_cast<int32_t>(tbp);
  const int32_t p = d >> 5;
  int32_t first = std::max(1, sw / 64) * (r.top / ph) + r.left / pw + p;
  const bool off_page = AnyOffGrid(r, pw, ph);
  const bool off_block = AnyOffGrid(r, bwp, bhp);
  int32_t carried_x = 0;
  // Set once the remaining offset has been taken into the rectangle: d no longer counts as
  // positive.
  bool offset_taken = false;
  const auto d_positive = [&] { return d > 0 && !offset_taken; };
  const auto clamp_at_zero = [](GSRect& v) {
    v = {std::max(v.left, 0), std::max(v.top, 0), std::max(v.right, 0), std::max(v.bottom, 0)};
  };

  // Whole pages of the offset move the rectangle in the written buffer's rows.
  if (p != 0)
  {
    const int32_t q = p / spr, m = p % spr;
    r.top += q * ph;
    r.bottom += q * ph;
    clamp_at_zero(r);
    if (m > 0)
    {
      const int32_t room = sw - r.right;
      const int32_t shift = std::min(m * pw, room);
      r.left += shift;
      r.right += shift;
      cur_bp -= m * 32;
      if (room == 0)
      {
        carried_x = m * pw;
        first -= first % spr;
      }
    }
    else if (m < 0)
    {
      const int32_t shift = std::min(-m * pw, r.left);
      r.left = std::max(r.left - shift, 0);
      r.right = std::max(r.right - shift, 0);
      cur_bp += (shift / pw) * 32;
    }
    cur_bp -= q * spr * 32;
    if (r.left == 0 && r.top == 0 && first - first % spr < 0)
      first -= q * spr;
    d = cur_bp - static_cast<int32_t>(tbp);
  }

  // What is left of the offset lies within a page.
  uint32_t tbp_at = tbp;
  if (!off_block && (d != 0 || (depth && off_page)))
  {
    const auto spans_more_than_a_page = [&] {
      if ((r.right - r.left) / bwp > pw / bwp)
        return true;
      return (r.bottom - r.top) / bhp > ph / bhp;
    };
    if (d < 0 && (!depth || !off_page))
    {
      r = GSRects::AlignOutward(r, pw, ph);
      offset_taken = true;
    }
    else if (spans_more_than_a_page() && !(depth && off_page))
    {
      r = GSRects::AlignOutward(r, pw, ph);
    }
    else
    {
      const BlockOffsetKey key = {{psm, static_cast<uint32_t>(cur_bp), bw, rect}, {tpsm, tbp, tbw, target->valid_rect}};
      int32_t x, y;
      if (SearchBlockPosition(key, F, tbp, static_cast<uint32_t>(spr), static_cast<uint32_t>(cur_bp), 0, pw, ph, &x,
                              &y))
      {
        if (x != 0 && r.right + x > sw)
        {
          if (r.right + x <= tw)
            carried_x += x;
          x = 0;
        }
        r = GSRects::Offset(r, x, y);
        clamp_at_zero(r);
        if (d > 0 && !(depth && off_page))
        {
          cur_bp = static_cast<int32_t>(BlockNumberInLayout(tpsm, x + carried_x, y, tbp, tbw));
          tbp_at = BlockNumberInLayout(tpsm, x, y, tbp, tbw);
          offset_taken = true;
        }
      }
    }
  }

  // The layouts agree and nothing is carried across a page: one region.
  if ((sw == tw || (r.right <= tw && r.bottom <= ph)) && static_cast<uint32_t>(cur_bp) == tbp_at && carried_x == 0)
  {
    add(r);
    return;
  }

  // Otherwise one region per page of the written rectangle.
  const int32_t w = std::max(r.right - r.left, pw), h = std::max(r.bottom - r.top, ph);
  const int32_t n = (w + pw - 1) / pw;
  const int32_t skip = spr - n;
  const int32_t pages = (w / pw) * (h / ph) + (h / ph - 1) * skip;
  int32_t y_offset = 0;
  if (d != 0 || (depth && off_page))
  {
    carried_x += r.left % pw;
    y_offset = r.top % ph;
    if (d_positive())
    {
      const int32_t bpr = pw / bwp;
      carried_x += (d % bpr) * bwp;
      y_offset += (d / bpr) * bhp;
    }
    r = GSRects::Offset(r, -(r.left % pw), -(r.top % ph));
  }

  const auto walk = [&](auto&& visit) {
    int32_t in_row = 0;
    for (int32_t j = 0; j < pages; j++)
    {
      visit(first + j);
      if (++in_row == n)
      {
        in_row = 0;
        j += skip;
      }
    }
  };

  const bool whole_pages = (cur_bp % 32 == 0 || static_cast<uint32_t>(cur_bp) == tbp_at) && carried_x == 0 &&
                           (r.right <= sw || r.right % sw == 0) && (sw % pw == 0 || pages == 1) && r.left % pw == 0;
  if (whole_pages)
  {
    const int32_t width = (pages == 1 || n == 1) ? r.right - r.left : pw;
    const int32_t height = pages == 1 ? r.bottom - r.top : ph;
    walk([&](int32_t i) {
      const int32_t x = (i % tpr) * pw, y = (i / tpr) * ph + y_offset;
      add({x, y, x + width, y + height});
    });
    return;
  }

  carried_x += r.left % pw;
  y_offset += r.top % ph;
  r = GSRects::Offset(r, -(r.left % pw), -(r.top % ph));
  first += carried_x / pw;
  const int32_t width = (pages == 1 || n == 1) ? r.right - r.left : pw;
  const int32_t height = pages == 1 ? r.bottom - r.top : ph;
  walk([&](int32_t i) {
    const int32_t x = (i % tpr) * pw + carried_x % pw, y = (i / tpr) * ph + y_offset;
    add({x, y, std::min(x + width, tw), y + height});
    if (x + width > tw)
    {
      const int32_t next_y = ((i + 1) / tpr) * ph;
      add({0, next_y, x + width - tw, next_y + height});
    }
  });
}
