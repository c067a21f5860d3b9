#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCacheLayout.h"

#include "common/Logger.h"

#include <algorithm>

// Translation of rectangles between block layouts (format, base block, width).

GSExtent GSColumnSize(uint32_t psm)
{
  // A column is a quarter of a block's rows.
  const GSExtent& bs = g_gs_format_table[psm & 63].block_size;
  return {bs.x, bs.y / 4};
}

GSRect GSRectOntoGrid(const GSRect& r, uint32_t from_psm, uint32_t to_psm, const GSExtent& to_unit)
{
  const GSFormatInfo& from = g_gs_format_table[from_psm & 63];
  const GSFormatInfo& to = g_gs_format_table[to_psm & 63];
  const auto convert = [&](int32_t v, int32_t page, int32_t block, int32_t to_page, int32_t unit, bool round_up) {
    const int32_t blocks = round_up ? (v % page + block - 1) / block : v % page / block;
    return blocks * unit + v / page * to_page;
  };
  const int32_t px = from.page_size.x, py = from.page_size.y, bx = from.block_size.x, by = from.block_size.y;
  const int32_t tx = to.page_size.x, ty = to.page_size.y, ux = to_unit.x, uy = to_unit.y;
  return {convert(r.left, px, bx, tx, ux, false), convert(r.top, py, by, ty, uy, false),
          convert(r.right, px, bx, tx, ux, true), convert(r.bottom, py, by, ty, uy, true)};
}

uint32_t GSTextureCache::BlockNumberInLayout(uint32_t psm, int32_t x, int32_t y, uint32_t bp, uint32_t bw)
{
  const GSFormatInfo& f = g_gs_format_table[psm & 63];
  const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  const uint32_t page_x = (ux >> (f.page_shift_x - 5)) & 0x3FE0;
  const uint32_t page_y = (uy >> (f.page_shift_y - 5)) & 0x3FE0;
  const uint32_t block = f.block_table[(uy >> f.block_shift_y) & 7][(ux >> f.block_shift_x) & 7];
  return ((page_x + bp + page_y * (bw >> (f.page_shift_x - 6)) + block) ^ f.block_xor) & 0x3FFF;
}

void GSTextureCache::StoreBlockOffset(const BlockOffsetKey& key, const BlockOffsetValue& value)
{
  if (block_offset_cache.size() >= 65535)
    block_offset_cache.clear();
  block_offset_cache.emplace(key, value);
}

bool GSTextureCache::SearchBlockPosition(const BlockOffsetKey& key, uint32_t psm, uint32_t base, uint32_t bw,
                                         uint32_t bp, int32_t y0, int32_t width, int32_t height, int32_t* x,
                                         int32_t* y)
{
  if (const auto it = block_offset_cache.find(key); it != block_offset_cache.end())
  {
    *x = it->second.rect.left;
    *y = it->second.rect.top;
    return true;
  }
  const GSExtent& bs = g_gs_format_table[psm & 63].block_size;
  for (int32_t sy = std::max(y0, 0); sy < height; sy += bs.y)
  {
    for (int32_t sx = 0; sx < width; sx += bs.x)
    {
      if (BlockNumberInLayout(psm, sx, sy, base, bw) == (bp & 0x3FFF))
      {
        StoreBlockOffset(key, {true, {sx, sy, 0, 0}});
        *x = sx;
        *y = sy;
        return true;
      }
    }
  }
  return false;
}

GSRect GSTextureCache::TranslateRectForTarget(const Target* target, uint32_t bp, uint32_t psm, uint32_t bw,
                                              const GSRect& rect, bool is_invalidation)
{
  return TranslateRectBetweenLayouts(target->TEX0.TBP0, target->end_block, target->TEX0.TBW, target->TEX0.PSM,
                                     target->valid_rect, bp, psm, bw, rect, is_invalidation);
}

