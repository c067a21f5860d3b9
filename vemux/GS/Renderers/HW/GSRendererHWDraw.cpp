// The hardware renderer's draw: the phases every GS draw runs through, in their order, with the
// early exits that let draws which change nothing leave on register arithmetic alone.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>
#include <cmath>

using namespace GSBlendSel;

namespace {

constexpr uint32_t kAtstLess = 2, kAtstLequal = 3, kAtstEqual = 4, kAtstGequal = 5, kAtstGreater = 6;

// Whether the fixed coverage alpha 128 passes the alpha test.
bool CoverageAlphaPasses(uint32_t atst, uint32_t aref)
{
  switch (atst)
  {
    case kAtstLess: return aref > 128;
    case kAtstLequal: return aref >= 128;
    case kAtstEqual: return aref == 128;
    case kAtstGequal: return aref <= 128;
    case kAtstGreater: return aref < 128;
    default: return aref != 128;
  }
}

int32_t RoundPixel(float v)
{
  return static_cast<int32_t>(std::nearbyint(v + 0.4f));
}

} // namespace

void GSRendererHW::Draw()
{
  m_draw_regs = {context->TEX0, active_env->TEXA, context->CLAMP, context->TEST, context->FRAME, context->ZBUF};
  if (ShouldSkipDraw())
    return;
  const bool textured_sprite = prim->TME && vertex_trace.prim_class == 3;

  // A black point at the origin drawn while PRIM already moved on is a stray kick, not a draw.
  const GSVertexRangeTracker& vt = vertex_trace;
  if (static_cast<int32_t>(vt.min.p[0]) == 0 && static_cast<int32_t>(vt.min.p[1]) == 0 &&
      static_cast<int32_t>(vt.max.p[0]) == 0 && static_cast<int32_t>(vt.max.p[1]) == 0 &&
      (vt.eq & GSVertexRangeEq::kColour) == GSVertexRangeEq::kColour &&
      (vt.max.c[0] | vt.max.c[1] | vt.max.c[2] | vt.max.c[3]) == 0 && prim->PRIM == GSPrimType::Point &&
      env.PRIM.PRIM != GSPrimType::Point)
  {
    return;
  }

  if (ContinueChannelShuffleRun())
    return;
  ClassifyChannelShuffle();
  if (g_gs_active_options.RewriteLargeST)
  {
    static constexpr float kLimits[4] = {16.0f, 16.0f, 16.0f, 16.0f};
    RewriteLargeSt(kLimits, false);
  }

  // A 24-bit frame has no alpha for the destination alpha test to read.
  if ((m_draw_regs.FRAME.PSM & 0xF) == 1 && context->TEST.DATE)
    return;

  GSHWDrawState d;
  d.textured_sprite_at_start = textured_sprite;
  if (!FoldMasksAndAlphaTest(d))
    return;
  ResolveColorClip(d);
  if (!ComputeDrawRect())
    return;
  DecideTextureInUse(d);

  if (PreferCpuSpriteDraw(d.skip_color_target, d.skip_depth_target,
                          m_texture_in_use && prim->TME && vertex_trace.prim_class == 3) &&
      DrawOnCpu())
  {
    return;
  }

  const VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  d.clear_kind = ClassifyConstantFill();
  if (d.clear_kind != 0 && !options.UserHacks_Disable_Safe_Features)
    MergeClears(d);

  ClassifyGapFreeCoverage();
  DecidePreservation(d);

  d.preload = options.preload_frame_with_gs_data;
  if (options.UserHacks_CPUCLUTRender != 0 || options.UserHacks_GPUTargetCLUTMode != 0)
  {
    const int32_t answer = ClassifyPaletteDraw();
    mem.clut.DowngradeDrawDirty();
    if (answer == 1 && options.UserHacks_CPUCLUTRender != 0)
    {
      if (DrawOnCpu())
        return;
    }
    else if (answer != 0)
    {
      d.preload |= d.frame_needed;
      d.palette_draw = true;
    }
  }

  if (!m_shuffle_run_open && m_draw_regs.FRAME.FBP * 32 == m_draw_regs.TEX0.TBP0 && IsT8SpriteShuffle())
  {
    m_shuffle_run_open = true;
    m_shuffle_run_fbmsk = static_cast<uint32_t>(context->FRAME.FBMSK);
  }
  else if (m_strip_clear_pages != 0)
  {
    if (ExtendStripClear())
      return;
    FinishStripClear();
  }
  m_temporary_depth = false;
  MergePageShuffle();

  bool abort;
  if (d.clear_kind != 0 && !options.UserHacks_Disable_Safe_Features && RunClearPath(d, &abort))
    SyncContextAddressing(abort);
  else
    SyncContextAddressing(!RunNormalPath(d));
}

