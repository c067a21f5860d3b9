// The texture a draw samples: its mip levels, the texel rectangle it reads and the source the
// texture cache gives for it, and what the source changes once the targets are known.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>
#include <cmath>

bool GSRendererHW::SelectSource(GSHWDrawState& d)
{
  d.src = nullptr;
  d.possible_shuffle = false;
  m_mip_range = {0, 0};
  if (!m_texture_in_use)
    return true;

  GIFRegTEX0 tex0 = m_draw_regs.TEX0;
  GIFRegCLAMP clamp = m_draw_regs.CLAMP;
  if (MipmappingInEffect())
    ChooseMipLevels(tex0, clamp);

  d.possible16 = MayShuffle16BitData(d);
  d.possible_shuffle = !d.skip_color_target && (IsT8SpriteShuffle() || d.possible16);
  bool need_alpha;
  const bool need_rgb = TextureChannelsNeeded(d, &need_alpha);
  if (!need_rgb && !need_alpha)
  {
    // Nothing of the texture reaches the frame.
    m_texture_in_use = false;
    d.possible_shuffle = false;
    return true;
  }

  GSTexCoverage coverage;
  ComputeTextureCoverage(coverage, tex0, clamp, vertex_trace.filter.linear, false);
  m_texture_coverage = coverage;
  EstimateTextureRegion(clamp);
  const VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  const GSTextureCache::MipRange levels{m_mip_range.first, m_mip_range.last};
  const GSTextureCache::MipRange* lod = options.TriFilter == 2 || options.hw_mipmap ? &levels : nullptr;
  const uint32_t psm = tex0.PSM;
  const bool alpha_hint = need_alpha && g_gs_format_table[psm].trbpp != 24;
  if ((psm & 0x30) == 0x30)
  {
    d.src = m_texture_cache->FindDepthSource(true, tex0, m_draw_regs.TEXA, clamp, coverage.rect, d.possible_shuffle,
                                             vertex_trace.filter.linear, m_draw_regs.FRAME, need_rgb, alpha_hint, true);
  }
  else
  {
    d.src = m_texture_cache->FindOrCreateSource(true, tex0, m_draw_regs.TEXA, clamp, coverage.rect, lod,
                                                d.possible_shuffle, vertex_trace.filter.linear, m_draw_regs.FRAME,
                                                need_rgb, alpha_hint);
  }
  if (!d.src)
    return false;
  DecideShuffleAfterLookup(d);
  return IsT8SpriteShuffle() || !d.src->valid_alpha_minmax || RefineWithSourceAlpha(d);
}

void GSRendererHW::EstimateTextureRegion(GIFRegCLAMP& clamp)
{
  constexpr uint32_t kClamp = 1, kRegionClamp = 2;
  const GIFRegTEX0& tex0 = m_draw_regs.TEX0;
  if (!g_gs_active_options.UserHacks_EstimateTextureRegion || (!prim->FST && (clamp.WMS != kClamp || clamp.WMT != kClamp)) ||
      tex0.TW <= 8 || tex0.TH <= 8 || clamp.WMS >= kRegionClamp || clamp.WMT >= kRegionClamp)
  {
    return;
  }
  const GSVertexRangeTracker& vt = vertex_trace;
  if (!(vt.max.t[0] < 512.0f && vt.max.t[1] < 512.0f))
    return;
  // A texture larger than 256 texels read only near its origin: the source holds just that part.
  // The tracked coordinates already count texels of the draw's first mip level.
  const float extra = vt.filter.linear ? 0.5f : 0.0f;
  clamp.WMS = clamp.WMT = kRegionClamp;
  clamp.MINU = clamp.MINV = 0;
  clamp.MAXU = static_cast<uint32_t>(vt.max.t[0] + extra);
  clamp.MAXV = static_cast<uint32_t>(vt.max.t[1] + extra);
}

