#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"

#include "common/Logger.h"

#include <algorithm>
#include <cmath>
#include <memory>

// Making the source a draw reads: from local memory, from the hash cache, or from the render or
// depth target that holds the texture.

namespace {

uint32_t RoundUp(uint32_t v, uint32_t multiple)
{
  return (v + multiple - 1) / multiple * multiple;
}

// The region a recent upload of exactly this texture leaves readable when the draw clamps to a
// smaller range: from the origin to the larger of the page-aligned range and the upload; none
// when that reaches the texture's size.
GSTextureCache::SourceRegion RegionFromRecentUpload(const std::vector<GSTransferRecord>& transfers,
                                                    const GIFRegTEX0& TEX0, const GSRect& range, int32_t w, int32_t h)
{
  GSTextureCache::SourceRegion region;
  if (transfers.empty())
    return region;
  const int64_t newest = static_cast<int32_t>(transfers.back().draw);
  for (auto it = transfers.rbegin(); it != transfers.rend() && static_cast<int64_t>(it->draw) >= newest - 10; ++it)
  {
    GIFRegBITBLTBUF blit;
    blit.U64 = it->blit;
    if (blit.DBP != TEX0.TBP0 || blit.DBW != TEX0.TBW || blit.DPSM != TEX0.PSM)
      continue;
    const GSExtent& page = g_gs_format_table[TEX0.PSM].page_size;
    const int32_t x1 = std::max(static_cast<int32_t>(RoundUp(static_cast<uint32_t>(range.right), page.x)), it->rect.right);
    const int32_t y1 = std::max(static_cast<int32_t>(RoundUp(static_cast<uint32_t>(range.bottom), page.y)), it->rect.bottom);
    if (w > x1 && h > y1)
    {
      region.SetX(0, x1);
      region.SetY(0, y1);
    }
    break;
  }
  return region;
}

// ORs 16-bit bounds into a region's bits, as the register fields are combined.
void OrRegionX(GSTextureCache::SourceRegion& region, int32_t min_x, int32_t max_x)
{
  region.bits |= uint64_t{static_cast<uint16_t>(min_x)} | uint64_t{static_cast<uint16_t>(max_x)} << 16;
}

void OrRegionY(GSTextureCache::SourceRegion& region, int32_t min_y, int32_t max_y)
{
  region.bits |= uint64_t{static_cast<uint16_t>(min_y)} << 32 | uint64_t{static_cast<uint16_t>(max_y)} << 48;
}

// The conversion a target's texture needs to be read as colour: depth is converted, anything else
// is already colour and copied (or shared) as it is.
GSConvertKey TargetReadKey(const GSTexture* texture)
{
  const GSTextureFormat format = texture->GetFormat();
  if (format == GSTextureFormat::DepthStencil || format == GSTextureFormat::Float32)
    return GSConvertKey(ShaderConvert::DEPTH32_TO_RGBA8, kGSWriteRGBA);
  return GSConvertKey(ShaderConvert::COPY, kGSWriteRGBA);
}

} // namespace

void GSTextureCache::TakeTargetAlphaRange(Source& src, const Target& dst, const GIFRegTEXA& TEXA)
{
  src.is_32bit_format = dst.is_32bit_format;
  if (g_gs_format_table[src.TEX0.PSM].trbpp == 32 && !dst.is_32bit_format)
  {
    // A 32-bit texel over 16-bit pixels takes its alpha byte from a pixel's blue and alpha bits:
    // the target's alpha says nothing of it.
    src.valid_alpha_minmax = false;
    src.alpha_min = 0;
    src.alpha_max = 255;
    return;
  }
  src.valid_alpha_minmax = true;
  if ((src.TEX0.PSM & 0xF) == 1)
  {
    src.alpha_min = TEXA.AEM ? 0 : static_cast<uint8_t>(TEXA.TA0);
    src.alpha_max = static_cast<uint8_t>(TEXA.TA0);
  }
  else
  {
    uint8_t lo = static_cast<uint8_t>(dst.alpha_min), hi = static_cast<uint8_t>(dst.alpha_max);
    if (!dst.is_32bit_format)
    {
      const uint8_t ta0 = static_cast<uint8_t>(TEXA.TA0), ta1 = static_cast<uint8_t>(TEXA.TA1);
      const auto ta = [&](uint8_t v) { return (v & 0x80) ? ta1 : ta0; };
      const bool same_top_bit = ((lo ^ hi) & 0x80) == 0;
      if (TEXA.AEM)
      {
        lo = 0;
        hi = same_top_bit ? ta(hi) : std::max(ta0, ta1);
      }
      else if (!same_top_bit)
      {
        lo = std::min(ta0, ta1);
        hi = std::max(ta0, ta1);
      }
      else
      {
        lo = hi = ta(hi);
      }
    }
    src.alpha_min = lo;
    src.alpha_max = hi;
  }
}

