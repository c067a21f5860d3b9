#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCacheGeometry.h"

#include <utility>

// Block ranges of surfaces against rectangles, and where one layout's rectangle lies in another.

namespace {

using GSTextureCacheGeometry::AlignToBlocks;

// The block of pixel (x, y) in layout (bp, bw, psm), not wrapped to 14 bits.
uint32_t BlockOf(uint32_t psm, uint32_t bp, uint32_t bw, int32_t x, int32_t y)
{
  const GSFormatInfo& f = g_gs_format_table[psm & 63];
  const uint32_t pages_per_row = bw >> (f.page_shift_x - 6);
  const uint32_t page_x = static_cast<uint32_t>(x >> f.page_shift_x);
  const uint32_t page_y = static_cast<uint32_t>(y >> f.page_shift_y);
  const uint32_t page = page_x + page_y * pages_per_row;
  return (bp + page * 32 + f.block_table[(y >> f.block_shift_y) & 7][(x >> f.block_shift_x) & 7]) ^ f.block_xor;
}

} // namespace

bool GSTextureCache::RectOverlapsBlockRange(uint32_t start, uint32_t end, uint32_t bp, uint32_t bw, uint32_t psm,
                                            const GSRect& rect)
{
  const GSFormatInfo& f = g_gs_format_table[psm & 63];
  uint32_t first = BlockOf(psm, bp, bw, rect.left, rect.top);
  uint32_t last = BlockOf(psm, bp, bw, rect.right - 1, rect.bottom - 1);
  if (rect.right % static_cast<int32_t>(f.page_size.x) == 0 && rect.bottom % static_cast<int32_t>(f.page_size.y) == 0)
    last = ((last + 31) & ~31u) - 1;
  else if (last < first && first - last < 32)
    std::swap(first, last);
  if (end > 16384 && last < start)
  {
    first += 0x4000;
    last += 0x4000;
  }
  return end >= first && last >= start && last >= first;
}

bool GSTextureCache::Surface::OverlapsRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect) const
{
  return RectOverlapsBlockRange(TEX0.TBP0, UnwrappedEndBlock(), bp, bw, psm, rect);
}

bool GSTextureCache::Target::ValidAreaOverlapsRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect) const
{
  const uint32_t start = GSLocalMemory::FirstBlockOfRect(TEX0.TBP0, TEX0.TBW, TEX0.PSM, valid_rect);
  return RectOverlapsBlockRange(start, UnwrappedEndBlock(), bp, bw, psm, rect);
}

bool GSTextureCache::Surface::ContainsRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect) const
{
  return BlockOf(psm, bp, bw, rect.left, rect.top) >= TEX0.TBP0 &&
         BlockOf(psm, bp, bw, rect.right - 1, rect.bottom - 1) <= UnwrappedEndBlock();
}

GSTextureCache::BlockOffsetValue GSTextureCache::FindBlockOffset(const BlockOffsetKey& key)
{
  const BlockOffsetLayout& a = key.a;
  const BlockOffsetLayout& b = key.b;
  const GSRect ar = AlignToBlocks(a.rect, a.psm), br = AlignToBlocks(b.rect, b.psm);
  const BlockOffsetValue nothing = {false, {0, 0, 0, 0}};
  if (GSRects::IsEmpty(ar) || GSRects::IsEmpty(br) || ar.left < 0 || ar.top < 0 || br.left < 0 || br.top < 0)
    return nothing;
  const uint32_t a_end = BlockOf(a.psm, a.bp, a.bw, ar.right - 1, ar.bottom - 1);
  const uint32_t b_end = BlockOf(b.psm, b.bp, b.bw, br.right - 1, br.bottom - 1);
  if (!(a_end >= a.bp && b_end >= b.bp && a_end >= b.bp && b_end >= a.bp))
    return nothing;
  if (const auto it = block_offset_cache.find(key); it != block_offset_cache.end())
    return it->second;

  const GSExtent& bs = g_gs_format_table[b.psm & 63].block_size;
  const int32_t bx = static_cast<int32_t>(bs.x), by = static_cast<int32_t>(bs.y);
  BlockOffsetValue result = nothing;
  bool have_start = a.bp < b.bp;
  int32_t sx = br.left, sy = br.top;
  for (int32_t y = br.top; !have_start && y < br.bottom; y += by)
  {
    for (int32_t x = br.left; x < br.right; x += bx)
    {
      if (BlockOf(b.psm, b.bp, b.bw, x, y) == a.bp)
      {
        sx = x;
        sy = y;
        have_start = true;
        break;
      }
    }
  }

  if (have_start && a_end >= b_end)
  {
    result = {true, {sx, sy, br.right, br.bottom}};
  }
  else if (have_start)
  {
    result = {false, {sx, sy, br.right, br.bottom}};
    bool found = false;
    for (int32_t y = sy; !found && y <= br.bottom; y += by)
    {
      for (int32_t x = sx; x <= br.right; x += bx)
      {
        if (BlockOf(b.psm, b.bp, b.bw, x - 1, y - 1) != a_end)
          continue;
        const GSRect end = {sx, sy, x == sx ? sx + 1 : x, y == sy ? sy + 1 : y};
        result = {true, AlignToBlocks(end, b.psm)};
        found = true;
        break;
      }
    }
  }
  StoreBlockOffset(key, result);
  return result;
}

GSTextureCache::BlockOffsetValue GSTextureCache::FindBlockOffsetInTarget(uint32_t bp, uint32_t bw, uint32_t psm,
                                                                         const GSRect& rect, const Target* target)
{
  if (!target)
    return {false, {0, 0, 0, 0}};
  const GIFRegTEX0& t = target->TEX0;
  const BlockOffsetLayout in_target = {static_cast<uint32_t>(t.PSM), static_cast<uint32_t>(t.TBP0),
                                       static_cast<uint32_t>(t.TBW), target->valid_rect};
  const BlockOffsetValue r = FindBlockOffset({{psm, bp, bw, rect}, in_target});
  if (!r.found || target->dirty.empty())
    return r;

  // A dirty region over the found blocks means local memory is newer there.
  const uint32_t s = BlockOf(t.PSM, t.TBP0, t.TBW, r.rect.left, r.rect.top) & 0x3FFF;
  const uint32_t e = BlockOf(t.PSM, t.TBP0, t.TBW, r.rect.right - 1, r.rect.bottom - 1) & 0x3FFF;
  if (e < s)
    return r;
  for (const GSDirtyRegion& d : target->dirty)
  {
    const uint32_t ds = BlockOf(d.psm, t.TBP0, d.bw, d.rect.left, d.rect.top) & 0x3FFF;
    const uint32_t de = BlockOf(d.psm, t.TBP0, d.bw, d.rect.right - 1, d.rect.bottom - 1) & 0x3FFF;
    if (de >= ds && e >= ds && de >= s)
      return {false, {0, 0, 0, 0}};
  }
  return r;
}