bool GSRendererHW::TextureChannelsNeeded(const GSHWDrawState& d, bool* need_alpha)
{
  using namespace GSBlendSel;
  const GIFRegTEX0& tex0 = m_draw_regs.TEX0;
  const GIFRegFRAME& frame = m_draw_regs.FRAME;
  const GSFormatInfo& tf = g_gs_format_table[tex0.PSM];
  const GSFormatInfo& ff = g_gs_format_table[frame.PSM];
  const GSVertexRangeTracker& vt = vertex_trace;
  const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);
  const uint32_t alpha_only = ff.fmt == 2 ? 0xFF070707 : 0xFF000000;
  const bool all_colour_masked = (alpha_only | fbmsk) == 0xFFFFFFFF;
  const bool colour_writable = (~fbmsk & ff.channel_mask & 0x00FFFFFF) != 0;
  const bool alpha_writable = (~fbmsk & ff.channel_mask & 0xFF000000) != 0;
  constexpr uint32_t kModulate = 0, kDecal = 1;

  // The texture's alpha comes from TEXA where the texels have none, and decides what is written.
  const bool aem = tf.trbpp <= 24 && tf.pal == 0 &&
                   ((prim->ABE && !all_colour_masked && context->ALPHA.C == As) || OverwritesAllAlphaBits()) &&
                   m_draw_regs.TEXA.AEM;
  const bool alpha_can_pass = tex0.TFX != kModulate || vt.max.c[3] > 0;
  const bool colour_can_pass = tex0.TFX == kDecal || vt.max.c[0] > 0 || vt.max.c[1] > 0 || vt.max.c[2] > 0;

  bool need_rgb;
  if (IsT8SpriteShuffle())
    need_rgb = true;
  else if (colour_can_pass || (tex0.TFX >= 2 && vt.max.c[3] > 0))
  {
    if (!prim->ABE || tf.bpp < 16)
      need_rgb = d.possible_shuffle || aem || colour_writable;
    else if (all_colour_masked)
      need_rgb = aem;
    else
    {
      const bool reads = BlendReadsSourceColour();
      need_rgb = reads && !d.possible_shuffle ? aem || colour_writable : reads || aem;
    }
  }
  else
  {
    need_rgb = aem;
  }

  const GIFRegTEST& test = m_draw_regs.TEST;
  bool alpha = false;
  if (GSInfo::PsmChannelMask(tex0.PSM) == 8 || (tex0.TCC && alpha_can_pass))
  {
    if (prim->ABE && !all_colour_masked && BlendReadsSourceAlpha())
      alpha = true;
    else if (!test.ATE || test.ATST == GSTestCode::AtstNever || test.ATST == GSTestCode::AtstAlways)
      alpha = d.possible_shuffle || alpha_writable;
    else
      alpha = true;
  }
  *need_alpha = alpha;
  return need_rgb;
}

bool GSRendererHW::RefineWithSourceAlpha(GSHWDrawState& d)
{
  const GSTextureCache::Source& src = *d.src;
  UpdateAlphaRange(src.alpha_min, src.alpha_max);
  GIFRegTEST& test = m_draw_regs.TEST;
  GIFRegFRAME& frame = m_draw_regs.FRAME;
  GIFRegZBUF& zbuf = m_draw_regs.ZBUF;
  uint32_t fm = static_cast<uint32_t>(context->FRAME.FBMSK);
  uint32_t zm = test.ZTE && !zbuf.ZMSK ? 0 : 0xFFFFFFFF;
  if (test.ATE && test.ATST == GSTestCode::AtstNever && test.AFAIL != GSTestCode::AfailZbOnly)
    zm = 0xFFFFFFFF;

  const bool had_skip_color = d.skip_color_target;
  const bool had_skip_depth = d.skip_depth_target;
  // Depth the draw writes only as a frame of its own format at the same base.
  const auto depth_as_frame = [&] {
    return !d.skip_color_target && zbuf.ZBP == frame.FBP && !prim->TME && d.depth_mask == 0 &&
           (frame.FBMSK & g_gs_format_table[frame.PSM].channel_mask) == 0 && test.ZTE;
  };
  if (test.ATE && SimplifyAlphaTest(fm, zm))
  {
    // The texture's alpha gives the test one outcome: it becomes the write masks.
    test.ATE = 0;
    frame.FBMSK = fm;
    zbuf.ZMSK = zm != 0;
    d.frame_mask = fm;
    d.depth_mask = zm;
    d.skip_color_target = had_skip_color || (!test.DATE && !DrawChangesFrame());
    if (had_skip_depth || (d.ztest_trivial && d.depth_mask != 0))
      d.skip_depth_target = true;
    else
      d.skip_depth_target = depth_as_frame() || (d.depth_mask != 0 && d.skip_color_target);
  }
  else if (!had_skip_color)
  {
    d.skip_color_target = !test.DATE && !DrawChangesFrame();
    if (!had_skip_depth)
      d.skip_depth_target = d.skip_color_target ? d.depth_mask != 0 : depth_as_frame();
  }
  else
  {
    d.skip_depth_target = had_skip_depth || d.depth_mask != 0;
  }
  return !(d.skip_color_target && d.skip_depth_target);
}

void GSRendererHW::ChooseMipLevels(GIFRegTEX0& tex0, GIFRegCLAMP& clamp)
{
  const GIFRegTEX1 tex1 = context->TEX1;
  const int32_t mxl = tex1.MXL == 7 ? 6 : static_cast<int32_t>(tex1.MXL);
  const float lmin = vertex_trace.lod_min, lmax = vertex_trace.lod_max;
  int32_t first, last;
  if (!prim->FST && static_cast<int32_t>(lmin) < mxl && !tex1.LCM)
  {
    if ((tex1.MMIN & 1) == 0)
      first = static_cast<int32_t>(std::round(lmin + 0.0625f + (std::ceil(lmin) < lmax ? 0.01f : 0.0f)));
    else
      first = static_cast<int32_t>(std::floor(lmin));
    last = static_cast<int32_t>(std::ceil(lmax));
  }
  else
  {
    // K is a signed 12-bit level in sixteenths.
    const int32_t k = static_cast<int32_t>(static_cast<uint32_t>(tex1.K) << 20) >> 20;
    first = last = static_cast<int32_t>(lmin) >= mxl ? mxl : (k + 8) >> 4;
  }
  first = std::min(std::max(first, 0), mxl);
  last = std::min(std::max(last, 0), mxl);
  if (!g_gs_active_options.hw_mipmap)
    last = first;
  m_mip_range = {first, last};
  if (first == 0)
    return;

  tex0 = MipLevelTex0(first);
  clamp.MINU = clamp.MINU >> first;
  clamp.MAXU = clamp.MAXU >> first;
  clamp.MINV = clamp.MINV >> first;
  clamp.MAXV = clamp.MAXV >> first;
  // The tracked texel ranges count texels of the first level.
  const int lanes = prim->FST ? 4 : 2;
  for (int i = 0; i < lanes; i++)
  {
    vertex_trace.min.t[i] = std::ldexp(vertex_trace.min.t[i], -first);
    vertex_trace.max.t[i] = std::ldexp(vertex_trace.max.t[i], -first);
  }
}

