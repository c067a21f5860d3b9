#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <algorithm>
#include <vector>

namespace {

constexpr GSRectF kWholeTexture{0.0f, 0.0f, 1.0f, 1.0f};

bool IsDepthLike(GSTextureFormat format)
{
  return format == GSTextureFormat::DepthStencil || format == GSTextureFormat::Float32;
}

// The shader and write mask of a copy between two formats. `depth_bits` names the GS depth format
// (32, 24 or 16) of whichever side holds depth; `color_bits` 16 a 16-bit colour format.
GSConvertKey KeyBetweenFormats(GSTextureFormat source, GSTextureFormat destination, int32_t color_bits,
                               int32_t depth_bits)
{
  ShaderConvert shader;
  uint8_t mask = kGSWriteRGBA;
  if (!IsDepthLike(source))
  {
    if (!IsDepthLike(destination))
      shader = ShaderConvert::COPY;
    else if (depth_bits == 24)
      shader = ShaderConvert::RGBA8_TO_DEPTH24;
    else if (depth_bits == 16)
      shader = color_bits == 16 ? ShaderConvert::RGB5A1_TO_DEPTH16 : ShaderConvert::RGBA8_TO_DEPTH16;
    else
      shader = ShaderConvert::RGBA8_TO_DEPTH32;
  }
  else if (IsDepthLike(destination))
  {
    shader = depth_bits == 24 ? ShaderConvert::DEPTH32_TO_DEPTH24 : ShaderConvert::DEPTH_COPY;
  }
  else if (depth_bits == 24)
  {
    // 24-bit depth has no alpha byte to write.
    shader = ShaderConvert::DEPTH32_TO_RGB8;
    mask = kGSWriteRGB;
  }
  else
  {
    shader = depth_bits == 16 ? ShaderConvert::DEPTH16_TO_RGB5A1 : ShaderConvert::DEPTH32_TO_RGBA8;
  }
  const bool depth_target = ShaderConvertWritesDepth(shader) && destination == GSTextureFormat::DepthStencil;
  return GSConvertKey(shader, mask, depth_target);
}

GSRectF WholeRectOf(const GSTexture* texture)
{
  return GSRectF{0.0f, 0.0f, static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight())};
}

} // namespace

GSConvertKey GSDevice::FormatCopyKey(const GSTexture* source, const GSTexture* destination)
{
  return KeyBetweenFormats(source->GetFormat(), destination->GetFormat(), 32, 32);
}

void GSDevice::StretchRectConvert(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                                  const GSRectF& dst_rect, GSConvertKey key, bool linear)
{
  DoStretchRectConvert(source, src_rect, destination, dst_rect, key, linear);
}

void GSDevice::StretchRectWholeSource(GSTexture* source, GSTexture* destination, const GSRectF& dst_rect,
                                      GSConvertKey key, bool linear)
{
  DoStretchRectConvert(source, kWholeTexture, destination, dst_rect, key, linear);
}

void GSDevice::StretchRectBetweenFormats(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                                         const GSRectF& dst_rect, bool linear, int32_t color_bits,
                                         int32_t depth_bits)
{
  const GSConvertKey key = KeyBetweenFormats(source->GetFormat(), destination->GetFormat(), color_bits, depth_bits);
  DoStretchRectConvert(source, src_rect, destination, dst_rect, key,
                       linear && !ShaderConvertIsColorToDepth(key.Shader()));
}

void GSDevice::StretchRectBetweenFormatsWhole(GSTexture* source, GSTexture* destination, const GSRectF& dst_rect,
                                              bool linear, int32_t color_bits, int32_t depth_bits)
{
  StretchRectBetweenFormats(source, kWholeTexture, destination, dst_rect, linear, color_bits, depth_bits);
}

void GSDevice::StretchRectBetweenFormatsFull(GSTexture* source, GSTexture* destination, bool linear,
                                             int32_t color_bits, int32_t depth_bits)
{
  StretchRectBetweenFormats(source, kWholeTexture, destination, WholeRectOf(destination), linear, color_bits,
                            depth_bits);
}