GSTextureCache::Source* GSTextureCache::MakeSource(const GIFRegTEX0& TEX0, const GIFRegTEXA& TEXA,
                                                   const GIFRegCLAMP& CLAMP, Target* dst, int32_t x_offset,
                                                   int32_t y_offset, const MipRange* lod, const GSRect* src_range,
                                                   GSTexture* gpu_clut, SourceRegion region, bool force_temporary)
{
  GSDevice& device = *g_active_gs_device;
  const GSFormatInfo& f = g_gs_format_table[TEX0.PSM];
  auto src = std::make_unique<Source>(TEX0, TEXA);
  bool temporary = false;

  // The texture's size: a region reaching past it widens it.
  const int32_t tw = 1 << TEX0.TW, th = 1 << TEX0.TH;
  int32_t w = tw, h = th;
  if (region.MaxX() > tw)
    w = std::max(region.MaxX() - region.MinX(), dst ? tw : 0);
  if (region.MaxY() > th)
    h = std::max(region.MaxY() - region.MinY(), dst ? th : 0);

  int32_t levels = 1;
  if (lod)
  {
    src->lod = *lod;
    levels = g_gs_active_options.hw_mipmap ? std::min(GSDevice::MipLevelsForSize(w, h), lod->last - lod->first + 1)
                                           : -1;
  }

  if (!dst)
  {
    const GIFRegFRAME frame = renderer.CurrentFrame();
    const GIFRegZBUF zbuf = renderer.CurrentDepthBuffer();
    if (GSInfo::PsmChannelMask(TEX0.PSM) == 0xF && !force_temporary && TEX0.TBP0 != frame.FBP * 32u &&
        TEX0.TBP0 != zbuf.ZBP * 32u)
    {
      UpdateTargetChannelValidity(Target::RenderTarget, TEX0.TBP0, TEX0.PSM, frame.FBMSK, true);
      UpdateTargetChannelValidity(Target::DepthStencil, TEX0.TBP0, TEX0.PSM, frame.FBMSK, true);
    }
    temporary = force_temporary || (renderer.IsDrawTargetBase(TEX0.TBP0, true) && renderer.DrawWritesFrame());

    if (region.bits == 0 && !temporary && CLAMP.WMS == 1 && CLAMP.WMT == 1 && src_range && src_range->right < w &&
        src_range->bottom < h)
    {
      region = RegionFromRecentUpload(renderer.RecentTransfers(), TEX0, *src_range, w, h);
    }

    bool paltex = (g_gs_active_options.paltex && f.pal > 0) || gpu_clut;
    const uint32_t* clut = f.pal > 0 ? renderer.CurrentClut() : nullptr;
    src->region = region;
    src->unscaled_size = {region.HasX() ? region.MaxX() - region.MinX() : w,
                          region.HasY() ? region.MaxY() - region.MinY() : h};
    src->scale = 1.0f;

    src->from_hash_cache = LookupHashCache(TEX0, TEXA, paltex, clut, lod, region);
    if (HashCacheEntry* entry = src->from_hash_cache)
    {
      src->texture = entry->texture;
      src->alpha_min = entry->alpha_min;
      src->alpha_max = entry->alpha_max;
      src->valid_alpha_minmax = entry->valid_alpha_minmax;
      if (!gpu_clut && f.pal > 0)
      {
        src->palette_obj = FindPalette(clut, f.pal, paltex);
        src->palette_texture = paltex ? src->palette_obj->texture : nullptr;
      }
    }
    else
    {
      const GSSize size = src->unscaled_size;
      src->texture = device.GetPooledTexture(size.width, size.height, levels,
                                             paltex ? GSTextureFormat::UNorm8 : GSTextureFormat::Color, false);
      if (!src->texture)
      {
        LogError(paltex ? "Failed to allocate %dx%d paltex texture" : "Failed to allocate %dx%d source texture",
                 size.width, size.height);
        return nullptr;
      }
      source_memory_usage += TextureBytes(src->texture);
      if (!gpu_clut && f.pal > 0)
        AttachPaletteToSource(src.get(), f.pal, paltex, true);
    }
    if (gpu_clut)
    {
      src->palette_obj.reset();
      src->palette_texture = gpu_clut;
      src->valid_alpha_minmax = false;
      src->alpha_min = 0;
      src->alpha_max = 255;
    }
  }
  else
  {
    const bool shuffle = renderer.CheckChannelShuffleSource(dst);
    const bool eight_bit = TEX0.PSM == GSPsm::P_8 && !shuffle;
    const bool dst_is_draw_target = renderer.IsDrawTargetBase(dst->TEX0.TBP0, false);
    const GSRect dirty_bounds = dst->dirty.empty() ? GSRect{} : dst->dirty.GetBoundingRect(dst->TEX0, dst->unscaled_size);
    // Where the texture lies in the target is combined into the requested region's bits.
    src->region = region;
    const auto refresh_if_dirty_over = [&](const GSRect& r) {
      if (!dst->dirty.empty() && !GSRects::IsEmpty(GSRects::ClampInto(r, dirty_bounds)))
        dst->RefreshFromMemory(false);
    };

    if ((x_offset != 0 || y_offset != 0) && !eight_bit)
    {
      // The texture lies inside the target: the source samples the target's texture at an
      // offset.
      w += x_offset;
      h += y_offset;
      refresh_if_dirty_over(GSRect{x_offset, y_offset, w, h});
      if (!(shuffle && renderer.IsDrawTargetBase(TEX0.TBP0, false)))
      {
        OrRegionX(src->region, x_offset, x_offset < 0 ? region.MaxX() + x_offset : w);
        OrRegionY(src->region, y_offset, y_offset < 0 ? region.MaxY() + y_offset : h);
      }
      src->target_direct = true;
      src->shared_texture = true;
      src->texture = dst->texture;
      src->unscaled_size = dst->unscaled_size;
      src->scale = dst->scale;
      src->end_block = dst->end_block;
      src->from_target_flag = true;
      src->from_target = dst;
      src->from_target_TEX0 = dst->TEX0;
      TakeTargetAlphaRange(*src, *dst, TEXA);
      temporary = shuffle || dst_is_draw_target;
      if (f.pal > 0)
        AttachPaletteToSource(src.get(), f.pal, true, true);
    }
    else
    {
      GSConvertKey key = TargetReadKey(dst->texture);
      if (eight_bit)
      {
        const bool from_16_bits = g_gs_format_table[dst->TEX0.PSM].bpp == 16;
        key = GSConvertKey(from_16_bits ? ShaderConvert::RGB5A1_TO_8I : ShaderConvert::RGBA_TO_8I, kGSWriteRGBA);
      }
      src->from_target_flag = true;
      src->unscaled_size = {std::min(w, dst->unscaled_size.width), std::min(h, dst->unscaled_size.height)};
      src->from_target = dst;
      src->from_target_TEX0 = dst->TEX0;
      src->valid_rect = dst->valid_rect;
      src->end_block = dst->end_block;
      if (src_range)
        refresh_if_dirty_over(*src_range);
      TakeTargetAlphaRange(*src, *dst, TEXA);

      GSTexture* dtex = dst->texture;
      GSSize copy = {std::min(static_cast<int32_t>(std::ceil(src->unscaled_size.width * dst->scale)), dtex->GetWidth()),
                     std::min(static_cast<int32_t>(std::ceil(src->unscaled_size.height * dst->scale)), dtex->GetHeight())};
      src->scale = dst->scale;
      if (eight_bit)
      {
        if (TEX0.TBP0 == dst->TEX0.TBP0)
          src->unscaled_size = copy = {w, h};
        else
          src->unscaled_size = copy = {2 * dst->unscaled_size.width,
                                       dst->unscaled_size.height * (dst->is_32bit_format ? 2 : 1)};
        src->scale = 1.0f;
      }
      const bool positive = copy.width > 0 && copy.height > 0;

      // Alpha the target keeps doubled is undone in a copy rather than sampled as it is.
      if (key.Shader() == ShaderConvert::COPY && positive && !dst->alpha_corrected)
      {
        src->texture = dtex;
        src->target_direct = true;
        src->shared_texture = true;
        src->scale = dst->scale;
        src->unscaled_size = dst->unscaled_size;
        if (copy.width != dtex->GetWidth())
          OrRegionX(src->region, 0, w);
        if (copy.height != dtex->GetHeight())
          OrRegionY(src->region, 0, h);
        temporary = dst_is_draw_target || shuffle;
      }
      else
      {
        // A depth target's data converted to colour needs a colour texture to be drawn into.
        const bool to_colour = key.Shader() == ShaderConvert::DEPTH32_TO_RGBA8;
        src->texture = device.AllocateFromPoolBySize(to_colour ? GSTextureUsage::RenderTarget : dtex->GetUsage(), copy,
                                                     1, to_colour ? GSTextureFormat::Color : dtex->GetFormat(),
                                                     !positive, true);
        if (!src->texture)
        {
          LogError("Failed to allocate %dx%d texture for target copy to source", copy.width, copy.height);
          return nullptr;
        }
        target_memory_usage += TextureBytes(src->texture);
        if (positive && !eight_bit)
        {
          if (key.Shader() == ShaderConvert::COPY && dst->alpha_corrected)
            key = GSConvertKey(ShaderConvert::RTA_DECORRECTION, kGSWriteRGBA);
          const GSRect area = {0, 0, copy.width, copy.height};
          device.StretchRectConvert(dtex, GSRects::Normalized(area, float(dtex->GetWidth()), float(dtex->GetHeight())),
                                    src->texture, GSRects::Scaled(area, 1.0f), key, false);
        }
        else if (positive)
        {
          if (!MakeIndexedSourceTexture(src.get(), dst, x_offset, y_offset))
            return nullptr;
          const int32_t min_y = dst->is_32bit_format ? y_offset * 2 : y_offset;
          OrRegionX(src->region, 2 * x_offset, w + 2 * x_offset);
          OrRegionY(src->region, min_y, h + min_y);
          temporary = !g_gs_active_options.UserHacks_NativePaletteDraw && levels >= 2 &&
                      (w / 2 > dst->valid_rect.right || h / 2 > dst->valid_rect.bottom);
        }
      }
      if (f.pal > 0)
        AttachPaletteToSource(src.get(), f.pal, true, true);
      dst->pixel_offset = TEX0.TBW == dst->TEX0.TBW && w < 1024 ? renderer.GetScaledPixelOffset() : 0.0f;
    }
  }

  return KeepSource(src.release(), temporary);
}

