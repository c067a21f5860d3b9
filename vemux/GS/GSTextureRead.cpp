#include "vemux/GS/GSLocalMemory.h"

#include <cstdio>
#include <cstring>

namespace {

// Texels of the rows [y0, y1) and columns [x0, x1) one by one, into their places in dst (which
// holds the texel at (left, top)).
void ReadTexels(const GSLocalMemory& mem, const GSFormatInfo& f, const GIFRegTEX0& tex0, const GIFRegTEXA& texa,
                int left, int top, int x0, int x1, int y0, int y1, uint8_t* dst, int pitch)
{
  for (int y = y0; y < y1; y++)
  {
    for (int x = x0; x < x1; x++)
    {
      const uint32_t texel = f.read_texel(mem, x, y, tex0, texa);
      std::memcpy(dst + (y - top) * pitch + (x - left) * 4, &texel, 4);
    }
  }
}

int RoundUp(int v, int multiple)
{
  return (v + multiple - 1) / multiple * multiple;
}

int RoundDown(int v, int multiple)
{
  return v / multiple * multiple;
}

} // namespace

void GSLocalMemory::ReadTexture(const GSSwizzleOffset& off, const GSRect& rect, uint8_t* dst, int pitch,
                                const GIFRegTEXA& texa)
{
  const GSFormatInfo& f = g_gs_format_table[off.psm & 63];
  const int bw = static_cast<int>(f.block_size.x), bh = static_cast<int>(f.block_size.y);
  const bool whole_blocks = rect.right - rect.left >= bw && rect.bottom - rect.top >= bh && rect.left % bw == 0 &&
                            rect.right % bw == 0 && rect.top % bh == 0 && rect.bottom % bh == 0;
  if (whole_blocks)
  {
    f.read_texture(*this, off, rect, dst, pitch, texa);
    return;
  }

  GIFRegTEX0 tex0{};
  tex0.TBP0 = off.bp;
  tex0.TBW = (off.width_in_pages << (f.page_shift_x - 6)) & 0x3F;
  tex0.PSM = off.psm;

  // The block-aligned inside goes to the texture reader, which stores whole block rows; the
  // borders around it are read texel by texel.
  const GSRect inner = {RoundUp(rect.left, bw), RoundUp(rect.top, bh), RoundDown(rect.right, bw),
                        RoundDown(rect.bottom, bh)};
  const bool has_inner = inner.right > inner.left && inner.bottom > inner.top;
  const bool aligned = (reinterpret_cast<uintptr_t>(dst + 4 * (inner.left - rect.left)) & 15) == 0;
  if (has_inner && aligned)
  {
    ReadTexels(*this, f, tex0, texa, rect.left, rect.top, rect.left, rect.right, rect.top, inner.top, dst, pitch);
    ReadTexels(*this, f, tex0, texa, rect.left, rect.top, rect.left, inner.left, inner.top, inner.bottom, dst, pitch);
    ReadTexels(*this, f, tex0, texa, rect.left, rect.top, inner.right, rect.right, inner.top, inner.bottom, dst, pitch);
    ReadTexels(*this, f, tex0, texa, rect.left, rect.top, rect.left, rect.right, inner.bottom, rect.bottom, dst, pitch);
    f.read_texture(*this, off, inner, dst + (inner.top - rect.top) * pitch + 4 * (inner.left - rect.left), pitch,
                   texa);
    return;
  }
  if (!aligned)
    std::fputs("unaligned memory pointer passed to ReadTexture\n", stdout);
  ReadTexels(*this, f, tex0, texa, rect.left, rect.top, rect.left, rect.right, rect.top, rect.bottom, dst, pitch);
}
