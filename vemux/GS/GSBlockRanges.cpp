#include "vemux/GS/GSBlockRanges.h"

namespace {

uint32_t RawBlock(const GSFormatInfo& f, uint32_t bp, uint32_t bw, int32_t x, int32_t y)
{
  const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  const uint32_t pages_per_row = bw >> (f.page_shift_x - 6);
  return (bp + ((ux >> f.page_shift_x) & 511) * 32 + ((uy >> f.page_shift_y) & 511) * 32 * pages_per_row +
          f.block_table[(uy >> f.block_shift_y) & 7][(ux >> f.block_shift_x) & 7]) ^
         f.block_xor;
}

bool OnPageGrid(const GSFormatInfo& f, int32_t x, int32_t y)
{
  return (static_cast<uint32_t>(x) & f.page_mask.x) == 0 && (static_cast<uint32_t>(y) & f.page_mask.y) == 0;
}

} // namespace

uint32_t GSBlockRanges::BlockOfPixel(uint32_t bp, uint32_t bw, uint32_t psm, int32_t x, int32_t y)
{
  return RawBlock(g_gs_format_table[psm & 63], bp, bw, x, y) & 0x3FFF;
}

uint32_t GSBlockRanges::FirstBlockOfRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect)
{
  const GSFormatInfo& f = g_gs_format_table[psm & 63];
  const uint32_t mask = OnPageGrid(f, rect.left, rect.top) ? 0x3FE0 : 0x3FFF;
  return RawBlock(f, bp, bw, rect.left, rect.top) & mask;
}

uint32_t GSBlockRanges::LastBlockOfRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect)
{
  const GSFormatInfo& f = g_gs_format_table[psm & 63];
  const uint32_t b = RawBlock(f, bp, bw, rect.right - 1, rect.bottom - 1) & 0x3FFF;
  return OnPageGrid(f, rect.right, rect.bottom) ? ((b + 31) & ~31u) - 1 : b;
}

uint32_t GSBlockRanges::LastBlockOfRectUnwrapped(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect)
{
  const uint32_t last = LastBlockOfRect(bp, bw, psm, rect);
  return last < bp ? last + 0x4000 : last;
}

bool GSBlockRanges::RegionsSharePages(uint32_t bp1, uint32_t bw1, uint32_t psm1, const GSRect& rect1, uint32_t bp2,
                                      uint32_t bw2, uint32_t psm2, const GSRect& rect2)
{
  uint32_t f1 = FirstBlockOfRect(bp1, bw1, psm1, rect1) & ~31u;
  uint32_t e1 = (LastBlockOfRectUnwrapped(bp1, bw1, psm1, rect1) & ~31u) + 32;
  uint32_t f2 = FirstBlockOfRect(bp2, bw2, psm2, rect2) & ~31u;
  uint32_t e2 = (LastBlockOfRectUnwrapped(bp2, bw2, psm2, rect2) & ~31u) + 32;
  // A region that runs past the end of memory meets the other one at its start.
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
