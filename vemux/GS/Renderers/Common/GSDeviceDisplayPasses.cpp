#include "vemux/GS/Renderers/Common/GSDevice.h"

#include "common/Logger.h"
#include "platform/ffx/CasSetup.h"
#include "vemux/GS/GSActiveOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr GSRectF kWholeSource{0.0f, 0.0f, 1.0f, 1.0f};

// The field parity pattern of adaptive deinterlacing, carried from field to field.
int32_t s_adaptive_field_counter = 0;

} // namespace

bool GSDevice::SizeDisplayTexture(GSTexture** slot, int32_t width, int32_t height)
{
  // A display texture needs no old contents: a new size gets a fresh cleared texture.
  GSTexture* old = *slot;
  if (!ResizeTexture(slot, width, height, false, false))
    return false;
  if (m_current == old)
    m_current = *slot;
  return true;
}

void GSDevice::MergeDisplayCircuits(GSTexture* const* textures, const GSRectF* src_rects, const GSRectF* dst_rects,
                                    GSSize output_size, uint64_t pmode, uint64_t extbuf, uint32_t bg_color)
{
  if (SizeDisplayTexture(&m_merge, output_size.width, output_size.height))
  {
    const uint32_t alpha = static_cast<uint32_t>((pmode >> 8) & 0xFF);
    MergeCircuits(textures, src_rects, m_merge, dst_rects, pmode, extbuf, alpha << 24 | (bg_color & 0xFFFFFF),
                  g_gs_active_options.pcrtc_offsets);
  }
  m_current = m_merge;
}

void GSDevice::DeinterlaceOutput(GSSize size, int32_t field, int32_t mode, float y_offset)
{
  if (!m_merge || mode < 0 || mode > 3)
  {
    m_current = m_merge;
    return;
  }
  const float offset = g_gs_active_options.disable_interlace_offset ? 0.0f : y_offset * static_cast<float>(field);
  const float f = static_cast<float>(field);
  GSTexture*& d0 = m_interlace[0];

  // Weave, and the first pass of blend: the field is placed at its line offset.
  auto weave_into_d0 = [&] {
    if (!ResizeTexture(&d0, size.width, size.height, true, false))
      return false;
    const float w = static_cast<float>(d0->GetWidth());
    const float h = static_cast<float>(d0->GetHeight());
    ApplyInterlace(m_merge, kWholeSource, d0, GSRectF{0, offset, w, h + offset}, 0, false,
                   {f, 1.0f / h, h, 0.08f});
    return true;
  };

  switch (mode)
  {
    case 0:
      if (weave_into_d0())
        m_current = d0;
      return;

    case 1:
    {
      if (!ResizeTexture(&d0, size.width, size.height, true, false))
        return;
      // Bob always moves the field by its offset, whatever the interlace-offset option says.
      const float bob_offset = y_offset * (1.0f - f);
      const float w = static_cast<float>(d0->GetWidth());
      const float h = static_cast<float>(d0->GetHeight());
      ApplyInterlace(m_merge, kWholeSource, d0, GSRectF{0, bob_offset, w, h + bob_offset}, 1, true,
                     {0.0f, 1.0f / h, h, 0.08f});
      m_current = d0;
      return;
    }

    case 2:
    {
      if (!weave_into_d0() || !ResizeTexture(&m_interlace[1], size.width, size.height, true, false))
        return;
      GSTexture* d1 = m_interlace[1];
      const float w = static_cast<float>(d1->GetWidth());
      const float h = static_cast<float>(d1->GetHeight());
      ApplyInterlace(d0, kWholeSource, d1, GSRectF{0, 0, w, h}, 2, true, {0.0f, 1.0f / h, h, 0.08f});
      m_current = d1;
      return;
    }

    default:
    {
      // The counter walks 0, 1, 2, 3 over alternating fields; fields with 0 and 1 go into the
      // upper half of the double-height buffer, those with 2 and 3 into the lower half.
      s_adaptive_field_counter = (field & 3) | ((s_adaptive_field_counter + 1) & 2);
      const int32_t k = s_adaptive_field_counter;
      GSTexture*& d2 = m_interlace[2];
      if (!ResizeTexture(&d2, size.width, static_cast<int32_t>(size.height * 2.0f), true, false))
        return;
      const float w2 = static_cast<float>(d2->GetWidth());
      const float big_h = static_cast<float>(d2->GetHeight());
      GSRectF rect{0, offset, w2, big_h + offset};
      if (k == 2 || k == 3)
        rect.top += big_h / 2;
      else
        rect.bottom -= big_h / 2;
      ApplyInterlace(m_merge, kWholeSource, d2, rect, 3, false, {float(k), 1.0f / big_h, big_h, 0.0f});

      if (!ResizeTexture(&d0, size.width, size.height, true, false))
        return;
      const float w = static_cast<float>(d0->GetWidth());
      const float h = static_cast<float>(d0->GetHeight());
      ApplyInterlace(d2, kWholeSource, d0, GSRectF{0, 0, w, h}, 4, false, {float(k), 1.0f / h, h, 0.0f});
      m_current = d0;
      return;
    }
  }
}

