// Texture sampling set-up of a draw: binding, wrap modes, texture function, filtering, the
// sampler key and the texture constants.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>
#include <cmath>

namespace {

// A region mode that reaches the whole texture behaves as its plain mode.
bool RegionIsPlain(uint32_t mode, uint32_t min, uint32_t max, uint32_t size)
{
  return (mode == GSWrapMode::RegionRepeat && max == 0 && min == size - 1) ||
         (mode == GSWrapMode::RegionClamp && max >= size - 1 && min == 0);
}

// The texels a view of a target reads along one axis, in the target's unscaled texels: from the
// texture's place in the target (`lo`, `hi` exclusive), within a region clamp's bounds.
void ViewBounds(uint32_t mode, uint32_t min, uint32_t max, int32_t lo, int32_t hi, int32_t* first, int32_t* last)
{
  *first = lo;
  *last = hi - 1;
  if (mode != GSWrapMode::RegionClamp)
    return;
  *first = std::clamp(lo + static_cast<int32_t>(min), lo, hi - 1);
  *last = std::clamp(lo + static_cast<int32_t>(max), *first, hi - 1);
}

} // namespace

bool GSRendererHW::SetupTextureSampling(const GSHWDrawState& d, float target_scale)
{
  GSHWDrawDesc& desc = m_draw_desc;
  GSHWDrawDesc::PixelShaderKey& ps = desc.ps;
  GSTextureCache::Source* src = d.src;
  const auto untextured = [&](float s) {
    desc.source_texture = nullptr;
    desc.palette_texture = nullptr;
    desc.cb_ps.ScaleFactor[0] = s / 16.0f;
    desc.cb_ps.ScaleFactor[1] = 1.0f / s;
    desc.cb_ps.ScaleFactor[2] = target_scale;
    ps.tfx = 4;
  };
  if (!src)
  {
    untextured(target_scale);
    return true;
  }

  float s = src->scale;
  // A channel-shuffle run's draw has bound its source target already.
  if (!m_shuffle_run_open || !desc.source_texture)
    desc.source_texture = src->texture;
  desc.palette_texture = src->palette_texture;
  switch (ResolveSourceHazard(d, &s))
  {
    case HazardOutcome::Failed:
      return false;
    case HazardOutcome::Untextured:
      untextured(1.0f);
      return true;
    default:
      break;
  }
  desc.cb_ps.ScaleFactor[0] = s / 16.0f;
  desc.cb_ps.ScaleFactor[1] = 1.0f / s;
  desc.cb_ps.ScaleFactor[2] = target_scale;

  const GIFRegTEX0& tex0 = m_draw_regs.TEX0;
  const GIFRegCLAMP& clamp = m_draw_regs.CLAMP;
  const uint32_t tw = 1u << tex0.TW, th = 1u << tex0.TH;
  const bool view = src->from_target != nullptr;
  uint32_t wms = clamp.WMS, wmt = clamp.WMT;
  // A region mode becomes its plain mode where the source holds just the region or the region
  // is the whole texture: REGION_CLAMP clamps, REGION_REPEAT repeats.
  const auto plain = [](uint32_t mode) { return mode == GSWrapMode::RegionClamp ? GSWrapMode::Clamp : GSWrapMode::Repeat; };
  if (!view)
  {
    if (wms >= GSWrapMode::RegionClamp && (src->region.HasX() || RegionIsPlain(wms, clamp.MINU, clamp.MAXU, tw)))
      wms = plain(wms);
    if (wmt >= GSWrapMode::RegionClamp && (src->region.HasY() || RegionIsPlain(wmt, clamp.MINV, clamp.MAXV, th)))
      wmt = plain(wmt);
  }
  const bool uses_region = wms >= GSWrapMode::RegionClamp || wmt >= GSWrapMode::RegionClamp;
  // A view placed inside its target, or clamped to a region of it, reads only the texels of that
  // place: every texel the shader fetches is moved there and kept inside.
  const bool placed = view && (src->region.HasX() || src->region.HasY());
  const bool view_region = placed || (view && (wms == GSWrapMode::RegionClamp || wmt == GSWrapMode::RegionClamp));
  ps.wms = wms >= GSWrapMode::RegionClamp || view_region ? wms : 0;
  ps.wmt = wmt >= GSWrapMode::RegionClamp || view_region ? wmt : 0;
  if (src->palette_texture)
    ps.pal_fmt = 3;
  if (ps.shuffle)
  {
    // A shuffle reads the target's bytes as they are; TEXA gives the 16-bit pixels' alpha bits.
    ps.aem = m_draw_regs.TEXA.AEM;
    if (tex0.TCC)
    {
      desc.cb_ps.TA_MaxDepth_Af[0] = static_cast<float>(m_draw_regs.TEXA.TA0) / 255.0f;
      desc.cb_ps.TA_MaxDepth_Af[1] = static_cast<float>(m_draw_regs.TEXA.TA1) / 255.0f;
    }
  }
  else if (view)
  {
    const uint32_t pf = g_gs_format_table[src->palette_texture ? tex0.CPSM : tex0.PSM].fmt;
    ps.aem_fmt = pf;
    ps.aem = m_draw_regs.TEXA.AEM;
    if (pf != 0)
    {
      desc.cb_ps.TA_MaxDepth_Af[0] = static_cast<float>(m_draw_regs.TEXA.TA0) / 255.0f;
      desc.cb_ps.TA_MaxDepth_Af[1] = static_cast<float>(m_draw_regs.TEXA.TA1) / 255.0f;
    }
    // A depth target's texture holds depth values: the shader turns each into the colour its
    // depth format stores.
    if (src->texture && src->texture->IsDepthStencil())
      ps.depth_fmt = g_gs_format_table[src->TEX0.PSM].bpp == 16 ? 2 : 1;
    SetViewTexelOffset(*src);
    // Sprites that each read half a page of a depth target, or of 32-bit data read through a
    // palette, become one sprite over the draw.
    const GSFormatInfo& tf = g_gs_format_table[src->TEX0.PSM];
    if (vertex_trace.prim_class == 3 && index_queue->count > 3 && tf.bpp > 15 &&
        (g_gs_format_table[src->from_target->TEX0.PSM].depth || tf.pal != 0))
    {
      CollapseHalfPageSprites();
    }
  }

  // MODULATE by (128, 128, 128, 128) everywhere leaves the texture as it is.
  const GSVertexRangeTracker& vt = vertex_trace;
  const bool neutral = (vt.eq & GSVertexRangeEq::kColour) == GSVertexRangeEq::kColour && vt.min.c[0] == 128 &&
                       vt.min.c[1] == 128 && vt.min.c[2] == 128 && vt.min.c[3] == 128;
  ps.tfx = tex0.TFX == 0 && neutral ? 1 : tex0.TFX;
  ps.tcc = tex0.TCC;
  ps.fst = prim->FST;

  // Bilinear filtering is always the shader's: the GS weighs texels by four-bit fractions, which
  // a device sampler's finer weights miss by several steps.
  // Levels past the first come from the source's own mip chain, by the GS's level of detail.
  const VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  const bool mip_allowed = !src->palette_texture && !view;
  const bool mip_ok = options.hw_mipmap && DrawUsesMipLevels();
  const uint32_t triln = mip_allowed && mip_ok ? context->TEX1.MMIN : 0;

  // Bilinear filtering is the shader's, with the GS's four-bit weights a device sampler's finer
  // ones miss by several steps, within one level (MMIN 4 picks the nearest level: the sampler
  // picks it for the shader). Mixing two levels (MMIN 3 and 5) is left to the sampler.
  constexpr uint32_t kLinearMipNearest = 4, kLinearMipLinear = 5;
  const bool linear = vt.filter.linear;
  const bool mixes_levels = triln == 3 || triln == kLinearMipLinear;
  ps.ltf = linear && !mixes_levels;
  desc.sampler.tau = wms == GSWrapMode::Repeat && !view_region;
  desc.sampler.tav = wmt == GSWrapMode::Repeat && !view_region;
  desc.sampler.biln = linear && mixes_levels;
  desc.sampler.triln = ps.ltf && triln == kLinearMipNearest ? 2 : triln;
  desc.sampler.lodclamp = !mip_ok;
  SetupSpriteCoverageSampling(*src, linear);
  if (mip_ok && mip_allowed)
  {
    // The source's level 0 is the draw's first level; a fixed level of detail (LCM) ignores Q.
    const GIFRegTEX1 tex1 = context->TEX1;
    const int32_t k = static_cast<int32_t>(static_cast<uint32_t>(tex1.K) << 20) >> 20;
    desc.cb_ps.LODParams[0] = static_cast<float>(k) / 16.0f - static_cast<float>(m_mip_range.first);
    desc.cb_ps.LODParams[1] = tex1.LCM ? 0.0f : static_cast<float>(1 << tex1.L);
    desc.cb_ps.LODParams[2] = 0.0f;
    desc.cb_ps.LODParams[3] = static_cast<float>(m_mip_range.last - m_mip_range.first);
    ps.manual_lod = 1;
  }

  // The source holds a texture of its own TEX0's size (a mip level's, when the draw starts past
  // level 0) in its unscaled size.
  const float stw = static_cast<float>(src->unscaled_size.width);
  const float sth = static_cast<float>(src->unscaled_size.height);
  desc.cb_ps.STScale[0] = static_cast<float>(1u << src->TEX0.TW) / stw;
  desc.cb_ps.STScale[1] = static_cast<float>(1u << src->TEX0.TH) / sth;
  if (!view)
  {
    // A source holding only its region: coordinates (in units of the source's TEX0 size) are
    // moved to the region's origin and stretched over it, which is the whole texture.
    const float rtw = static_cast<float>(1u << src->TEX0.TW), rth = static_cast<float>(1u << src->TEX0.TH);
    if (src->region.HasX())
    {
      desc.cb_ps.STRange[0] = static_cast<float>(src->region.MinX()) / rtw;
      desc.cb_ps.STRange[2] = rtw / static_cast<float>(src->region.MaxX() - src->region.MinX());
      desc.cb_ps.STScale[0] = 1.0f;
      ps.adjs = 1;
    }
    if (src->region.HasY())
    {
      desc.cb_ps.STRange[1] = static_cast<float>(src->region.MinY()) / rth;
      desc.cb_ps.STRange[3] = rth / static_cast<float>(src->region.MaxY() - src->region.MinY());
      desc.cb_ps.STScale[1] = 1.0f;
      ps.adjt = 1;
    }
  }
  if (view_region)
  {
    const GSRect place = src->region.ToRect(src->unscaled_size.width, src->unscaled_size.height);
    int32_t x0, x1, y0, y1;
    ViewBounds(wms, clamp.MINU, clamp.MAXU, place.left, place.right, &x0, &x1);
    ViewBounds(wmt, clamp.MINV, clamp.MAXV, place.top, place.bottom, &y0, &y1);
    ps.region_rect = 1;
    desc.cb_ps.STRange[0] = static_cast<float>(x0) * s;
    desc.cb_ps.STRange[1] = static_cast<float>(y0) * s;
    // The last texel of an upscaled texture that the last GS texel covers.
    desc.cb_ps.STRange[2] = std::floor(static_cast<float>(x1 + 1) * s) - 1.0f;
    desc.cb_ps.STRange[3] = std::floor(static_cast<float>(y1 + 1) * s) - 1.0f;
    if (!m_shuffle_run_open)
    {
      desc.cb_ps.ChannelShuffleOffset[0] = static_cast<float>(place.left) * s;
      desc.cb_ps.ChannelShuffleOffset[1] = static_cast<float>(place.top) * s;
    }
  }
  desc.cb_ps.WH[0] = static_cast<float>(tw);
  desc.cb_ps.WH[1] = static_cast<float>(th);
  desc.cb_ps.WH[2] = s * stw;
  desc.cb_ps.WH[3] = s * sth;
  desc.cb_ps.HalfTexel[0] = -0.5f / desc.cb_ps.WH[2];
  desc.cb_ps.HalfTexel[1] = -0.5f / desc.cb_ps.WH[3];
  desc.cb_ps.HalfTexel[2] = 0.5f / desc.cb_ps.WH[2];
  desc.cb_ps.HalfTexel[3] = 0.5f / desc.cb_ps.WH[3];
  if (uses_region)
  {
    const float add[2] = {0.5f, 0.1f};
    if (wms >= GSWrapMode::RegionClamp)
    {
      const bool scaled = wms == GSWrapMode::RegionClamp && ps.depth_fmt == 0;
      desc.cb_ps.MinMax[0] = scaled ? (static_cast<float>(clamp.MINU) + add[0]) / static_cast<float>(tw) : clamp.MINU;
      desc.cb_ps.MinMax[2] = scaled ? (static_cast<float>(clamp.MAXU) + add[1]) / static_cast<float>(tw) : clamp.MAXU;
    }
    if (wmt >= GSWrapMode::RegionClamp)
    {
      const bool scaled = wmt == GSWrapMode::RegionClamp && ps.depth_fmt == 0;
      desc.cb_ps.MinMax[1] = scaled ? (static_cast<float>(clamp.MINV) + add[0]) / static_cast<float>(th) : clamp.MINV;
      desc.cb_ps.MinMax[3] = scaled ? (static_cast<float>(clamp.MAXV) + add[1]) / static_cast<float>(th) : clamp.MAXV;
    }
  }
  ps.tcoffsethack = m_texcoord_offset_on;
  desc.cb_ps.TCOffsetHack[0] = m_texcoord_offset[0] / static_cast<float>(tw);
  desc.cb_ps.TCOffsetHack[1] = m_texcoord_offset[1] / static_cast<float>(th);
  desc.cb_vs.texture_scale[0] = 1.0f / (16.0f * static_cast<float>(tw));
  desc.cb_vs.texture_scale[1] = 1.0f / (16.0f * static_cast<float>(th));
  return true;
}
