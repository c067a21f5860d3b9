#include "vemux/GS/GSLocalMemory.h"

// Block and page numbers of buffer rectangles: 14-bit block numbers, 32 blocks per page. x wraps
// at 2048 here as it does where pixels are written and read, so a rectangle past x = 2048 is
// taken where it lies.

int GSLocalMemory::RowWrapParts(const GSRect& rect, GSRect (&parts)[2])
{
  const int32_t width = rect.right - rect.left;
  if (width >= kGSRowWrap)
  {
    parts[0] = {0, rect.top, kGSRowWrap, rect.bottom};
    return 1;
  }
  const int32_t left = rect.left & (kGSRowWrap - 1);
  parts[0] = {left, rect.top, left + width, rect.bottom};
  if (width <= 0 || left + width <= kGSRowWrap)
    return 1;
  parts[0].right = kGSRowWrap;
  parts[1] = {0, rect.top, left + width - kGSRowWrap, rect.bottom};
  return 2;
}

uint32_t GSLocalMemory::BlockOfPixel(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y)
{
  const GSFormatInfo& f = g_gs_format_table[psm & 63];
  const uint32_t ux = static_cast<uint32_t>(x) & (kGSRowWrap - 1), uy = static_cast<uint32_t>(y);
  const uint32_t n = bw >> (f.page_shift_x - 6);
  return ((bp + ((ux >> f.page_shift_x) % 512) * 32 + ((uy >> f.page_shift_y) % 512) * 32 * n +
           f.block_table[(uy >> f.block_shift_y) & 7][(ux >> f.block_shift_x) & 7]) ^
          f.block_xor) &
         0x3FFF;
}

uint32_t GSLocalMemory::RectPageAlignMask(uint32_t psm, const GSRect& rect)
{
  const GSFormatInfo& f = g_gs_format_table[psm & 63];
  const auto on_edge = [](int v, uint32_t mask) { return (static_cast<uint32_t>(v) & mask) == 0; };
  return (on_edge(rect.left, f.page_mask.x) ? 0x000Fu : 0) | (on_edge(rect.top, f.page_mask.y) ? 0x00F0u : 0) |
         (on_edge(rect.right, f.page_mask.x) ? 0x0F00u : 0) | (on_edge(rect.bottom, f.page_mask.y) ? 0xF000u : 0);
}

bool GSLocalMemory::RectIsPageAligned(uint32_t psm, const GSRect& rect)
{
  return RectPageAlignMask(psm, rect) == 0xFFFF;
}

uint32_t GSLocalMemory::FirstBlockOfRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect)
{
  const uint32_t b = BlockOfPixel(bp, bw, psm, rect.left, rect.top);
  const bool page_corner = (RectPageAlignMask(psm, rect) & 0x00FF) == 0x00FF;
  return b & (page_corner ? 0x3FE0 : 0x3FFF);
}

uint32_t GSLocalMemory::LastBlockOfRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect)
{
  const uint32_t b = BlockOfPixel(bp, bw, psm, rect.right - 1, rect.bottom - 1);
  const bool page_corner = (RectPageAlignMask(psm, rect) & 0xFF00) == 0xFF00;
  return page_corner ? ((b + 31) & ~31u) - 1 : b;
}

uint32_t GSLocalMemory::LastBlockOfRectUnwrapped(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect)
{
  const uint32_t b = LastBlockOfRect(bp, bw, psm, rect);
  return b < bp ? b + 0x4000 : b;
}

GSRect GSLocalMemory::PageRectAtBlock(uint32_t base, uint32_t bp, uint32_t width_in_pages, uint32_t psm)
{
  const GSFormatInfo& f = g_gs_format_table[psm & 63];
  const uint32_t k = (bp - base) / 32, w = width_in_pages ? width_in_pages : 1;
  const int left = static_cast<int>((k % w) * f.page_size.x), top = static_cast<int>((k / w) * f.page_size.y);
  return {left, top, left + static_cast<int>(f.page_size.x), top + static_cast<int>(f.page_size.y)};
}

bool GSLocalMemory::RegionsSharePages(uint32_t bp1, uint32_t bw1, uint32_t psm1, const GSRect& rect1, uint32_t bp2,
                                      uint32_t bw2, uint32_t psm2, const GSRect& rect2)
{
  GSRect parts1[2], parts2[2];
  const int n1 = RowWrapParts(rect1, parts1), n2 = RowWrapParts(rect2, parts2);
  for (int i = 0; i < n1; i++)
  {
    for (int j = 0; j < n2; j++)
    {
      if (PartsSharePages(bp1, bw1, psm1, parts1[i], bp2, bw2, psm2, parts2[j]))
        return true;
    }
  }
  return false;
}

