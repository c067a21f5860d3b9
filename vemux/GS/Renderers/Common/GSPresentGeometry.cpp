#include "vemux/GS/Renderers/Common/GSPresentGeometry.h"

#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Crop options come from settings and can be anything: the offsets saturate instead of
// overflowing.
int32_t TruncateToInt(double value)
{
  if (!(value > std::numeric_limits<int32_t>::min()))
    return value != value ? 0 : std::numeric_limits<int32_t>::min();
  if (value >= std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

// The picture's aspect ratio for the current setting; the window's own for "Stretch".
float TargetAspect(float window_aspect, bool progressive)
{
  const float custom = g_emulator_config.CurrentCustomAspectRatio;
  switch (g_emulator_config.CurrentAspectRatio)
  {
    case AspectRatioType::Auto4_3_3_2:
      if (custom > 0.0f)
        return custom;
      return progressive ? 1.5f : 4.0f / 3.0f;
    case AspectRatioType::R4_3: return 4.0f / 3.0f;
    case AspectRatioType::R16_9: return 16.0f / 9.0f;
    case AspectRatioType::R10_7: return 10.0f / 7.0f;
    default: return window_aspect;
  }
}

float Position(float size, float window, GSPresentAlign align)
{
  if (size >= window)
    return -(size - window) / 2.0f;
  switch (align)
  {
    case GSPresentAlign::LeftOrTop: return 0.0f;
    case GSPresentAlign::RightOrBottom: return window - size;
    default: return (window - size) / 2.0f;
  }
}

} // namespace

GSRect ComputeCropRect(int32_t texture_width, int32_t texture_height, GSSize display_size)
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  const float sx = static_cast<float>(texture_width) / std::max(static_cast<float>(display_size.width), 0.1f);
  const float sy = static_cast<float>(texture_height) / std::max(static_cast<float>(display_size.height), 0.1f);
  const float u = GSRendererIsHardware() ? o.upscale_multiplier : 1.0f;
  auto scaled = [u](int32_t crop, float scale) { return std::trunc(static_cast<double>(crop * scale * u)); };
  return {TruncateToInt(scaled(o.CropLeft, sx)), TruncateToInt(scaled(o.CropTop, sy)),
          TruncateToInt(texture_width - scaled(o.CropRight, sx)),
          TruncateToInt(texture_height - scaled(o.CropBottom, sy))};
}

GSRectF NormalizeRect(const GSRect& rect, int32_t texture_width, int32_t texture_height)
{
  const float w = static_cast<float>(texture_width), h = static_cast<float>(texture_height);
  return {rect.left / w, rect.top / h, rect.right / w, rect.bottom / h};
}

GSRectF ComputePresentRect(int32_t window_width, int32_t window_height, const GSRect& source, int32_t texture_width,
                           int32_t texture_height, GSPresentAlign align, bool flip, bool progressive)
{
  if (window_width <= 0 || window_height <= 0)
    return {0.0f, 0.0f, 0.0f, 0.0f};
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  const float window_w = static_cast<float>(window_width), window_h = static_cast<float>(window_height);
  const float window_aspect = window_w / window_h;
  const float target = TargetAspect(window_aspect, progressive);

  // The part of the texture shown may have another shape than the texture.
  const float sw = static_cast<float>(source.right - source.left);
  const float sh = static_cast<float>(source.bottom - source.top);
  const float crop_aspect = (sw / static_cast<float>(texture_width)) / (sh / static_cast<float>(texture_height));
  const double m = static_cast<double>(crop_aspect * target / window_aspect);

  float w = window_w, h = window_h;
  if (m < 1.0)
    w = static_cast<float>(std::floor(window_w * m + 0.5));
  else if (m > 1.0)
    h = static_cast<float>(std::floor(window_h / m + 0.5));
  h = h * o.StretchY / 100.0f;

  if (o.IntegerScaling)
  {
    float ref_w = sw, ref_h = sh;
    if (sw > 0 && sh > 0 && o.linear_present_mode == 2 && g_active_gs_renderer)
    {
      // The window-sized pre-scale already enlarged the picture to the output size.
      const GSDisplaySize out = g_active_gs_renderer->display.OutputResolution();
      const float u = g_active_gs_renderer->GetUpscaleFactor();
      const float out_w = std::trunc(out.width * u), out_h = std::trunc(out.height * u);
      if (window_w > out_w || window_h > out_h)
      {
        ref_w = out_w;
        ref_h = out_h;
      }
    }
    const float c = ref_w / ref_h >= 1.0f ? w / ref_w : h / ref_h;
    if (c > 1.0f)
    {
      const float k = std::floor(c) / c;
      w *= k;
      h *= k;
    }
  }

  const float x = Position(w, window_w, align), y = Position(h, window_h, align);
  if (flip)
    return {x, window_h - (y + h), x + w, window_h - y};
  return {x, y, x + w, y + h};
}
