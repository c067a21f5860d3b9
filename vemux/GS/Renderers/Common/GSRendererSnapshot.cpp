// The current output rendered into CPU pixels, for in-memory frame captures, screenshots and the
// preview picture of GS dumps.
#include "vemux/GS/Renderers/Common/GSRenderer.h"

#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSDownloadTexture.h"
#include "vemux/GS/Renderers/Common/GSPresentGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The read-back texture of the last snapshot, kept for the next one of the same size on the same
// device. GS owner thread only.
struct SnapshotDownloadCache
{
  std::unique_ptr<GSDownloadTexture> texture;
  uint32_t width = 0;
  uint32_t height = 0;
  const GSDevice* device = nullptr;
};
SnapshotDownloadCache s_download_cache;

constexpr uint32_t kMaxHalvings = 8;

// Scales both sides by the same factor so that neither exceeds its limit; no side becomes 0.
void FitWithin(uint32_t* width, uint32_t* height, double max_width, double max_height)
{
  const double s = std::min(max_width / *width, max_height / *height);
  if (s >= 1.0)
    return;
  *width = std::max<uint32_t>(1, static_cast<uint32_t>(std::floor(*width * s)));
  *height = std::max<uint32_t>(1, static_cast<uint32_t>(std::floor(*height * s)));
}

// "WxH" from ZELT_VEMUX_GS_SNAPSHOT_MAX, both sides at least 64; false when unset or malformed.
bool SnapshotMaxFromEnvironment(uint32_t* width, uint32_t* height)
{
  const char* text = std::getenv("ZELT_VEMUX_GS_SNAPSHOT_MAX");
  if (!text || !*text)
    return false;
  unsigned w = 0, h = 0;
  if (std::sscanf(text, "%ux%u", &w, &h) != 2 || w < 64 || h < 64)
    return false;
  *width = w;
  *height = h;
  return true;
}

// The pre-pass is on unless the variable's value begins with '0'.
bool HalvingEnabled()
{
  const char* text = std::getenv("ZELT_VEMUX_GS_SNAPSHOT_HALVING");
  return !(text && text[0] == '0');
}

// In double precision, so that 640 pixels at 4:3 are 480 lines, not 479.99998.
double AspectForSnapshots(bool progressive)
{
  switch (g_gs_active_options.AspectRatio)
  {
    case AspectRatioType::R4_3: return 4.0 / 3.0;
    case AspectRatioType::R16_9: return 16.0 / 9.0;
    case AspectRatioType::R10_7: return 10.0 / 7.0;
    default: break;
  }
  if (g_emulator_config.CurrentCustomAspectRatio > 0.0f)
    return g_emulator_config.CurrentCustomAspectRatio;
  return progressive ? 1.5 : 4.0 / 3.0;
}

// A drawn side as a whole number of pixels, at least 1.
uint32_t Side(double value)
{
  if (!(value >= 1.0))
    return 1;
  return static_cast<uint32_t>(std::min(value, 4294967295.0));
}

GSDownloadTexture* DownloadTextureFor(GSDevice* device, uint32_t width, uint32_t height)
{
  SnapshotDownloadCache& c = s_download_cache;
  if (c.texture && c.width == width && c.height == height && c.device == device)
    return c.texture.get();
  // One of another device is only forgotten: that device deleted what it belonged to.
  if (c.device != device)
    c.texture.release();
  c.texture = device->NewDownloadTexture(width, height, GSTextureFormat::Color);
  c.width = c.texture ? width : 0;
  c.height = c.texture ? height : 0;
  c.device = c.texture ? device : nullptr;
  return c.texture.get();
}

} // namespace

void GSReleaseSnapshotDownloadTexture(const GSDevice* device)
{
  SnapshotDownloadCache& c = s_download_cache;
  if (c.device != device)
    return;
  c.texture.reset();
  c = {};
}