void GSDevice::ApplyShadeBoostToOutput()
{
  GSTexture* source = m_current;
  if (!source || source == m_post_process || !SizeDisplayTexture(&m_post_process, source->GetWidth(),
                                                                 source->GetHeight()))
    return;
  const auto& o = g_gs_active_options;
  ApplyShadeBoost(source, m_post_process,
                  {o.ShadeBoost_Brightness * 0.02f, o.ShadeBoost_Contrast * 0.02f, o.ShadeBoost_Saturation * 0.02f,
                   o.ShadeBoost_Gamma * 0.02f});
  m_current = m_post_process;
}

void GSDevice::ApplyFXAAToOutput()
{
  GSTexture* source = m_current;
  if (!source)
    return;
  GSTexture** slot = source == m_post_process ? &m_merge : &m_post_process;
  if (!SizeDisplayTexture(slot, source->GetWidth(), source->GetHeight()))
    return;
  ApplyFXAA(source, *slot);
  m_current = *slot;
}

void GSDevice::ResizeOutputNearest(int32_t width, int32_t height)
{
  GSTexture* source = m_current;
  if (!source)
    return;
  const int64_t w = source->GetWidth();
  const int64_t h = source->GetHeight();
  int64_t new_w = width, new_h = height;
  if (w < width || h < height)
  {
    const int64_t k = std::max((width + w - 1) / w, (height + h - 1) / h);
    new_w = k * w;
    new_h = k * h;
  }
  // The pool caps the size; the stretch covers what the target really has.
  const GSSize size = ClampTextureSize(new_w, new_h);
  GSTexture** slot = source == m_post_process ? &m_merge : &m_post_process;
  if (!SizeDisplayTexture(slot, size.width, size.height))
    return;
  GSTexture* target = *slot;
  DoStretchRectConvert(source, kWholeSource, target,
                       GSRectF{0, 0, float(target->GetWidth()), float(target->GetHeight())},
                       FormatCopyKey(source, target), false);
  m_current = target;
}

void GSDevice::SharpenOutputCAS(GSTexture*& texture, GSRect& src_rect, GSRectF& src_uv, const GSRectF& dst_rect,
                                bool sharpen_only)
{
  // The CAS texture is recreated below; sharpening it into itself is not possible.
  if (texture == m_cas)
    return;
  // Sides come from the window and may be anything; they are capped like a pooled texture's.
  auto side = [](double v) { return v >= 1.0 ? static_cast<int64_t>(std::min(v, double(INT32_MAX))) : 1; };
  const GSSize size =
    sharpen_only ? ClampTextureSize(int64_t{src_rect.right} - src_rect.left, int64_t{src_rect.bottom} - src_rect.top)
                 : ClampTextureSize(side(std::ceil(dst_rect.right - dst_rect.left)),
                                    side(std::ceil(dst_rect.bottom - dst_rect.top)));
  const int32_t width = size.width;
  const int32_t height = size.height;

  if (!m_cas || m_cas->GetWidth() != width || m_cas->GetHeight() != height)
  {
    if (m_current == m_cas)
      m_current = nullptr;
    delete m_cas;
    m_cas = CreateBackendTexture(GSTextureUsage::Storage, width, height, 1, GSTextureFormat::Color);
    if (!m_cas)
    {
      LogError("Failed to allocate CAS RW texture.");
      return;
    }
  }

  GSCASConstants constants{};
  const float sharpness = std::min(1.0f, g_gs_active_options.CASSharpness / 100.0f);
  FfxCasSetup(constants.const0, constants.const1, sharpness, float(src_rect.right - src_rect.left),
              float(src_rect.bottom - src_rect.top), float(width), float(height));
  constants.offset[0] = src_rect.left;
  constants.offset[1] = src_rect.top;
  if (!ApplyCAS(texture, m_cas, sharpen_only, constants))
  {
    LogWarning("Applying CAS failed.");
    return;
  }
  texture = m_cas;
  src_rect = GSRect{0, 0, width, height};
  src_uv = kWholeSource;
  m_current = m_cas;
}
