// Render-state assembly of a hardware draw: the shader keys, write masks, depth state, dither,
// fog and constants of the draw description, in the order the draw needs them.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"

namespace {

// Logs a draw kind the renderer cannot draw yet, once per kind.
void LogUnsupportedOnce(bool& logged, const char* what)
{
  if (logged)
    return;
  logged = true;
  LogWarning("HW: %s draws are not supported yet; such draws are skipped.", what);
}

} // namespace

bool GSRendererHW::AssembleRenderState(GSHWDrawState& d)
{
  static bool logged_texture;
  const GIFRegTEST& test = m_draw_regs.TEST;
  const GIFRegFRAME& frame = m_draw_regs.FRAME;
  if (m_texture_in_use && !d.src)
  {
    LogUnsupportedOnce(logged_texture, "Textured");
    return false;
  }

  // The colour-clip target survives from draw to draw; everything else is the draw's own.
  const uint64_t colclip_frame = m_draw_desc.colclip_frame;
  const GSRect colclip_dirty = m_draw_desc.colclip_dirty_rect;
  const float line_aa1_width = m_draw_desc.cb_vs.line_aa1_width;
  m_draw_desc = GSHWDrawDesc{};
  m_draw_desc.colclip_frame = colclip_frame;
  m_draw_desc.colclip_dirty_rect = colclip_dirty;
  m_draw_desc.cb_vs.line_aa1_width = line_aa1_width;

  GSHWDrawDesc& desc = m_draw_desc;
  GSHWDrawDesc::PixelShaderKey& ps = desc.ps;
  // The scan mask skips even or odd lines in the shader.
  ps.scanmsk = active_env->SCANMSK.MSK;
  desc.render_target = d.rt ? d.rt->texture : nullptr;
  desc.depth_target = m_temporary_depth ? m_texture_cache->GetTemporaryTexture() : (d.ds ? d.ds->texture : nullptr);

  const uint32_t fmt = g_gs_format_table[frame.PSM].fmt;
  ps.dst_fmt = fmt;
  SetupDepthState(d);
  if (m_shuffle_run_open && d.rt && d.src && d.src->from_target_flag)
    SetUpShuffleRunDraw(d);
  CollapseEqualSprites(d.src);
  prim_overlap = QuickPrimitiveOverlap(false);
  if (d.rt)
  {
    ApplyShuffleOrWriteMask(d.rt, d.src);
    if (index_queue->count == 0)
      return false;
  }

  SetupEdgeAntialias();

  // The destination alpha test: dropped when it cannot matter, the whole draw when nothing passes.
  uint8_t date[4] = {static_cast<uint8_t>(d.rt && test.DATE && (frame.PSM & 0xF) != 1), 0, 0, 0};
  if (ResolveDestinationAlphaTest(date, d.rt))
    return false;
  if (test.ATE && !((test.AFAIL & 1) && prim->ABE &&
                    (static_cast<uint32_t>(frame.FBMSK) | (fmt == 2 ? 0x00F8F8F8u : 0x00FFFFFFu)) != 0xFFFFFFFF &&
                    BlendReadsSourceAlpha()))
  {
    AlphaRangeAfterTest(test.ATST, static_cast<int32_t>(test.AREF));
  }
  int32_t dst_min = 0, dst_max = 255, new_min = 0, new_max = 255;
  UpdateTargetAlphaRange(d.rt, d.ds, &date[0], &dst_min, &dst_max, &new_min, &new_max);
  ChooseDestinationAlphaMethod(date, d.rt, &dst_min, &dst_max);
  // The GS dithers 16-bit frames only; the matrix is loaded once the blend has had its say.
  if (g_gs_active_options.dithering_ps2 != 0 && fmt == 2)
    ps.dither = active_env->DTHE.DTHE;
  bool rta_allowed = false, rt_alpha_corrected = false;
  const bool src_is_rt = d.src && d.rt && d.src->texture == d.rt->texture;
  DecideTargetAlphaCorrection(d.rt, d.src, src_is_rt, new_max, &rta_allowed, &rt_alpha_corrected);

  const float scale = d.rt ? d.rt->scale : (d.ds ? d.ds->scale : 1.0f);
  if (!SetupTextureSampling(d, scale))
  {
    d.abort = true;
    return false;
  }
  ps.no_color1 = 1;
  SetupAlphaTest(date);
  ps.fixed_one_a = NeedsCoverageFallback();

  // A shuffle that writes only alpha still goes through the blend set-up.
  const bool shuffle_blends = m_shuffle_kind != 0 && !m_shuffle_extra && (m_shuffle_channels & 0x100) == 0;
  if (d.rt && (!DrawIsOpaque() || GSBlendIsConstantZero(context->ALPHA)) && ((desc.colormask & 7) || shuffle_blends))
  {
    SetupBlending(dst_min, dst_max, date, d.rt, rta_allowed, &rt_alpha_corrected);
  }
  else
  {
    desc.blend = {};
    if (d.rt && rta_allowed && !rt_alpha_corrected && (desc.colormask & 8))
    {
      const bool test_cannot_reject =
        !test.ATE || test.ATST == GSTestCode::AtstAlways || test.AFAIL == GSTestCode::AfailFbOnly ||
        (test.AFAIL == GSTestCode::AfailRgbOnly && g_gs_format_table[frame.PSM].trbpp != 32);
      const bool rewrites_all_alpha =
        DrawCoversTargetWithoutOverlap(d.rt) && !date[0] && test_cannot_reject && DepthTestIsTrivial();
      rt_alpha_corrected = rewrites_all_alpha || d.rt->last_draw >= g_gs_draw_number;
      // A target made for this draw was loaded with plain alpha when the draw's alpha could
      // pass 128 (with FBA, say), yet a 16-bit frame keeps only the top bit: the pixels the draw
      // does not write are converted, or later draws would read their alpha halved.
      if (rt_alpha_corrected && !rewrites_all_alpha)
      {
        d.rt->ApplyAlphaCorrection();
        desc.render_target = d.rt->texture;
        if (src_is_rt)
          desc.source_texture = d.rt->texture;
      }
    }
  }

  if (desc.colormask == 0 && (!d.ds || m_draw_regs.ZBUF.ZMSK))
    return false;
  // Alpha the shader reads from a target that holds it doubled is halved back first.
  const GSTextureCache::Target* origin = d.src ? d.src->from_target : nullptr;
  ps.rta_source_correction = (ps.tex_is_fb && d.rt && d.rt->alpha_corrected) ||
                             (origin && d.src->shared_texture && origin->alpha_corrected);
  if (d.rt)
  {
    d.rt->alpha_min = new_min;
    d.rt->alpha_max = new_max;
  }
  if (!d.rt || desc.colormask == 0)
  {
    ps.fbmask = 0;
    ps.blend_a = ps.blend_b = ps.blend_c = ps.blend_d = 0;
    desc.blend = {};
    ps.no_color = 1;
    ps.no_color1 = 1;
    ps.tex_is_fb = 0;
    desc.colormask = 0;
  }
  ApplyDestinationAlphaMethod(date, rt_alpha_corrected, &m_date_scratch_depth);

  const GSTextureCache::Target* target = d.rt ? d.rt : d.ds;
  const GSTexture* texture = target->texture;
  const int32_t target_size[2] = {texture->GetWidth(), texture->GetHeight()};
  const int32_t native_size[2] = {static_cast<int32_t>(static_cast<float>(target_size[0]) / scale),
                                  static_cast<int32_t>(static_cast<float>(target_size[1]) / scale)};
  float unit_x, unit_y;
  SetupVertexTransform(target, scale, target_size, native_size, &unit_x, &unit_y);

  ps.iip = !ColorIsUniform();
  ps.fba = context->FBA.FBA;
  SetupDither();
  if (prim->FGE)
  {
    ps.fog = 1;
    desc.cb_ps.FogColor_AREF[0] = static_cast<float>(active_env->FOGCOL.FCR);
    desc.cb_ps.FogColor_AREF[1] = static_cast<float>(active_env->FOGCOL.FCG);
    desc.cb_ps.FogColor_AREF[2] = static_cast<float>(active_env->FOGCOL.FCB);
  }

  if (d.rt)
  {
    d.rt->alpha_corrected = rt_alpha_corrected;
    ps.rta_correction = rt_alpha_corrected;
  }
  ChooseRasterizerOrderedViews(d.rt, d.ds);
  MatchTargetTexturesToROV(d.rt, d.ds);
  FinalizeBarriers(d.rt);
  EmulateAlphaTestSecondPass();
  if (desc.alpha_test_mode == 7)
    return false;

  SetupDrawRectangles(d, scale, date[0] && !date[1]);
  SpreadFlatShadedColor();
  AssembleDrawInput(scale, unit_x, unit_y, m_shuffle_run_width != 0, desc.colormask == 0);
  return true;
}