void GSRendererHW::NotePaletteDrawTarget()
{
  // The render target the frame lookup finds first at the frame's base: the most recent one.
  const uint32_t fbp = static_cast<uint32_t>(m_draw_regs.FRAME.FBP) * 32;
  m_palette_source.draw_texture = nullptr;
  m_palette_source.from_current_target = false;
  for (const GSTextureCache::Target* t : m_texture_cache->targets[GSTextureCache::Target::RenderTarget])
  {
    if (t->TEX0.TBP0 == fbp)
    {
      m_palette_source.draw_texture = t->texture;
      break;
    }
  }
}

bool GSRendererHW::FoldMasksAndAlphaTest(GSHWDrawState& d)
{
  GIFRegTEST& test = m_draw_regs.TEST;
  d.frame_mask = static_cast<uint32_t>(m_draw_regs.FRAME.FBMSK);
  d.depth_mask = 0xFFFFFFFF;
  if (!m_draw_regs.ZBUF.ZMSK && test.ZTE)
  {
    const bool never_passes =
      test.ATE && test.ATST == GSTestCode::AtstNever && test.AFAIL != GSTestCode::AfailZbOnly;
    d.depth_mask = never_passes ? 0xFFFFFFFF : 0;
  }

  if (prim->TME && g_gs_format_table[m_draw_regs.TEX0.PSM].pal != 0)
  {
    NotePaletteDrawTarget();
    mem.clut.ExpandToRgba32(m_draw_regs.TEX0, m_draw_regs.TEXA);
    if (mem.clut.palette32)
      UpdateAlphaRange(0, 255);
  }

  if (test.ATE)
  {
    if (SimplifyAlphaTest(d.frame_mask, d.depth_mask))
      test.ATE = 0;
  }
  // Edge antialiasing the device cannot do leaves the fixed coverage alpha 128 to be tested.
  if (test.ATE && NeedsCoverageFallback() && test.ATST >= 2)
  {
    if (CoverageAlphaPasses(static_cast<uint32_t>(test.ATST), static_cast<uint32_t>(test.AREF)))
    {
      test.ATE = 0;
      test.ATST = 0;
    }
    else
    {
      test.ATST = GSTestCode::AtstNever;
    }
  }

  m_draw_regs.FRAME.FBMSK = d.frame_mask;
  m_draw_regs.ZBUF.ZMSK = d.depth_mask != 0;

  d.skip_color_target = !test.DATE && !DrawChangesFrame();
  d.ztest_trivial = DepthTestIsTrivial();
  d.skip_depth_target = d.depth_mask != 0 && (d.ztest_trivial || d.skip_color_target);
  if (d.ztest_trivial || d.skip_depth_target)
    test.ZTST = GSTestCode::ZtstAlways;
  return !(d.skip_depth_target && d.skip_color_target);
}

void GSRendererHW::ResolveColorClip(const GSHWDrawState& d)
{
  GSDevice& device = *g_active_gs_device;
  GSTexture* colclip = device.GetColorClipTexture();
  if (!colclip || d.skip_color_target)
    return;
  const GIFRegFRAME cf{.U64 = m_draw_desc.colclip_frame};
  if (cf.FBP == m_draw_regs.FRAME.FBP && !(prim->TME && cf.FBP * 32 == m_draw_regs.TEX0.TBP0))
    return;

  GIFRegTEX0 lookup{};
  lookup.TBP0 = cf.FBP * 32;
  lookup.TBW = cf.FBW;
  lookup.PSM = cf.PSM;
  const float scale = GetSourceScale();
  const GSSize size = {static_cast<int32_t>(colclip->GetWidth() / scale),
                       static_cast<int32_t>(colclip->GetHeight() / scale)};
  const GSRect& dirty = m_draw_desc.colclip_dirty_rect;
  GSTextureCache::Target* t =
    m_texture_cache->FindTarget(lookup, size, scale, GSTextureCache::Target::RenderTarget, false, 0, false, true, true,
                                dirty, false, false, false, nullptr, nullptr, -1);
  if (!t)
  {
    LogVerboseWarning("HW: Error resolving colclip texture for pre-draw resolve");
    return;
  }
  const GSRectF src = GSRects::Normalized(dirty, static_cast<float>(colclip->GetWidth()),
                                          static_cast<float>(colclip->GetHeight()));
  device.StretchRectConvert(colclip, src, t->texture, GSRects::Scaled(dirty, 1.0f),
                            GSConvertKey(ShaderConvert::COLCLIP_RESOLVE, 0xF), false);
  device.ReturnToPool(colclip);
  device.SetColorClipTexture(nullptr);
}