void GSDevice::StretchRectBetweenFormatsMasked(GSTexture* source, const GSRectF& src_rect, GSTexture* destination,
                                               const GSRectF& dst_rect, bool red, bool green, bool blue, bool alpha,
                                               int32_t color_bits, int32_t depth_bits)
{
  GSConvertKey key = KeyBetweenFormats(source->GetFormat(), destination->GetFormat(), color_bits, depth_bits);
  if (key.Shader() == ShaderConvert::COPY)
  {
    const uint8_t mask = uint8_t(red) | uint8_t(green) << 1 | uint8_t(blue) << 2 | uint8_t(alpha) << 3;
    key = GSConvertKey(ShaderConvert::COPY, mask, key.DepthTarget());
  }
  DoStretchRectConvert(source, src_rect, destination, dst_rect, key, false);
}

void GSDevice::DoMultiStretchRects(const MultiStretchRect* rects, uint32_t count, GSTexture* destination,
                                   GSConvertKey key)
{
  if (count == 0)
    return;
  const ShaderConvert shader = key.Shader();
  const uint32_t base = key.bits & ~(0xFF00u | 1u << 17);
  for (uint32_t i = 0; i < count; i++)
  {
    const MultiStretchRect& rect = rects[i];
    uint32_t mask = kGSWriteRGBA;
    uint32_t variant = 0;
    if (ShaderConvertIsColorToDepth(shader))
      variant = rect.linear ? 1u << 17 : 0;
    else if (shader == ShaderConvert::COPY || shader == ShaderConvert::RTA_CORRECTION)
      mask = rects[0].write_mask & 0xF; // one mask serves the whole batch
    else if (shader == ShaderConvert::DEPTH32_TO_RGB8)
      mask = kGSWriteRGB;
    DoStretchRectConvert(rect.src, rect.src_rect, destination, rect.dst_rect, GSConvertKey(base | mask << 8 | variant),
                         rect.linear != 0);
  }
}

void GSDevice::SortMultiStretchRects(MultiStretchRect* rects, uint32_t count)
{
  // Textures keep the order of their first record, so the result does not depend on addresses.
  std::vector<const GSTexture*> first_seen;
  auto rank = [&](const MultiStretchRect& r) {
    return std::find(first_seen.begin(), first_seen.end(), r.src) - first_seen.begin();
  };
  for (uint32_t i = 0; i < count; i++)
  {
    if (std::find(first_seen.begin(), first_seen.end(), rects[i].src) == first_seen.end())
      first_seen.push_back(rects[i].src);
  }
  std::stable_sort(rects, rects + count, [&](const MultiStretchRect& a, const MultiStretchRect& b) {
    const auto ra = rank(a), rb = rank(b);
    return ra != rb ? ra < rb : a.linear < b.linear;
  });
}

void GSDevice::CopyToDepthColorTexture(GSTexture* texture, const GSRect& rect)
{
  // A copy still held from an earlier call goes back to the pool rather than being lost.
  ReleaseDepthColorTexture();
  m_depth_color = AllocateFromPool(GSTextureUsage::FeedbackTarget, texture->GetWidth(), texture->GetHeight(), 1,
                                   GSTextureFormat::Float32, false, true);
  if (!m_depth_color)
    return;
  const GSRectF dst{float(rect.left), float(rect.top), float(rect.right), float(rect.bottom)};
  const float w = static_cast<float>(texture->GetWidth());
  const float h = static_cast<float>(texture->GetHeight());
  const GSRectF src{dst.left / w, dst.top / h, dst.right / w, dst.bottom / h};
  DoStretchRectConvert(texture, src, m_depth_color, dst, FormatCopyKey(texture, m_depth_color), false);
}

void GSDevice::ReleaseDepthColorTexture()
{
  ReturnToPool(m_depth_color);
  m_depth_color = nullptr;
}