void GSRendererHW::SetupDrawRectangles(const GSHWDrawState& d, float scale, bool scissor_to_draw)
{
  GSHWDrawDesc& desc = m_draw_desc;
  const GSTexture* texture = (d.rt ? d.rt : d.ds)->texture;
  const int32_t w = texture->GetWidth(), h = texture->GetHeight();
  auto scaled = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
    return GSRect{std::clamp(static_cast<int32_t>(static_cast<float>(l) * scale), 0, w),
                  std::clamp(static_cast<int32_t>(static_cast<float>(t) * scale), 0, h),
                  std::clamp(static_cast<int32_t>(static_cast<float>(r) * scale), 0, w),
                  std::clamp(static_cast<int32_t>(static_cast<float>(b) * scale), 0, h)};
  };
  const GSRect sc = m_shuffle_run_open ? GSRect{0, 0, 1024, 1024} : context->scissor;
  const GSRect scissor = scaled(sc.left, sc.top, sc.right, sc.bottom);
  if (m_shuffle_run_open)
  {
    desc.drawarea = scissor;
  }
  else
  {
    const int32_t e = IsCoverageAlphaSupported() ? 2 : 1;
    const GSVertexRangeTracker& vt = vertex_trace;
    const GSRect area = scaled(static_cast<int32_t>(vt.min.p[0]) - e, static_cast<int32_t>(vt.min.p[1]) - e,
                               static_cast<int32_t>(vt.max.p[0]) + e, static_cast<int32_t>(vt.max.p[1]) + e);
    desc.drawarea = {std::max(area.left, scissor.left), std::max(area.top, scissor.top),
                     std::min(area.right, scissor.right), std::min(area.bottom, scissor.bottom)};
  }

  // The texels the draw samples, in the bound texture.
  desc.samplearea = {};
  if (m_shuffle_run_open)
  {
    desc.samplearea = scissor;
  }
  else if (d.src && desc.source_texture)
  {
    const int32_t e = IsCoverageAlphaSupported() ? 2 : 1;
    const GIFRegTEX0& tex0 = m_draw_regs.TEX0;
    const GSRect region = d.src->region.ToRect(1 << tex0.TW, 1 << tex0.TH);
    const GSRect& c = m_texture_coverage.rect;
    // The texture set-up left 1 / (the bound texture's scale) here.
    const float s = 1.0f / desc.cb_ps.ScaleFactor[1];
    const int32_t tw = desc.source_texture->GetWidth(), th = desc.source_texture->GetHeight();
    const auto at = [&](int32_t v, int32_t limit) {
      return std::clamp(static_cast<int32_t>(static_cast<float>(v) * s), 0, limit);
    };
    desc.samplearea = {at(c.left + region.left - e, tw), at(c.top + region.top - e, th),
                       at(c.right + region.left + e, tw), at(c.bottom + region.top + e, th)};
  }
  // The destination alpha test emulated without its second flag keeps to the draw's area.
  desc.scissor_rect = scissor_to_draw ? desc.drawarea : scissor;
}