bool GSRendererHW::ComputeDrawRect()
{
  const GSVertexRangeTracker& vt = vertex_trace;
  GSRect r = {RoundPixel(vt.min.p[0]), RoundPixel(vt.min.p[1]), RoundPixel(vt.max.p[0]), RoundPixel(vt.max.p[1])};
  // A rectangle that rounds to nothing still covers one pixel.
  if (r.right == r.left)
    r.right++;
  if (r.bottom == r.top)
    r.bottom++;
  // The rectangle also bounds what goes back to local memory, so it holds every pixel the GS
  // writes: points and lines write the pixel nearest each end (the far one included, and the
  // neighbour across a line), triangles and sprites every pixel centre before their far edges.
  const bool ends = vt.prim_class < 2;
  const auto first = [&](float v) {
    return static_cast<int32_t>(ends ? std::floor(v + 0.5f) : std::ceil(v));
  };
  const auto past_last = [&](float v) {
    return static_cast<int32_t>(ends ? std::floor(v + 0.5f) + 1.0f : std::ceil(v));
  };
  r = {std::min(r.left, first(vt.min.p[0])), std::min(r.top, first(vt.min.p[1])),
       std::max(r.right, past_last(vt.max.p[0])), std::max(r.bottom, past_last(vt.max.p[1]))};
  renderer_rect_unclipped = r;
  const GSRect& sc = context->scissor;
  renderer_rect = {std::clamp(r.left, sc.left, sc.right), std::clamp(r.top, sc.top, sc.bottom),
                   std::clamp(r.right, sc.left, sc.right), std::clamp(r.bottom, sc.top, sc.bottom)};
  return !GSRects::IsEmpty(renderer_rect);
}

void GSRendererHW::DecideTextureInUse(const GSHWDrawState& d)
{
  if (!prim->TME)
  {
    m_texture_in_use = false;
    return;
  }
  const uint32_t alpha_only = g_gs_format_table[m_draw_regs.FRAME.PSM].fmt == 2 ? 0xFF070707 : 0xFF000000;
  bool base = true;
  // A blend that writes zero whatever the source reads the texture only for its alpha channel.
  if (prim->ABE && (alpha_only | d.frame_mask) != 0xFFFFFFFF && GSBlendIsConstantZero(context->ALPHA))
    base = m_draw_regs.TEX0.TCC;
  const GIFRegTEST test = m_draw_regs.TEST;
  m_texture_in_use = base && (!d.skip_color_target ||
                              (test.ATE && test.ATST != GSTestCode::AtstNever && test.ATST != GSTestCode::AtstAlways));
}

void GSRendererHW::DecidePreservation(GSHWDrawState& d)
{
  const GIFRegTEST test = m_draw_regs.TEST;
  const GIFRegFRAME frame = m_draw_regs.FRAME;
  d.keep_old = !(coverage_kind == kGSCoverageFull && (active_env->SCANMSK.MSK & 2) == 0 &&
                 (!test.ATE || test.AFAIL == GSTestCode::AfailFbOnly) && d.ztest_trivial && !test.DATE);

  d.preserve_depth = true;
  if (!d.keep_old)
  {
    if (d.skip_depth_target)
      d.preserve_depth = false;
    else if (!(test.ZTE && test.ZTST == GSTestCode::ZtstNever) &&
             !(test.ATE && test.ATST == GSTestCode::AtstNever && test.AFAIL != GSTestCode::AfailZbOnly))
      d.preserve_depth = m_draw_regs.ZBUF.ZMSK || !(test.ZTE && !test.ATE);
  }

  const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32;
  const uint32_t tbp = static_cast<uint32_t>(m_draw_regs.TEX0.TBP0);
  d.tex_in_frame = m_texture_in_use && fbp <= tbp &&
                   tbp < GSLocalMemory::LastBlockOfRectUnwrapped(fbp, static_cast<uint32_t>(frame.FBW),
                                                                 static_cast<uint32_t>(frame.PSM), renderer_rect);
  d.preserve_rgb = d.preserve_alpha = false;
  if (!d.skip_color_target)
  {
    const GIFRegALPHA alpha = context->ALPHA;
    const uint32_t masked = static_cast<uint32_t>(frame.FBMSK) & g_gs_format_table[frame.PSM].channel_mask;
    const bool reads_cd = alpha.A == Cd || alpha.B == Cd || alpha.D == Cd;
    d.preserve_rgb = (prim->ABE && !DrawIsOpaque() && reads_cd && !GSBlendIsConstantZero(alpha)) || d.keep_old ||
                     d.tex_in_frame || (masked & 0xFFFFFF) != 0;
    d.preserve_alpha = (prim->ABE && alpha.C == Ad) || masked >= 0x1000000 || d.keep_old ||
                       (test.ATE && test.ATST == GSTestCode::AtstNever &&
                        test.AFAIL == GSTestCode::AfailRgbOnly && frame.PSM == 0) ||
                       (d.tex_in_frame && g_gs_format_table[m_draw_regs.TEX0.PSM].trbpp != 24);
  }
  d.frame_needed = d.preserve_rgb || d.preserve_alpha;
}