GSTextureCache::Source* GSTextureCache::KeepSource(Source* made, bool temporary)
{
  if (temporary)
  {
    DropTemporarySource();
    temporary_source = made;
  }
  else
  {
    made->SetPages();
    source_map.Add(made);
  }
  return made;
}

bool GSTextureCache::MakeIndexedSourceTexture(Source* src, Target* dst, int32_t x_offset, int32_t y_offset)
{
  // The target's colours are turned into 8-bit indices by a conversion shader, at native size:
  // an upscaled target is brought down to it first unless palette draws stay upscaled.
  GSDevice& device = *g_active_gs_device;
  dst->RemoveAlphaCorrection();
  const uint32_t tbw = std::max<uint32_t>(dst->TEX0.TBW, 1);
  const uint32_t indexed_width = src->TEX0.TBP0 == dst->TEX0.TBP0 ? std::max<uint32_t>(src->TEX0.TBW, 1) * 64 : tbw * 128;
  const uint32_t x = static_cast<uint32_t>(x_offset), y = static_cast<uint32_t>(y_offset);
  if (g_gs_active_options.UserHacks_NativePaletteDraw || dst->scale <= 1.0f)
  {
    device.MakeIndexedTexture(dst->texture, dst->scale, x, y, tbw * 64, dst->TEX0.PSM, src->texture, indexed_width,
                              src->TEX0.PSM);
    return true;
  }

  GSTexture* native = device.GetTextureLikeWithSizeVector(dst->texture, dst->unscaled_size, false, true);
  if (!native)
  {
    LogError("Failed to allocate %dx%d native copy for an indexed source", dst->unscaled_size.width,
             dst->unscaled_size.height);
    return false;
  }
  const GSRect whole = {0, 0, dst->unscaled_size.width, dst->unscaled_size.height};
  if (g_gs_active_options.UserHacks_native_scaling == 0)
    device.StretchRectBetweenFormatsWhole(dst->texture, native, GSRects::Scaled(whole, 1.0f), false, 32, 32);
  else
    device.DownsampleFiltered(dst->texture, native, static_cast<uint32_t>(dst->scale), 0, 0, GSRects::Scaled(whole, 1.0f));
  device.MakeIndexedTexture(native, 1.0f, x, y, tbw * 64, dst->TEX0.PSM, src->texture, indexed_width, src->TEX0.PSM);
  device.ReturnToPool(native);
  return true;
}