GSRect GSTextureCache::TranslateRectBetweenLayouts(uint32_t tbp, uint32_t tebp, uint32_t tbw, uint32_t tpsm,
                                                   const GSRect& target_valid, uint32_t sbp, uint32_t spsm,
                                                   uint32_t sbw, const GSRect& src_rect, bool is_invalidation)
{
  const GSFormatInfo& s = g_gs_format_table[spsm & 63];
  const GSFormatInfo& t = g_gs_format_table[tpsm & 63];
  const int32_t sw = static_cast<int32_t>(std::max(1u, sbw)) * 64;
  const int32_t tw = static_cast<int32_t>(std::max(1u, tbw)) * 64;
  const int32_t spw = s.page_size.x, sph = s.page_size.y;
  const int32_t pw = t.page_size.x, ph = t.page_size.y;
  const int32_t spgw = std::max(1, sw / spw), tpgw = std::max(1, tw / pw);

  // A target that wraps past the end of memory holds a source below its end block up there.
  const uint32_t block = (tebp < tbp && sbp < tebp) ? sbp + 0x4000 : sbp;
  const int32_t d = static_cast<int32_t>(block) - static_cast<int32_t>(tbp);
  int32_t p = d >> 5;
  const bool whole_pages = (d & 31) == 0;

  GSRect r = src_rect;
  if (!whole_pages || s.bpp != t.bpp)
  {
    const GSExtent& unit = whole_pages ? s.page_size : s.block_size;
    r = GSRectOntoGrid(GSRects::AlignOutward(r, unit.x, unit.y), spsm, tpsm, t.block_size);
    if (GSRects::IsEmpty(r))
    {
      LogVerboseWarning("Error translating rect");
      return {0, 0, 0, 0};
    }
    // Same-sized pixels off a page boundary: the rectangle goes where block sbp lies in the
    // target's blocks.
    if (!whole_pages && s.bpp == t.bpp && (sbw < 2 || std::max(1u, sbw) == std::max(1u, tbw)))
    {
      const BlockOffsetKey key = {{spsm, sbp, sbw, src_rect}, {tpsm, tbp, tbw, target_valid}};
      int32_t x, y;
      if (SearchBlockPosition(key, spsm, tbp, sbw, block, (p / spgw) * sph, sw, kGSRowWrap, &x, &y))
        r = GSRects::ClampInto(GSRects::Offset(r, x, y), GSRect{0, 0, INT32_MAX, INT32_MAX});
    }
  }

  // Pages are counted in the target's pages per row: 8- and 4-bit pages are two width units wide.
  if (spgw == tpgw)
  {
    if (whole_pages)
      r = GSRects::Offset(r, (p % tpgw) * pw, (p / tpgw) * ph);
  }
  else
  {
    // Rows of a different number of pages: place the rectangle's pages one by one.
    const int32_t q = p % tpgw;
    const int32_t first_px = r.left / pw, first_py = r.top / ph;
    const GSRect in_page = GSRects::Offset(r, -first_px * pw, -first_py * ph);
    p += first_px + first_py * spgw;
    const int32_t rw = r.right - r.left, rh = r.bottom - r.top;
    const int32_t row_x = (p % tpgw) * pw, row_y = (p / tpgw) * ph;
    if (sbw == 0)
    {
      r = in_page;
      if (in_page.right > pw)
        r.left = 0, r.right = pw;
      if (in_page.bottom > ph)
        r.top = 0, r.bottom = ph;
    }
    else if (const int32_t n = std::max(1, (rh / ph) * spgw + (rw / pw) % spgw); sw / spw < 2 && q + n <= tpgw)
    {
      const int32_t left = in_page.left + q * pw;
      r = {left, row_y, left + n * pw, row_y + ph};
    }
    else if ((rw > pw || rh > ph) && (q + spgw > tpgw || rh > ph))
    {
      if ((in_page.right - in_page.left + pw - 1) / pw == spgw)
      {
        if (!is_invalidation && g_gs_active_options.UserHacks_TextureInsideRt < 2)
        {
          LogVerboseWarning("Uneven pages mess up sbp %x dbp %x spgw %d dpgw %d src fmt %d dst fmt %d src_rect %d, %d, "
                            "%d, %d draw %lld",
                            sbp, tbp, spgw, tpgw, spsm, tpsm, in_page.left, in_page.top, in_page.right,
                            in_page.bottom, static_cast<long long>(g_gs_draw_number));
          return {0, 0, 0, 0};
        }
        // Whole rows from the first page's row down to the last page's.
        const int32_t pages = ((in_page.bottom - in_page.top) / ph) * spgw;
        r = {0, row_y, tpgw * pw, ((p + pages - 1) / tpgw + 1) * ph};
      }
      else
      {
        r = {row_x, row_y, in_page.right + row_x, in_page.bottom + row_y};
      }
    }
    else
    {
      r = GSRects::Offset(in_page, row_x, row_y);
    }
  }

  // A rectangle past the buffer's right edge continues on the next page row.
  if (r.right > tw)
  {
    if (r.left < tw)
    {
      r.right = tpgw * pw;
      r.bottom += ph;
    }
    else
    {
      r = GSRects::Offset(r, -tw, ph);
    }
  }
  return r;
}