bool GSRendererHW::RunNormalPath(GSHWDrawState& d)
{
  const bool had_tex_in_frame = d.tex_in_frame;
  if (!SelectSource(d))
    return false;
  ChooseScale(d);
  if (had_tex_in_frame && !m_texture_in_use && !d.skip_color_target)
  {
    d.preserve_rgb = !OverwritesAllColourBits() || d.keep_old;
    d.preserve_alpha = !OverwritesAllAlphaBits() || d.keep_old;
    d.frame_needed = d.preserve_rgb || d.preserve_alpha;
  }

  d.rect_before_move = renderer_rect;
  if (!d.skip_depth_target && !LookupDepthTarget(d))
    return false;
  if (!d.skip_color_target && !LookupFrameTarget(d))
    return false;

  PrepareTemporaryDepth(d);
  ReconcileAfterLookup(d);
  if (!LookupDepthAfterFrame(d))
    return false;
  if (!RefineSource(d))
    return false;
  DumpBeforeDraw(d);
  // A per-game fix may do the draw's work itself; the draw then ends undrawn.
  if (m_before_draw_fn &&
      !m_before_draw_fn(*this, d.rt ? d.rt->texture : nullptr, d.ds ? d.ds->texture : nullptr, d.src))
  {
    return false;
  }
  if (d.src)
  {
    const int32_t rect[4] = {renderer_rect.left, renderer_rect.top, renderer_rect.right, renderer_rect.bottom};
    if (!DrawSpriteIntoTallSource(d.rt, d.src, rect))
      return false;
  }

  if (d.rt)
    d.rt->is_32bit_format = m_shuffle_kind != 0 || g_gs_format_table[m_draw_regs.FRAME.PSM].bpp != 16;
  if (d.ds)
    d.ds->is_32bit_format = g_gs_format_table[m_draw_regs.ZBUF.PSM].bpp != 16;
  if (m_shuffle_kind == 0)
    ReconcileWidthAndFormat(d);
  MarkChannels(d);
  SettleSizesAndAreas(d);
  ReadOtherPixelSizeFromMemory(d);
  if (d.clear_kind != 0 && !g_gs_active_options.UserHacks_Disable_Safe_Features &&
      QueueFullTargetClears(d.rt, d.ds, d.frame_needed, d.preserve_depth))
  {
    d.no_device_draw = true;
  }
  RefreshTargetsFromMemory(d);
  FilterAndRoundSprites(d);

  if (d.no_device_draw)
  {
    // The targets were cleared on the device: what they hold now is still bookkept.
    RecordDrawnAreas(d);
    return true;
  }
  GSTexture* depth = m_temporary_depth ? m_texture_cache->GetTemporaryTexture() : (d.ds ? d.ds->texture : nullptr);
  if (m_device_draw_hook)
    m_device_draw_hook({d.rt, d.ds, depth, renderer_rect});
  if (AssembleRenderState(d))
    SubmitDraw(d.rt);
  // A channel-shuffle run's kept draw holds its copy until the run issues it.
  if (!m_shuffle_run_target)
    ReleaseHazardCopy();
  // The stencil of the destination alpha test lives for one draw.
  if (m_date_scratch_depth)
  {
    g_active_gs_device->ReturnToPool(m_date_scratch_depth);
    m_date_scratch_depth = nullptr;
  }
  if (d.abort)
    return false;
  RecordDrawnAreas(d);
  return true;
}
