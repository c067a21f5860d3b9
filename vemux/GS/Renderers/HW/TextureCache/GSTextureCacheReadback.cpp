#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSClock.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSDownloadTexture.h"
#include "vemux/GS/Renderers/Common/GSShaderNames.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/HW/GSRects.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// Writing what the GPU holds back into local memory.

namespace {

// An RGBA8 colour as a 16-bit colour format stores it: five bits per channel, alpha's top bit.
uint32_t PackRgba16(uint32_t rgba)
{
  return ((rgba >> 3) & 0x1F) | (((rgba >> 11) & 0x1F) << 5) | (((rgba >> 19) & 0x1F) << 10) | ((rgba >> 31) << 15);
}

// The download texture in `slot`, grown to at least w x h (it never shrinks, so repeated
// read-backs do not allocate); null when none could be made.
GSDownloadTexture* DownloadTextureFor(std::unique_ptr<GSDownloadTexture>& slot, uint32_t w, uint32_t h,
                                      GSTextureFormat format)
{
  GSDownloadTexture* download = slot.get();
  if (download && download->GetWidth() >= w && download->GetHeight() >= h)
    return download;
  const uint32_t dw = download ? std::max(download->GetWidth(), w) : w;
  const uint32_t dh = download ? std::max(download->GetHeight(), h) : h;
  slot.reset();
  slot = g_active_gs_device->NewDownloadTexture(dw, dh, format);
  return slot.get();
}

// Calls store(x, y, texel) for each pixel of `rect` from the mapped download texture, whose first
// row holds the rectangle's top row; texels of `bytes` bytes, little-endian.
template <typename Store>
void ForEachMappedTexel(GSDownloadTexture& download, const GSRect& rect, uint32_t bytes, Store&& store)
{
  const uint8_t* pixels = download.GetMapPointer();
  const uint32_t pitch = download.GetMapPitch();
  for (int32_t y = rect.top; y < rect.bottom; y++)
  {
    const uint8_t* row = pixels + size_t(y - rect.top) * pitch;
    for (int32_t x = rect.left; x < rect.right; x++)
    {
      uint32_t texel = 0;
      std::memcpy(&texel, row + size_t(x - rect.left) * bytes, bytes);
      store(x, y, texel);
    }
  }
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

  GSDownloadTexture* download = DownloadTextureFor(color_download_texture, w, h, GSTextureFormat::Color);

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
      const uint32_t bp = source->TEX0.TBP0, bw = source->TEX0.TBW;
      ForEachMappedTexel(*download, rect, 4, [&](int32_t x, int32_t y, uint32_t rgba) {
        f.write_pixel(mem, x & (kGSRowWrap - 1), y, f.bpp == 16 ? PackRgba16(rgba) : rgba, bp, bw);
      });
      download->UnmapRead();
    }
  }
  g_gs_readback_stats.AddTime(GSMonotonicNanoseconds() - start);
}

bool GSTextureCache::ReadTargetToMemory(Target* target, const GSRect& rect)
{
  if (rect.left == rect.right || rect.top == rect.bottom)
    return true;
  // Local memory is newer where the target is dirty, in the channels written there, and keeps
  // those; the rest of the rectangle only the GPU holds. Each region is taken alone: two strips
  // added when a target grows span a bounding rectangle over pixels only the GPU holds.
  const std::vector<GSDirtyRegionList::Part> newer = target->dirty.PartsOf(rect, target->TEX0, target->unscaled_size);
  if (std::any_of(newer.begin(), newer.end(), [&](const auto& part) { return GSRects::Contains(part.rect, rect); }))
    return true;

  const int64_t start = GSMonotonicNanoseconds();
  const uint32_t w = static_cast<uint32_t>(rect.right - rect.left), h = static_cast<uint32_t>(rect.bottom - rect.top);
  g_gs_readback_stats.pixels += uint64_t{w} * h;
  const bool ok = CopyTargetToMemory(target, rect, newer);
  g_gs_readback_stats.AddTime(GSMonotonicNanoseconds() - start);
  return ok;
}

