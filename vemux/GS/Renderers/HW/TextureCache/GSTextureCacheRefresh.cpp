#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSAlphaRange.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSUnswizzleScratch.h"

#include "common/Logger.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Bringing a target's texture up to date with the local memory written under it.

namespace {

// The conversion that draws colour read from local memory into a depth texture.
GSConvertKey DepthUploadKey(const GSTexture* texture, uint32_t psm)
{
  const uint32_t bits = g_gs_format_table[psm & 63].trbpp;
  const ShaderConvert shader = bits == 16   ? ShaderConvert::RGB5A1_TO_DEPTH16
                               : bits == 24 ? ShaderConvert::RGBA8_TO_DEPTH24
                                            : ShaderConvert::RGBA8_TO_DEPTH32;
  return GSConvertKey(shader, kGSWriteRGBA, texture->IsDepthStencil());
}

} // namespace

void GSTextureCache::Target::RefreshFromMemory(bool skip_alpha_correction)
{
  age = 0;
  if (dirty.empty())
    return;
  if (type == DepthStencil && g_gs_active_options.UserHacks_DisableDepthSupport)
  {
    dirty.clear();
    return;
  }
  const GSRect bounds = dirty.GetBoundingRect(TEX0, unscaled_size);
  if (GSRects::IsEmpty(bounds))
  {
    dirty.clear();
    return;
  }

  GSTextureCache& cache = *g_active_texture_cache;
  cache.WriteBackTargetsDrawnOver(this, bounds);
  GSDevice& device = *g_active_gs_device;
  const int32_t bw = bounds.right - bounds.left, bh = bounds.bottom - bounds.top;
  GSTexture* upload = device.GetPooledTexture(bw, bh, 1, GSTextureFormat::Color, false);
  if (!upload)
  {
    LogError("Failed to allocate %dx%d for update source", bw, bh);
    return;
  }
  GSTexture::Map map;
  const bool mapped = upload->MapForWrite(map, nullptr, 0);

  const GSFormatInfo& f = g_gs_format_table[TEX0.PSM];
  const bool measure_format = !Is24BitFormat() && f.bpp >= 16;
  const int bilinear = g_gs_active_options.UserHacks_BilinearHack;
  const bool may_filter = type == RenderTarget && bilinear != 2 && scale != 1.0f;
  const GSSwizzleOffset off(TEX0.TBP0, TEX0.TBW, TEX0.PSM);
  GIFRegTEXA texa{};
  texa.TA1 = 0x80;

  std::vector<GSDevice::MultiStretchRect> draws;
  draws.reserve(dirty.size());
  uint8_t alpha_min_seen = 255, alpha_max_seen = 0;
  bool carried_alpha = false;
  for (size_t i = 0; i < dirty.size(); i++)
  {
    const GSDirtyRegion& region = dirty[i];
    const GSRect r = dirty.GetClampedRect(i, TEX0, bounds, false);
    if (GSRects::IsEmpty(r))
      continue;
    const GSRect ra = dirty.GetClampedRect(i, TEX0, bounds, true);
    const int32_t w = ra.right - ra.left, h = ra.bottom - ra.top;

    const uint8_t* pixels;
    uint32_t pitch;
    GSUnswizzleScratch scratch_memory;
    if (mapped)
    {
      uint8_t* dst = map.bits + size_t(ra.top - bounds.top) * map.pitch + size_t(ra.left - bounds.left) * 4;
      cache.mem.ReadTexture(off, ra, dst, static_cast<int>(map.pitch), texa);
      pixels = dst;
      pitch = map.pitch;
    }
    else
    {
      if (w <= 0 || w > 0x1FFFFFF8 || h <= 0)
      {
        LogError("Invalid %dx%d scratch layout for target update", w, h);
        device.ReturnToPool(upload);
        return;
      }
      pitch = (static_cast<uint32_t>(w) * 4 + 31) & ~31u;
      const size_t size = size_t{pitch} * static_cast<uint32_t>(h);
      uint8_t* scratch = scratch_memory.Get(size);
      if (!scratch)
      {
        LogError("Failed to allocate %zu bytes of scratch for target update", size);
        device.ReturnToPool(upload);
        return;
      }
      cache.mem.ReadTexture(off, ra, scratch, static_cast<int>(pitch), texa);
      upload->Upload(GSRects::Offset(ra, -bounds.left, -bounds.top), scratch, pitch, 0);
      pixels = scratch;
    }
    g_gs_perf_counters.counters[GSPerfCounters::kUnswizzle] += double(w) * h;

    const bool has_alpha = (region.channels & 8) != 0;
    if (measure_format && has_alpha)
    {
      uint8_t range[2];
      GSScanRgba8AlphaRange(range, pixels, static_cast<uint32_t>(w), static_cast<uint32_t>(h), pitch);
      alpha_min_seen = std::min(alpha_min_seen, range[0]);
      alpha_max_seen = std::max(alpha_max_seen, range[1]);
    }
    carried_alpha |= has_alpha;

    GSDevice::MultiStretchRect& draw = draws.emplace_back();
    draw.src_rect = GSRects::Normalized(GSRects::Offset(r, -bounds.left, -bounds.top), float(bw), float(bh));
    draw.dst_rect = GSRects::Scaled(r, scale);
    draw.src = upload;
    draw.linear = may_filter && (bilinear == 1 || region.req_linear);
    draw.write_mask = type == DepthStencil ? kGSWriteRGBA : static_cast<uint8_t>(region.channels & 0xF);
  }
  if (mapped)
    upload->UnmapWrite();

  if (!draws.empty())
  {
    const bool alpha_carried = carried_alpha && f.bpp >= 16;
    GSConvertKey key(ShaderConvert::COPY, kGSWriteRGBA);
    if (type == RenderTarget && alpha_carried && alpha_max_seen <= 128 && !Is24BitFormat())
    {
      // Alpha of at most 128 is kept doubled on the GPU, when the whole valid area is new.
      if (!skip_alpha_correction && GSRects::Contains(bounds, valid_rect))
        alpha_corrected = true;
      if (alpha_corrected)
        key = GSConvertKey(ShaderConvert::RTA_CORRECTION, kGSWriteRGBA);
    }
    else if (type == RenderTarget && alpha_carried)
    {
      // The new alpha does not fit doubled: what the texture holds goes back to plain alpha.
      RemoveAlphaCorrection();
      alpha_corrected = false;
    }
    else if (type == RenderTarget)
    {
      if (alpha_corrected)
        key = GSConvertKey(ShaderConvert::RTA_CORRECTION, kGSWriteRGBA);
    }
    else if (texture->IsDepthStencil() || texture->GetFormat() == GSTextureFormat::Float32)
    {
      key = DepthUploadKey(texture, TEX0.PSM);
    }
    device.DoMultiStretchRects(draws.data(), static_cast<uint32_t>(draws.size()), texture, key);
  }

  if (carried_alpha && f.bpp >= 16)
  {
    if (dirty.size() == 1 && GSRects::Equal(bounds, valid_rect))
    {
      alpha_max = alpha_max_seen;
      alpha_min = alpha_min_seen;
    }
    else
    {
      alpha_min = std::min<int32_t>(alpha_min, alpha_min_seen);
      alpha_max = std::max<int32_t>(alpha_max, alpha_max_seen);
    }
    alpha_range |= alpha_min_seen != alpha_max_seen;
  }
  device.ReturnToPool(upload);

  // The depth texture that stands in for this target during the draw gets the new data too.
  if (type == DepthStencil && cache.temporary_texture && cache.temporary_texture_info.block_base == TEX0.TBP0)
  {
    const float extra = 1.0f / scale;
    const GSRectF area = {float(bounds.left), float(bounds.top), bounds.right + extra, bounds.bottom + extra};
    const float offset = float(cache.temporary_texture_info.offset);
    const GSRectF src = {area.left * scale / texture->GetWidth(), area.top * scale / texture->GetHeight(),
                         area.right * scale / texture->GetWidth(), area.bottom * scale / texture->GetHeight()};
    const GSRectF dst = {area.left * scale, (area.top + offset) * scale, area.right * scale,
                         (area.bottom + offset) * scale};
    device.StretchRectBetweenFormats(texture, src, cache.temporary_texture, dst, false, 32, 32);
  }
  dirty.clear();
}