bool GSRenderer::RenderSnapshotToMemory(uint32_t width, uint32_t height, bool apply_aspect, bool crop_borders,
                                        uint32_t* out_width, uint32_t* out_height, std::vector<uint32_t>* pixels)
{
  auto fail = [&] {
    *out_width = *out_height = 0;
    pixels->clear();
    return false;
  };
  GSDevice* device = g_active_gs_device;
  GSTexture* output = device ? device->GetCurrentOutput() : nullptr;
  if (!output)
    return fail();

  const int32_t tw = output->GetWidth(), th = output->GetHeight();
  const GSRect crop = ComputeCropRect(tw, th, m_display_size);
  const bool progressive = DetectVideoMode() == GSDisplayMode::P480;

  // A requested size comes from the host: no side may exceed what the device can render, and the
  // picture keeps its shape when it is reduced.
  const GSSize largest = device->ClampTextureSize(INT32_MAX, INT32_MAX);
  if (width != 0 && height != 0)
    FitWithin(&width, &height, largest.width, largest.height);

  double draw_w, draw_h;
  if (width != 0 && height != 0)
  {
    const GSRectF r = ComputePresentRect(static_cast<int32_t>(width), static_cast<int32_t>(height), crop, tw, th,
                                         GSPresentAlign::LeftOrTop, false, progressive);
    draw_w = r.right - r.left;
    draw_h = r.bottom - r.top;
  }
  else if (apply_aspect)
  {
    const double a = AspectForSnapshots(progressive);
    if (static_cast<double>(tw) / th >= a)
      draw_w = tw, draw_h = tw / a;
    else
      draw_w = a * th, draw_h = th;
  }
  else
  {
    uint32_t w = static_cast<uint32_t>(tw), h = static_cast<uint32_t>(th);
    uint32_t max_w, max_h;
    if (SnapshotMaxFromEnvironment(&max_w, &max_h))
      FitWithin(&w, &h, max_w, max_h);
    draw_w = w;
    draw_h = h;
  }

  // The render target may be smaller than asked for: the picture is as large as the target.
  GSTexture* target =
    device->GetRenderTarget(static_cast<int32_t>(std::min<uint32_t>(Side(draw_w), INT32_MAX)),
                            static_cast<int32_t>(std::min<uint32_t>(Side(draw_h), INT32_MAX)), GSTextureFormat::Color,
                            false, true);
  if (!target)
    return fail();
  const uint32_t dw = static_cast<uint32_t>(target->GetWidth()), dh = static_cast<uint32_t>(target->GetHeight());
  const uint32_t fw = crop_borders ? dw : std::max(width, dw);
  const uint32_t fh = crop_borders ? dh : std::max(height, dh);

  GSDownloadTexture* download = DownloadTextureFor(device, dw, dh);
  if (!download)
  {
    device->ReturnToPool(target);
    return fail();
  }

  // Halving first keeps the filtered final stretch from skipping source pixels.
  GSTexture* source = output;
  GSRectF src_rect = NormalizeRect(crop, tw, th);
  int32_t cur_w = crop.right - crop.left, cur_h = crop.bottom - crop.top;
  GSTexture* halves[kMaxHalvings] = {};
  uint32_t halvings = 0;
  if (HalvingEnabled())
  {
    while (halvings < kMaxHalvings && 2 * int64_t{dw} <= cur_w && 2 * int64_t{dh} <= cur_h)
    {
      cur_w /= 2;
      cur_h /= 2;
      GSTexture* half = device->GetRenderTarget(cur_w, cur_h, GSTextureFormat::Color, false, true);
      if (!half)
        break;
      device->StretchRectConvert(source, src_rect, half,
                                 GSRectF{0.0f, 0.0f, float(half->GetWidth()), float(half->GetHeight())},
                                 GSConvertKey(ShaderConvert::COPY, kGSWriteRGBA), true);
      halves[halvings++] = half;
      source = half;
      src_rect = {0.0f, 0.0f, 1.0f, 1.0f};
    }
  }
  device->StretchRectConvert(source, src_rect, target, GSRectF{0.0f, 0.0f, float(dw), float(dh)},
                             GSConvertKey(ShaderConvert::TRANSPARENCY_FILTER, kGSWriteRGBA), true);
  for (uint32_t i = 0; i < halvings; i++)
    device->ReturnToPool(halves[i]);

  const GSRect whole{0, 0, static_cast<int32_t>(dw), static_cast<int32_t>(dh)};
  download->ReadFromTexture(whole, target, whole, 0, true);
  download->WaitForCopy();
  if (!download->MapForRead(whole))
  {
    device->ReturnToPool(target);
    return fail();
  }

  bool copied = true;
  try
  {
    if (fw == dw && fh == dh)
      pixels->resize(size_t{dw} * dh);
    else
      pixels->assign(size_t{fw} * fh, 0u);
  }
  catch (const std::bad_alloc&)
  {
    copied = false;
  }
  if (copied)
  {
    const uint8_t* src = download->GetMapPointer();
    const size_t pitch = download->GetMapPitch();
    const size_t row_bytes = size_t{dw} * 4;
    uint32_t* dst = pixels->data() + size_t{(fh - dh) / 2} * fw + (fw - dw) / 2;
    if (size_t{fw} * 4 == pitch && row_bytes == pitch)
      std::memcpy(dst, src, row_bytes * dh);
    else
      for (uint32_t y = 0; y < dh; y++)
        std::memcpy(dst + size_t{y} * fw, src + y * pitch, row_bytes);
  }
  download->UnmapRead();
  device->ReturnToPool(target);
  if (!copied)
    return fail();
  *out_width = fw;
  *out_height = fh;
  return true;
}