bool GSTextureCache::CopyTargetToMemory(Target* target, const GSRect& rect,
                                        const std::vector<GSDirtyRegionList::Part>& keep)
{
  const uint32_t psm = target->TEX0.PSM;
  const bool depth = target->type == Target::DepthStencil;
  std::unique_ptr<GSDownloadTexture>* slot;
  GSTextureFormat format;
  ShaderConvert shader;
  switch (psm)
  {
    case 0x00: case 0x01: case 0x30: case 0x31: // 32- and 24-bit colour and depth
      slot = depth ? &uint32_download_texture : &color_download_texture;
      format = depth ? GSTextureFormat::UInt32 : GSTextureFormat::Color;
      shader = depth ? ShaderConvert::DEPTH32_TO_32_BITS
                     : (target->alpha_corrected ? ShaderConvert::RTA_DECORRECTION : ShaderConvert::COPY);
      break;
    case 0x02: case 0x0A: case 0x32: case 0x3A: // 16-bit colour and depth
      slot = &uint16_download_texture;
      format = GSTextureFormat::UInt16;
      shader = depth ? ShaderConvert::DEPTH32_TO_16_BITS : ShaderConvert::RGB5A1_TO_16_BITS;
      break;
    default:
      return true; // no other format is read back
  }
  const uint32_t mask = (target->valid_alpha_high ? 0xF0000000u : 0u) | (target->valid_alpha_low ? 0x0F000000u : 0u) |
                        (target->valid_rgb ? 0x00FFFFFFu : 0u);
  if (mask == 0)
    return true; // nothing on the GPU is newer than local memory

  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  GSDownloadTexture* download = DownloadTextureFor(*slot, static_cast<uint32_t>(w), static_cast<uint32_t>(h), format);
  if (!download)
  {
    LogError("Failed to allocate a %dx%d download texture for read.", w, h);
    return false;
  }
  const GSRect whole = {0, 0, w, h};
  GSDevice& device = *g_active_gs_device;
  if (shader == ShaderConvert::COPY && target->scale == 1.0f)
  {
    download->ReadFromTexture(whole, target->texture, rect, 0, true);
  }
  else
  {
    GSTexture* temporary = device.GetRenderTarget(w, h, format, false, true);
    if (!temporary)
    {
      LogError("Failed to allocate temporary %dx%d target for read.", w, h);
      return false;
    }
    const GSRectF src = GSRects::Normalized(rect, target->texture->GetWidth() / target->scale,
                                            target->texture->GetHeight() / target->scale);
    device.StretchRectConvert(target->texture, src, temporary, GSRects::Scaled(whole, 1.0f),
                              GSConvertKey(shader, 0xF), false);
    download->ReadFromTexture(whole, temporary, whole, 0, true);
    device.ReturnToPool(temporary);
  }
  download->WaitForCopy();
  if (!download->MapForRead(whole))
  {
    LogError("Failed to map the %dx%d download texture for read.", w, h);
    return false;
  }

  const GSFormatInfo& f = g_gs_format_table[psm];
  const uint32_t bp = target->TEX0.TBP0, bw = target->TEX0.TBW;
  // The bytes of a 32-bit pixel that local memory holds newer at (x, y).
  const auto kept = [&](int32_t x, int32_t y) {
    uint32_t bytes = 0;
    for (const GSDirtyRegionList::Part& part : keep)
    {
      const GSRect& r = part.rect;
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
      {
        for (int c = 0; c < 4; c++)
          bytes |= (part.channels >> c & 1) ? 0xFFu << (8 * c) : 0;
      }
    }
    return bytes;
  };
  if (f.bpp == 16)
  {
    ForEachMappedTexel(*download, rect, 2, [&](int32_t x, int32_t y, uint32_t value) {
      if (kept(x, y) == 0)
        f.write_pixel(mem, x, y, value, bp, bw);
    });
  }
  else
  {
    // Only the channels the GPU holds newer data for change.
    ForEachMappedTexel(*download, rect, 4, [&](int32_t x, int32_t y, uint32_t value) {
      const uint32_t m = mask & ~kept(x, y);
      if (m != 0)
        f.write_pixel(mem, x, y, (f.read_pixel(mem, x, y, bp, bw) & ~m) | (value & m), bp, bw);
    });
  }
  download->UnmapRead();
  return true;
}
