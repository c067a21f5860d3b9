#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSLocalMemoryOptions.h"
#include "vemux/GS/GSPngWriter.h"

#include <vector>

void GSLocalMemory::DumpRegionToImage(const char* path, uint32_t bp, uint32_t bw, uint32_t psm, int w, int h, int x,
                                      int y) const
{
  if (w <= 0 || h <= 0)
    return;
  const GSFormatInfo& f = g_gs_format_table[psm & 63];
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int i = 0; i < h; i++)
    for (int j = 0; j < w; j++)
      pixels[static_cast<size_t>(i) * w + j] = f.read_pixel(*this, x + j, y + i, bp & 0x3FFF, bw & 0x3F);
  // A failed dump is not reported.
  GSPngWriter::Save(g_gs_local_memory_options.save_alpha ? kGSPngRgbAlpha : kGSPngRgb, path,
                    reinterpret_cast<const uint8_t*>(pixels.data()), w, h, w * 4,
                    g_gs_local_memory_options.png_compression_level, false);
}