bool GSTextureCache::CopyDepthIntoTarget(Target* rt, Target* depth)
{
  GSDevice& device = *g_active_gs_device;
  const GSSize size = {std::max(depth->valid_rect.right, rt->unscaled_size.width),
                       std::max(depth->valid_rect.bottom, rt->unscaled_size.height)};
  const GSSize texture_size = {static_cast<int32_t>(std::ceil(size.width * rt->scale)),
                               static_cast<int32_t>(std::ceil(size.height * rt->scale))};
  GSTexture* old = rt->texture;
  GSTexture* resized = nullptr;
  if (size.width != rt->unscaled_size.width || size.height != rt->unscaled_size.height)
  {
    resized = device.GetTextureLikeWithSizeVector(old, texture_size, true, true);
    if (!resized)
      return false;
    target_memory_usage += TextureBytes(resized);
    target_memory_usage -= TextureBytes(old);
    GetRememberedTargetSize(rt->TEX0.TBP0, rt->TEX0.TBW, rt->TEX0.PSM, size.width, size.height, true);
  }

  // Colour under the depth data comes from the depth target from now on.
  const GSRect depth_area = {0, 0, depth->unscaled_size.width, depth->unscaled_size.height};
  for (size_t i = rt->dirty.size(); i-- > 0;)
  {
    GSDirtyRegion& region = rt->dirty[i];
    if (GSRects::IsEmpty(GSRects::ClampInto(region.RectInFormat(rt->TEX0.PSM, false), depth_area)))
      continue;
    region.channels &= ~7u;
    if (region.channels == 0)
      rt->dirty.erase(rt->dirty.begin() + static_cast<ptrdiff_t>(i));
  }

  depth->RefreshFromMemory(false);

  GSTexture* destination = resized ? resized : old;
  GSTexture* source = depth->texture;
  switch (source->GetState())
  {
    case GSTexture::State::Cleared:
    {
      const double z = std::min(double(source->GetClearDepth()) * 4294967296.0, 4294967295.0);
      device.QueueTargetClear(destination, static_cast<uint32_t>(std::max(z, 0.0)));
      break;
    }
    case GSTexture::State::Invalidated:
      break;
    case GSTexture::State::Dirty:
    {
      const GSRect area = GSRects::ClampInto(depth_area, GSRect{0, 0, size.width, size.height});
      device.StretchRectBetweenFormats(
        source, GSRects::Normalized(area, float(depth->unscaled_size.width), float(depth->unscaled_size.height)),
        destination, GSRects::Scaled(area, rt->scale), false, 32, 24);
      break;
    }
  }

  if (resized)
  {
    if (rt->valid_alpha_low || rt->valid_alpha_high)
    {
      const GSRect kept = {0, 0, std::min(old->GetWidth(), resized->GetWidth()),
                           std::min(old->GetHeight(), resized->GetHeight())};
      const GSRectF src = GSRects::Normalized(kept, float(old->GetWidth()), float(old->GetHeight()));
      device.StretchRectBetweenFormatsMasked(old, src, resized, GSRects::Scaled(kept, 1.0f), false, false, false, true,
                                             32, 32);
    }
    device.ReturnToPool(old);
    rt->texture = resized;
  }
  rt->unscaled_size = size;
  rt->valid_rgb = true;
  rt->is_32bit_format = true;
  return true;
}