bool GSRendererHW::RefineSource(GSHWDrawState& d)
{
  RefineChannelShuffleForSource(d.rt, d.src);
  if (!d.src)
    return true;
  if (m_texture_in_use && d.rt && m_shuffle_kind != 0 && GatherPageIntoRun(d.rt->TEX0, d.rt->valid_rect))
    return false;
  bool run_draw = false;
  if (m_shuffle_run_open && m_texture_in_use)
  {
    CheckShuffleRunSource(d);
    run_draw = m_shuffle_run_open;
  }
  if (m_shuffle_kind == 0 && !run_draw)
    ConvertRepeatForSourceSize(*d.src);
  if (MipmappingInEffect() && g_gs_active_options.hw_mipmap && (m_draw_regs.TEX0.PSM & 0x30) != 0x30 &&
      !d.src->palette_texture)
  {
    UpdateSourceMipLevels(*d.src);
  }
  return true;
}

void GSRendererHW::ConvertRepeatForSourceSize(const GSTextureCache::Source& src)
{
  constexpr uint32_t kRepeat = 0, kClamp = 1, kRegionRepeat = 3;
  GIFRegCLAMP& clamp = m_draw_regs.CLAMP;
  const GIFRegTEX0& tex0 = m_draw_regs.TEX0;
  const int32_t tw = 1 << tex0.TW, th = 1 << tex0.TH;
  const GSSize size = src.from_target && (src.region.HasX() || src.region.HasY()) ? src.region.GetSize(tw, th)
                                                                                  : src.unscaled_size;
  const GSVertexRangeTracker& vt = vertex_trace;
  const uint8_t wraps = m_texture_coverage.edges;
  // One axis: a wrapping repeat over `t` texels of a source `have` texels long repeats in the
  // shader (REGION_REPEAT over the whole texture) when it reads past the source, else clamps.
  const auto convert = [&](uint32_t mode, int axis, uint8_t wrap_bits, int32_t t, int32_t have) {
    if (mode != kRepeat || (wraps & wrap_bits) == 0 || have == t)
      return mode;
    const bool past = t <= have || vt.min.t[axis] <= static_cast<float>(have - t) ||
                      static_cast<float>(t) <= vt.max.t[axis];
    return past ? kRegionRepeat : kClamp;
  };
  const uint32_t wms = convert(static_cast<uint32_t>(clamp.WMS), 0, 5, tw, size.width);
  const uint32_t wmt = convert(static_cast<uint32_t>(clamp.WMT), 1, 10, th, size.height);
  if (wms == kRegionRepeat && clamp.WMS == kRepeat)
  {
    clamp.MINU = static_cast<uint32_t>(tw - 1);
    clamp.MAXU = 0;
  }
  if (wmt == kRegionRepeat && clamp.WMT == kRepeat)
  {
    clamp.MINV = static_cast<uint32_t>(th - 1);
    clamp.MAXV = 0;
  }
  clamp.WMS = wms;
  clamp.WMT = wmt;
}

void GSRendererHW::UpdateSourceMipLevels(GSTextureCache::Source& src)
{
  GSVertexBounds saved_min = vertex_trace.min, saved_max = vertex_trace.max;
  const int lanes = prim->FST ? 4 : 2;
  for (int level = m_mip_range.first + 1; level <= m_mip_range.last; level++)
  {
    for (int i = 0; i < lanes; i++)
    {
      vertex_trace.min.t[i] *= 0.5f;
      vertex_trace.max.t[i] *= 0.5f;
    }
    const GIFRegTEX0 level_tex0 = MipLevelTex0(level);
    GIFRegCLAMP clamp = m_draw_regs.CLAMP;
    clamp.MINU = clamp.MINU >> level;
    clamp.MAXU = clamp.MAXU >> level;
    clamp.MINV = clamp.MINV >> level;
    clamp.MAXV = clamp.MAXV >> level;
    GSTexCoverage coverage;
    ComputeTextureCoverage(coverage, level_tex0, clamp, vertex_trace.filter.linear, false);
    src.UpdateMipLevel(level_tex0, coverage.rect, level - m_mip_range.first);
  }
  vertex_trace.min = saved_min;
  vertex_trace.max = saved_max;
}
