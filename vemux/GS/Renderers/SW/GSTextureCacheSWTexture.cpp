#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/GSPngWriter.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/SW/GSTextureCacheSW.h"
#include "vemux/GS/Renderers/SW/SWDrawConstants.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

// One cached texture: its unswizzled pixels and which of its blocks are up to date.

namespace VEMUX_ISA {

namespace {

// Texels past 1024 on an axis are never sampled (larger sizes wrap as size 1), so a texture's
// area, buffer and validity stop there.
constexpr uint32_t kLargestSizeLog2 = 10;

uint32_t AreaWidthLog2(const GIFRegTEX0& tex0)
{
  return std::min<uint32_t>(static_cast<uint32_t>(tex0.TW), kLargestSizeLog2);
}

uint32_t AreaHeightLog2(const GIFRegTEX0& tex0)
{
  return std::min<uint32_t>(static_cast<uint32_t>(tex0.TH), kLargestSizeLog2);
}

// Whether the texture's area is wider than its buffer width, so that its blocks repeat.
bool Repeats(const GIFRegTEX0& tex0)
{
  const uint32_t tbw = static_cast<uint32_t>(tex0.TBW), tw = static_cast<uint32_t>(tex0.TW),
                 th = static_cast<uint32_t>(tex0.TH);
  if (tbw <= 1 && tex0.PSM == GSPsm::P_8)
    return tw > 7 || th > 6;
  if (tbw <= 1 && tex0.PSM == GSPsm::P_4)
    return tw > 7 || th > 7;
  return uint64_t{tbw} * 64 < uint64_t{1} << tw;
}

} // namespace

uint32_t GSTextureCacheSW::RowExponent(uint32_t tw0, const GIFRegTEX0& tex0)
{
  // A row is never narrower than the area, so that rows cannot overlap.
  const uint32_t minimum = g_gs_format_table[tex0.PSM].pal ? 5 : 3;
  return std::max({tw0, AreaWidthLog2(tex0), tw0 ? 0u : minimum});
}

GSTextureCacheSW::Texture::Texture(GSLocalMemory& memory, uint32_t tw0, const GIFRegTEX0& tex0,
                                   const GIFRegTEXA& texa)
  : mem(&memory)
  , offset(SWEmptySwizzleOffset())
{
  Bind(tw0, tex0, texa);
}

GSTextureCacheSW::Texture::~Texture()
{
  std::free(buff);
}

void GSTextureCacheSW::Texture::Rebind(uint32_t tw0, const GIFRegTEX0& tex0, const GIFRegTEXA& texa)
{
  if (buff && (tex0.TW != TEX0.TW || tex0.TH != TEX0.TH || RowExponent(tw0, tex0) != tw))
  {
    std::free(buff);
    buff = nullptr;
  }
  Bind(tw0, tex0, texa);
}

void GSTextureCacheSW::Texture::Bind(uint32_t tw0, const GIFRegTEX0& tex0, const GIFRegTEXA& texa)
{
  TEX0 = tex0;
  TEXA = texa;
  tw = RowExponent(tw0, tex0);
  age = 0;
  complete = 0;
  read_rect = {};
  std::memset(valid, 0, sizeof(valid));
  shared_row = GSInfo::SharedChannelsRow(static_cast<uint32_t>(tex0.PSM));
  offset = GSSwizzleOffset(static_cast<uint32_t>(tex0.TBP0), static_cast<uint32_t>(tex0.TBW),
                           static_cast<uint32_t>(tex0.PSM));
  pages = offset.PagesCoveringRect(
    {0, 0, 1 << AreaWidthLog2(tex0), 1 << AreaHeightLog2(tex0)});
  repeating = Repeats(tex0);
  // The map of the area the buffer holds: at most 128 x 128 block positions, all inside `valid`.
  GIFRegTEX0 area = tex0;
  area.TW = AreaWidthLog2(tex0);
  area.TH = AreaHeightLog2(tex0);
  p2t = repeating ? mem->TexturePageBlockMap(area) : nullptr;
}

size_t GSTextureCacheSW::Texture::BufferBytes() const
{
  const GSFormatInfo& f = g_gs_format_table[TEX0.PSM];
  const size_t pitch = (size_t{1} << tw) << (f.pal ? 0 : 2);
  const size_t rows = std::max<size_t>(size_t{1} << AreaHeightLog2(TEX0), f.block_size.y);
  return pitch * rows * 4;
}

uint32_t GSTextureCacheSW::Texture::LastTexel() const
{
  return static_cast<uint32_t>(BufferBytes() / (g_gs_format_table[TEX0.PSM].pal ? 1 : 4) - 1);
}

bool GSTextureCacheSW::Texture::UpdateRect(const GSRect& rect)
{
  if (complete && !untracked)
    return true;

  const GSFormatInfo& f = g_gs_format_table[TEX0.PSM];
  const int32_t bw = static_cast<int32_t>(f.block_size.x), bh = static_cast<int32_t>(f.block_size.y);
  const GSRect full = {0, 0, std::max(1 << AreaWidthLog2(TEX0), bw), std::max(1 << AreaHeightLog2(TEX0), bh)};
  // Whole blocks, and never outside the buffer.
  GSRect r = {rect.left & ~(bw - 1), rect.top & ~(bh - 1), (rect.right + bw - 1) & ~(bw - 1),
              (rect.bottom + bh - 1) & ~(bh - 1)};
  r = {std::max(r.left, full.left), std::max(r.top, full.top), std::min(r.right, full.right),
       std::min(r.bottom, full.bottom)};
  const bool whole = r.left == full.left && r.top == full.top && r.right == full.right && r.bottom == full.bottom;

  if (!buff)
  {
    const size_t bytes = BufferBytes();
    buff = static_cast<uint8_t*>(std::aligned_alloc(32, bytes));
    if (!buff)
      return false;
    std::memset(buff, 0, bytes);
  }
  // A texture the page lists could not take never trusts what it read before. A tracked one
  // skips the walk over the blocks of a rectangle inside the last one it read.
  if (untracked)
    std::memset(valid, 0, sizeof(valid));
  else if (r.left >= read_rect.left && r.top >= read_rect.top && r.right <= read_rect.right &&
           r.bottom <= read_rect.bottom)
    return true;
  else if (whole)
    complete = 1;

  const bool indexed = f.pal != 0;
  const int texel_shift = indexed ? 0 : 2;
  const int pitch = (1 << tw) << texel_shift;
  const GSReadTextureBlockFn read = indexed ? f.read_texture_block_indexed : f.read_texture_block;
  uint32_t blocks = 0;
  for (int32_t y = r.top; y < r.bottom; y += bh)
  {
    for (int32_t x = r.left; x < r.right; x += bw)
    {
      const uint32_t block = GSLocalMemory::BlockOfPixel(offset.bp, static_cast<uint32_t>(TEX0.TBW), offset.psm, x, y);
      const uint32_t bit =
        repeating ? static_cast<uint32_t>(y / bh) * p2t->columns + static_cast<uint32_t>(x / bw) : block;
      const uint32_t mask = 1u << (bit & 31);
      if (valid[bit >> 5] & mask)
        continue;
      valid[bit >> 5] |= mask;
      read(*mem, block, buff + static_cast<size_t>(y) * pitch + (x << texel_shift), pitch, TEXA);
      blocks++;
    }
  }
  if (!untracked && r.right > r.left && r.bottom > r.top)
    read_rect = r;
  if (blocks)
  {
    const double volume = static_cast<double>(uint64_t{static_cast<uint32_t>(bw * bh) * blocks}
                                              << (texel_shift + f.block_shift_x));
    g_gs_perf_counters.counters[GSPerfCounters::kUnswizzle] += volume;
  }
  return true;
}

bool GSTextureCacheSW::Texture::Save(const std::string& path) const
{
  if (!buff)
    return false;
  const VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  const GSPngFormat format = options.SaveAlpha ? kGSPngRgbAlpha : kGSPngRgb;
  const int w = 1 << AreaWidthLog2(TEX0), h = 1 << AreaHeightLog2(TEX0);
  if (!g_gs_format_table[TEX0.PSM].pal)
    return GSPngWriter::Save(format, path.c_str(), buff, w, h, 4 << tw, options.png_compression_level, false);

  const uint32_t* palette = mem->clut.palette32;
  std::vector<uint32_t> image(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
  {
    for (int x = 0; x < w; x++)
      image[static_cast<size_t>(y) * w + x] = palette[buff[(static_cast<size_t>(y) << tw) + x]];
  }
  return GSPngWriter::Save(format, path.c_str(), reinterpret_cast<const uint8_t*>(image.data()), w, h, 4 * w,
                           options.png_compression_level, false);
}

} // namespace VEMUX_ISA