bool GSLocalMemory::PartsSharePages(uint32_t bp1, uint32_t bw1, uint32_t psm1, const GSRect& rect1, uint32_t bp2,
                                    uint32_t bw2, uint32_t psm2, const GSRect& rect2)
{
  // Each region covers the pages [F, E) in block units, E possibly past the end of memory; a
  // region that ends past it is compared with the other one shifted up a memory size.
  uint32_t f1 = FirstBlockOfRect(bp1, bw1, psm1, rect1) & ~31u;
  uint32_t e1 = (LastBlockOfRectUnwrapped(bp1, bw1, psm1, rect1) & ~31u) + 32;
  uint32_t f2 = FirstBlockOfRect(bp2, bw2, psm2, rect2) & ~31u;
  uint32_t e2 = (LastBlockOfRectUnwrapped(bp2, bw2, psm2, rect2) & ~31u) + 32;
  if (e1 < f2 && e2 > 0x4000)
  {
    f1 |= 0x4000;
    e1 += 0x4000;
  }
  else if (e1 > 0x4000 && e2 < f1)
  {
    f2 |= 0x4000;
    e2 += 0x4000;
  }
  return f2 < e1 && f1 < e2;
}

GSPageCoverage GSSwizzleOffset::PagesCoveringRect(const GSRect& rect) const
{
  // A rectangle that crosses x = 2048 covers its wrapped part in the same page rows: the whole
  // width of the rows is taken.
  GSRect parts[2];
  const GSRect r = GSLocalMemory::RowWrapParts(rect, parts) == 1 ? parts[0]
                                                                 : GSRect{0, rect.top, kGSRowWrap, rect.bottom};
  const int psx = page_shift_x, psy = page_shift_y, bsx = block_shift_x, bsy = block_shift_y;
  const int pw = 1 << psx, ph = 1 << psy;
  const uint32_t top_row = static_cast<uint32_t>(r.top) >> psy;
  const uint32_t left_col = static_cast<uint32_t>(r.left) >> psx;
  const uint32_t end_col = (static_cast<uint32_t>(r.right + pw - 1) >> psx) + ((bp & 31) ? 1 : 0);

  GSPageCoverage c;
  c.rows = (static_cast<uint32_t>(r.bottom + ph - 1) >> psy) - top_row;
  c.base = (bp >> 5) + top_row * width_in_pages;
  c.stride = width_in_pages;
  c.first_start = c.middle_start = c.last_start = left_col;
  c.first_end = c.middle_end = c.last_end = end_col;
  c.overflow = int64_t{c.rows} * c.stride - left_col + end_col > 512;
  if ((bp & 31) == 0)
    return c;

  // Blocks whose table number is below `second` lie in the first of the two memory pages a
  // buffer page spans, the others in the second.
  const uint32_t second = 32 - (bp & 31);
  const int bw = 1 << bsx, bh = 1 << bsy;
  struct Span
  {
    int begin, end;
  };
  const Span ux = {r.left >> bsx, (r.right + bw - 1) >> bsx}, uy = {r.top >> bsy, (r.bottom + bh - 1) >> bsy};
  const Span vx = {((r.left + pw - 1) >> psx) << (psx - bsx), (r.right >> psx) << (psx - bsx)};
  const Span vy = {((r.top + ph - 1) >> psy) << (psy - bsy), (r.bottom >> psy) << (psy - bsy)};
  const int blocks_per_page_row = 1 << (psx - bsx), block_rows_per_page = 1 << (psy - bsy);

  Span left = ux.begin == vx.begin ? Span{0, blocks_per_page_row} : Span{ux.begin, vx.begin};
  Span right = ux.end == vx.end ? Span{0, blocks_per_page_row} : Span{vx.end, ux.end};
  const bool one_page_column = vx.end < vx.begin || (vx.end == vx.begin && (ux.begin == vx.begin || ux.end == vx.begin));
  if (one_page_column)
    left = right = ux;

  // Narrows a range by its partial columns over the block rows [rows.begin, rows.end).
  struct Narrowed
  {
    bool drop_first, drop_last;
  };
  const auto narrow = [&](Span rows) {
    bool first_used = false, last_used = false;
    for (int y = rows.begin; y < rows.end; y++)
    {
      for (int x = left.begin; x < left.end; x++)
        first_used |= block_table[y & 7][x & 7] < second;
      for (int x = right.begin; x < right.end; x++)
        last_used |= block_table[y & 7][x & 7] >= second;
    }
    return Narrowed{!first_used, !last_used};
  };
  const auto apply = [&](Narrowed n, uint32_t& start, uint32_t& end) {
    if (n.drop_first)
      start = left_col + 1;
    if (n.drop_last)
      end = end_col - 1;
  };

  const bool one_page_row = vy.end < vy.begin || (vy.end == vy.begin && (uy.begin == vy.begin || uy.end == vy.begin));
  if (one_page_row)
  {
    apply(narrow(uy), c.first_start, c.first_end);
    return c;
  }
  const Narrowed middle = narrow({0, block_rows_per_page});
  apply(middle, c.middle_start, c.middle_end);
  apply(uy.begin == vy.begin ? middle : narrow({uy.begin, vy.begin}), c.first_start, c.first_end);
  apply(vy.end == uy.end ? middle : narrow({vy.end, uy.end}), c.last_start, c.last_end);
  return c;
}
