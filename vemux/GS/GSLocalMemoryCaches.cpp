#include "vemux/GS/GSLocalMemory.h"

#include <algorithm>

// The two cached tables of the local memory. They depend only on their key, never on memory
// contents, so they are built once and never invalidated.

namespace {

// A 4-bit code of a PSM for the cache key: the low nibble, with bits 4-5 folded into bits 2-3.
uint32_t PsmKey(uint32_t psm)
{
  return ((psm & 0xF) ^ ((psm >> 2) & 0xC)) & 0xF;
}

// Fills column i of the row and column offsets for a buffer of format f at block `block`, fbw
// units of 64 pixels wide.
void FillOffsets(GSFrameDepthOffsets& t, int i, const GSFormatInfo& f, uint32_t block, uint32_t fbw)
{
  const uint32_t n = fbw >> (f.page_shift_x - 6);
  const uint32_t elements_per_page = 1u << (f.page_shift_x + f.page_shift_y);
  const uint32_t shift = f.bpp / 32;
  const uint32_t ph = f.page_size.y, pw = f.page_size.x;
  for (uint32_t y = 0; y < 2048; y++)
  {
    const uint32_t base = ((y & ~(ph - 1)) * n * pw + block * elements_per_page / 32) % (512 * elements_per_page);
    const uint32_t e = f.column_offsets[y & f.column_row_mask][0] + f.row_offsets[y & (ph - 1)] + base;
    t.rows[y][i] = static_cast<int32_t>((e ^ f.element_xor) << shift);
  }
  // Columns come from the first column table and row 0 only.
  const uint32_t* t0 = f.column_offsets[0];
  const uint32_t r0 = f.row_offsets[0], x = f.element_xor;
  for (uint32_t k = 0; k < 512; k++)
    t.columns[k][i] = static_cast<int32_t>((((t0[4 * k] + r0) ^ x) - ((t0[0] + r0) ^ x)) << shift);
}

} // namespace

const GSFrameDepthOffsets* GSLocalMemory::FrameDepthOffsetTable(const GIFRegFRAME& frame, const GIFRegZBUF& zbuf)
{
  const uint32_t key = static_cast<uint32_t>(frame.FBP | zbuf.ZBP << 9 | frame.FBW << 18) |
                       PsmKey(frame.PSM) << 24 | PsmKey(zbuf.PSM) << 28;
  auto& entry = frame_depth_offset_cache[key];
  if (!entry)
  {
    entry = std::make_unique<GSFrameDepthOffsets>();
    GSFrameDepthOffsets& t = *entry;
    t.key = key;
    t.frame_block = frame.FBP * 32;
    t.depth_block = zbuf.ZBP * 32;
    t.frame_psm = frame.PSM;
    t.depth_psm = zbuf.PSM;
    t.frame_width = frame.FBW;
    FillOffsets(t, 0, g_gs_format_table[frame.PSM], t.frame_block, frame.FBW);
    FillOffsets(t, 1, g_gs_format_table[zbuf.PSM], t.depth_block, frame.FBW);
  }
  return entry.get();
}

const GSTexturePageBlocks* GSLocalMemory::TexturePageBlockMap(const GIFRegTEX0& tex0)
{
  const uint64_t key = tex0.U64 & 0x3FFFFFFFFull;
  auto& entry = texture_page_block_cache[key];
  if (entry)
    return entry.get();

  const GSFormatInfo& f = g_gs_format_table[tex0.PSM];
  uint32_t w = std::max(1u << tex0.TW, f.block_size.x), h = std::max(1u << tex0.TH, f.block_size.y);
  if (uint64_t{w} * h > 0x400000)
    w = h = 2048;
  const uint32_t columns = w >> f.block_shift_x, rows = h >> f.block_shift_y;
  const uint32_t n = tex0.TBW >> (f.page_shift_x - 6);
  const uint32_t block_rows_per_page = 1u << (f.page_shift_y - f.block_shift_y);

  std::vector<uint32_t> positions[512];
  uint32_t row_base = tex0.TBP0;
  for (uint32_t i = 0; i < rows; i++)
  {
    for (uint32_t j = 0; j < columns; j++)
    {
      // Texels wrap at x = 2048 as every pixel does.
      const uint32_t x = (j << f.block_shift_x) & (kGSRowWrap - 1);
      const uint32_t block = f.block_table[i & 7][j & 7] + row_base + (x >> f.page_shift_x) * 32;
      const uint32_t page = ((block % 0x4000) ^ f.block_xor) >> 5;
      positions[page].push_back(i * columns + j);
    }
    if ((i + 1) % block_rows_per_page == 0)
      row_base += n * 32;
  }

  entry = std::make_unique<GSTexturePageBlocks>();
  entry->columns = columns;
  entry->rows = rows;
  for (uint32_t page = 0; page < 512; page++)
  {
    std::vector<uint32_t>& p = positions[page];
    std::sort(p.begin(), p.end());
    std::vector<uint64_t>& list = entry->pages[page];
    for (size_t k = 0; k < p.size();)
    {
      const uint32_t word = p[k] / 32;
      uint32_t mask = 0;
      for (; k < p.size() && p[k] / 32 == word; k++)
        mask |= 1u << (p[k] % 32);
      list.push_back(uint64_t{~mask} << 32 | word);
    }
  }
  return entry.get();
}
