#include "vemux/GS/Renderers/HW/GSTextureCache.h"

#include "vemux/GS/GSClock.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSDownloadTexture.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/HW/GSRects.h"

#include <algorithm>
#include <cstring>

// Writing what the GPU holds back into local memory.

namespace {

// An RGBA8 colour as a 16-bit colour format stores it: five bits per channel, alpha's top bit.
uint32_t PackRgba16(uint32_t rgba)
{
  return ((rgba >> 3) & 0x1F) | (((rgba >> 11) & 0x1F) << 5) | (((rgba >> 19) & 0x1F) << 10) | ((rgba >> 31) << 15);
}

} // namespace

void GSTextureCache::ReadSourceToMemory(Source* source, const GSRect& rect_in)
{
  GSTexture* texture = source->texture;
  const GSRect rect = GSRects::Intersect(rect_in, GSRect{0, 0, texture->GetWidth(), texture->GetHeight()});
  if (GSRects::IsEmpty(rect))
    return;
  const int64_t start = GSMonotonicNanoseconds();
  const uint32_t w = static_cast<uint32_t>(rect.right - rect.left), h = static_cast<uint32_t>(rect.bottom - rect.top);
  g_gs_readback_stats.pixels += uint64_t{w} * h;

  GSDownloadTexture* download = color_download_texture.get();
  if (!download || download->GetWidth() < w || download->GetHeight() < h)
  {
    const uint32_t dw = download ? std::max(download->GetWidth(), w) : w;
    const uint32_t dh = download ? std::max(download->GetHeight(), h) : h;
    color_download_texture.reset();
    color_download_texture = g_active_gs_device->NewDownloadTexture(dw, dh, GSTextureFormat::Color);
    download = color_download_texture.get();
  }

  // Only colours that local memory stores as they are go back: a texture of palette indices or
  // of palette colours cannot be turned back into what the indexed formats hold.
  const uint32_t psm = source->TEX0.PSM;
  const GSFormatInfo& f = g_gs_format_table[psm];
  const GSRect whole = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
  if (download && f.pal == 0 && texture->GetFormat() == GSTextureFormat::Color)
  {
    download->ReadFromTexture(whole, texture, rect, 0, true);
    download->WaitForCopy();
    if (download->MapForRead(whole))
    {
      const uint8_t* pixels = download->GetMapPointer();
      const uint32_t pitch = download->GetMapPitch();
      const uint32_t bp = source->TEX0.TBP0, bw = source->TEX0.TBW;
      for (int32_t y = rect.top; y < rect.bottom; y++)
      {
        const uint8_t* row = pixels + size_t(y - rect.top) * pitch;
        for (int32_t x = rect.left; x < rect.right; x++)
        {
          uint32_t rgba;
          std::memcpy(&rgba, row + size_t(x - rect.left) * 4, 4);
          const uint32_t value = f.bpp == 16 ? PackRgba16(rgba) : rgba;
          f.write_pixel(mem, x & (kGSRowWrap - 1), y, value, bp, bw);
        }
      }
      download->UnmapRead();
    }
  }
  g_gs_readback_stats.AddTime(GSMonotonicNanoseconds() - start);
}
