// Whether a draw is better rendered on the CPU, straight into local memory: small sprite draws
// into narrow buffers that the game reads back, under the "UserHacks_CPUSpriteRender" options.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSVectorLevel.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWCpuDraw.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

using namespace GSBlendSel;
using Target = GSTextureCache::Target;

GSCpuDrawStats g_gs_cpu_draw_stats;

void InstallDrawOnCpuForProcessor(GSRendererHW& renderer)
{
  switch (GSVectorIsaBuild(g_vector_isa_level))
  {
    case 2: isa_avx2::InstallDrawOnCpu(renderer); break;
    case 1: isa_avx::InstallDrawOnCpu(renderer); break;
    default: isa_sse4::InstallDrawOnCpu(renderer); break;
  }
}

bool GSRendererHW::DrawOnCpu()
{
  return m_cpu_draw_fn(*this, true, true);
}

namespace {

constexpr uint32_t kAlphaChannel = 8;

// Some colour bit of the frame is left open by the mask.
bool ColourBitsOpen(uint32_t fpsm, uint32_t fbmsk)
{
  const uint32_t keep = (fpsm & 0xF) == 2 ? 0xFF070707u : 0xFF000000u;
  return (fbmsk | keep) != 0xFFFFFFFFu;
}

} // namespace

bool GSRendererHW::PreferCpuSpriteDraw(bool skip_color_target, bool skip_depth_target, bool textured)
{
  const VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  const int32_t bw = options.UserHacks_CPUSpriteRenderBW;
  const int32_t lvl = options.UserHacks_CPUSpriteRenderLevel;
  const DrawRegisters& regs = m_draw_regs;
  const int32_t fbw = static_cast<int32_t>(regs.FRAME.FBW);
  if (bw == 0 || !skip_depth_target || skip_color_target || (lvl == 0 && !textured))
    return false;
  if (fbw > bw && fbw != 32)
    return false;
  if (lvl < 2 && (MipmappingInEffect() || !DrawIsOpaque()))
    return false;
  if (m_page_shuffle_pages != 0)
    return false;

  const uint32_t fpsm = static_cast<uint32_t>(regs.FRAME.PSM);
  const uint32_t fbmsk = static_cast<uint32_t>(regs.FRAME.FBMSK);
  const GIFRegTEX0 tex0 = regs.TEX0;
  const uint32_t tpsm = static_cast<uint32_t>(tex0.PSM);
  Target* src = prim->TME ? m_texture_cache->FindTargetAtBase(static_cast<uint32_t>(tex0.TBP0), tpsm) : nullptr;
  Target* frame = m_texture_cache->FindTargetAtBase(static_cast<uint32_t>(regs.FRAME.FBP) * 32, fpsm);
  const GIFRegALPHA alpha = context->ALPHA;

  if (!src)
  {
    if (!prim->ABE || (vertex_trace.eq & GSVertexRangeEq::kColour) != GSVertexRangeEq::kColour)
      return true;
    const GSAlphaRange& a = SourceAlphaRange();
    if (alpha.D == Cs && (a.max == 0 || alpha.A == alpha.B))
      return true;
    if (alpha.A == Cs && alpha.B == alpha.D && a.min == 0x80 && a.max == 0x80)
      return true;
    if (!frame)
      return true;
    if (frame->dirty.empty())
      return false;
    const GSRect dirty = frame->dirty.GetBoundingRect(frame->TEX0, frame->unscaled_size);
    return GSRects::Contains(dirty, renderer_rect);
  }

  const uint32_t frame_channels = GSInfo::PsmChannelMask(fpsm);
  if (!DrawIsOpaque() && frame && frame->dirty.empty() && (frame->valid_rgb || (frame_channels & 7) == 0) &&
      ((frame->valid_alpha_low && frame->valid_alpha_high) || (frame_channels & kAlphaChannel) == 0))
  {
    return false;
  }

  // The texture channels the draw needs.
  const GSFormatInfo& tex_format = g_gs_format_table[tpsm];
  uint32_t aem = 0;
  if (tex_format.trbpp <= 24 && tex_format.pal == 0 &&
      ((prim->ABE && ColourBitsOpen(fpsm, fbmsk) && alpha.C == As) || OverwritesAllAlphaBits()))
  {
    aem = static_cast<uint32_t>(regs.TEXA.AEM);
  }
  const GSVertexBounds& vmax = vertex_trace.max;
  const bool any_channel = (vmax.c[0] | vmax.c[1] | vmax.c[2] | vmax.c[3]) > 0;
  const bool uses_rgb = vmax.c[0] > 0 || vmax.c[1] > 0 || vmax.c[2] > 0 || (any_channel && tex0.TFX != 0) ||
                        tex0.TFX == 1;
  bool need_rgb = aem != 0;
  if (uses_rgb && (frame_channels & ~fbmsk & 0xFFFFFF) != 0 &&
      !(prim->ABE && tex_format.trbpp >= 16 && (!ColourBitsOpen(fpsm, fbmsk) || !BlendReadsSourceColour())))
  {
    need_rgb = true;
  }
  const uint32_t context_tex_channels = GSInfo::PsmChannelMask(static_cast<uint32_t>(context->TEX0.PSM));
  bool need_alpha = false;
  if (context_tex_channels == kAlphaChannel || (context->TEX0.TCC && (vmax.c[3] > 0 || tex0.TFX != 0)))
  {
    if (BlendReadsSourceAlpha())
      need_alpha = true;
    else if (regs.TEST.ATE && regs.TEST.ATST >= 2)
      need_alpha = true;
    else
      need_alpha = (frame_channels & ~fbmsk & 0xFF000000u) != 0;
  }
  if (need_rgb && !src->valid_rgb)
    return true;
  if ((context_tex_channels & kAlphaChannel) && need_alpha && !(src->valid_alpha_low && src->valid_alpha_high))
    return true;

  // Whether the texels the draw reads meet what the GPU drew into the texture's target.
  bool overlap = false;
  const uint32_t spsm = static_cast<uint32_t>(src->TEX0.PSM);
  const bool same_swizzle = GSInfo::FormatsSameSwizzle(tpsm, spsm);
  if (src->dirty.empty())
  {
    const GSRect used{static_cast<int32_t>(vertex_trace.min.t[0]), static_cast<int32_t>(vertex_trace.min.t[1]),
                      static_cast<int32_t>(vertex_trace.max.t[0]), static_cast<int32_t>(vertex_trace.max.t[1])};
    const GSRect in_target = m_texture_cache->TranslateRectForTarget(src, static_cast<uint32_t>(tex0.TBP0), tpsm,
                                                                     static_cast<uint32_t>(tex0.TBW), used, false);
    overlap = !GSRects::IsEmpty(GSRects::ClampInto(in_target, src->drawn_rect));
  }
  else
  {
    GSTexCoverage coverage;
    ComputeTextureCoverage(coverage, tex0, regs.CLAMP, vertex_trace.filter.linear, false);
    const uint32_t tbp = static_cast<uint32_t>(tex0.TBP0), tbw = static_cast<uint32_t>(tex0.TBW);
    const uint32_t s = GSLocalMemory::FirstBlockOfRect(tbp, tbw, tpsm, coverage.rect);
    const uint32_t e = GSLocalMemory::LastBlockOfRect(tbp, tbw, tpsm, coverage.rect);
    for (const GSDirtyRegion& region : src->dirty)
    {
      const GSRect r = region.RectInFormat(spsm, false);
      const uint32_t sbp = static_cast<uint32_t>(src->TEX0.TBP0), sbw = static_cast<uint32_t>(src->TEX0.TBW);
      const uint32_t ds = GSLocalMemory::FirstBlockOfRect(sbp, sbw, spsm, r);
      const uint32_t de = GSLocalMemory::LastBlockOfRect(sbp, sbw, spsm, r);
      if (ds < e && s < de)
      {
        const bool inside = ds <= s && e <= de;
        if (prim_overlap == kGSPrimOverlapUnknown)
          prim_overlap = QuickPrimitiveOverlap(false);
        if (inside || same_swizzle || prim_overlap == kGSPrimOverlapNone)
          return inside;
      }
    }
  }
  if (same_swizzle)
    return false;

  const bool result = !src->is_32bit_format || tex_format.trbpp != 16;
  if (result && overlap)
    m_texture_cache->ReadTargetToMemory(src, src->drawn_rect);
  return result;
}
