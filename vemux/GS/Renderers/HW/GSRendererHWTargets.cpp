// The draw's scale and its depth and frame targets: found in the texture cache or made, grown
// upwards when the buffer starts above a target, or the draw moved into a target that holds its
// buffer further in.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <cmath>
#include <cstdlib>

using namespace GSBlendSel;
using Target = GSTextureCache::Target;
using Source = GSTextureCache::Source;

namespace {

GIFRegTEX0 Layout(uint32_t bp, uint32_t bw, uint32_t psm)
{
  GIFRegTEX0 t{};
  t.TBP0 = bp;
  t.TBW = bw;
  t.PSM = psm;
  return t;
}

// Division rounding towards minus infinity.
int32_t FloorDiv(int32_t a, int32_t b)
{
  const int32_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

void GSRendererHW::ChooseScale(GSHWDrawState& d)
{
  const VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  Source* src = d.src;
  Target* origin = src ? src->from_target : nullptr;
  d.target_size = DrawTargetSize(src, true, d.possible_shuffle);
  d.scale = GetSourceScale();
  d.native_answer = DetectScaledCopyDraw(src, coverage_kind != kGSCoverageGaps);
  m_native_scale_draw = false;
  m_dof_blur_kind = 0;
  d.native_copy = false;

  const uint32_t n = options.UserHacks_native_scaling;
  const GIFRegFRAME frame = m_draw_regs.FRAME;
  if (n != 0 && (d.scale <= 1.0f || d.native_answer < 1))
  {
    if (src && d.native_answer == -1 && (!origin || origin->downscaled))
    {
      // A 1:1 copy of a native-scale texture is drawn at the texture's scale.
      const GSVertexRangeTracker& vt = vertex_trace;
      const bool wide = static_cast<int32_t>(frame.FBW) * 64 > display.OutputResolution().width / 2;
      bool moved = false;
      for (int i = 0; i < 2; i++)
      {
        moved |= static_cast<int32_t>(vt.min.p[i]) != static_cast<int32_t>(vt.min.t[i]) ||
                 static_cast<int32_t>(vt.max.p[i]) != static_cast<int32_t>(vt.max.t[i]);
      }
      if (!((wide || moved) && !d.possible_shuffle))
      {
        d.native_copy = true;
        d.native_answer = 1;
        d.scale = origin ? origin->scale : 1.0f;
      }
    }
  }
  else if (n != 0 && d.native_answer == 1)
  {
    m_native_scale_draw = origin && origin->scale > 1.0f;
    const GIFRegALPHA alpha = context->ALPHA;
    if (m_draw_regs.TEST.ATE || !prim->ABE || n < 3 || (alpha.C == Fix && alpha.FIX == 0xFF))
      d.scale = 1.0f;
    else if (origin && origin->OverlapsRect(frame.FBP * 32, frame.FBW, frame.PSM, renderer_rect))
      d.scale = 1.0f;
  }
  else if (n != 0)
  {
    d.native_answer = 2;
    m_native_scale_draw = (n == 2 || n == 4) && origin && origin->scale > 1.0f;
  }

  if (origin && IsT8SpriteShuffle())
    d.scale = origin->scale;
  DetectDepthOfFieldBlur(d);
  if (d.skip_depth_target && origin && !m_shuffle_run_open && src->scale == 1.0f &&
      (options.UserHacks_NativePaletteDraw || (src->shared_texture && d.native_answer < 2 && origin->downscaled)) &&
      (src->TEX0.PSM == GSPsm::P_8 || src->TEX0.TBP0 == frame.FBP * 32))
  {
    d.scale = 1.0f;
  }
  m_page_offset_draw = false;
  m_page_distance = 0;
}

Target* GSRendererHW::FindDepthTarget(GSHWDrawState& d, const GSRect& rect, bool native)
{
  const GIFRegZBUF zbuf = m_draw_regs.ZBUF;
  const GIFRegFRAME frame = m_draw_regs.FRAME;
  d.depth_lookup = Layout(static_cast<uint32_t>(zbuf.ZBP) * 32, static_cast<uint32_t>(frame.FBW),
                          static_cast<uint32_t>(zbuf.PSM));
  return m_texture_cache->FindTarget(d.depth_lookup, d.target_size, d.scale, Target::DepthStencil,
                                     GSDepthIsWritten(m_draw_regs.TEST, zbuf), 0, d.preload, d.preserve_depth,
                                     d.preserve_depth, rect, IsT8SpriteShuffle(),
                                     zbuf.ZBP != frame.FBP && d.clear_kind != 0, native, d.src, nullptr, -1);
}

bool GSRendererHW::LookupDepthTarget(GSHWDrawState& d)
{
  const GIFRegZBUF zbuf = m_draw_regs.ZBUF;
  const GIFRegFRAME frame = m_draw_regs.FRAME;
  const uint32_t zbp = static_cast<uint32_t>(zbuf.ZBP) * 32;
  d.ds = FindDepthTarget(d, renderer_rect, !d.skip_color_target);
  if (!d.ds)
  {
    // A depth buffer sharing the frame's base is made after the frame target.
    return zbuf.ZBP == frame.FBP || MakeDepthTarget(d, renderer_rect);
  }
  TestKnownDepthRange(d);
  if (!d.ds)
    return true;
  if (d.skip_color_target && zbp != d.ds->TEX0.TBP0 && !PlaceDrawInTarget(d, d.ds, zbp, zbuf.PSM))
    return false;
  SizeFoundTarget(d, d.ds, zbp, static_cast<uint32_t>(zbuf.PSM), true);
  return true;
}

bool GSRendererHW::MakeDepthTarget(GSHWDrawState& d, const GSRect& rect)
{
  GIFRegTEX0 desc = d.depth_lookup;
  if (m_shuffle_run_open && d.src)
    desc.TBW = d.src->from_target_TEX0.TBW;
  d.ds = m_texture_cache->MakeTarget(desc, d.target_size, GetValidSize(d.src, d.possible_shuffle), d.scale,
                                     Target::DepthStencil, true, 0, false, d.preload, d.preserve_depth, rect, d.src);
  return d.ds != nullptr;
}

void GSRendererHW::TestKnownDepthRange(GSHWDrawState& d)
{
  GIFRegTEST& test = m_draw_regs.TEST;
  const uint32_t t = d.ds->depth_max_top;
  const bool reads = test.ZTST == GSTestCode::ZtstGequal || test.ZTST == GSTestCode::ZtstGreater;
  const bool one_z = (vertex_trace.eq & GSVertexRangeEq::kZ) != 0 && test.ZTST == GSTestCode::ZtstGequal;
  if (g_gs_format_table[m_draw_regs.ZBUF.PSM].trbpp != 32 || t == 0 || !((d.depth_mask != 0 && reads) || one_z))
    return;
  // Every stored depth is at most zmax: a test against a larger Z passes everywhere.
  const float zmax = static_cast<float>(uint64_t{t} * 0x1000000 + 0xFFFFFF);
  const float zmin = vertex_trace.min.p[2];
  if ((test.ZTST == GSTestCode::ZtstGreater && zmax < zmin) || (test.ZTST == GSTestCode::ZtstGequal && zmax <= zmin))
  {
    test.ZTST = GSTestCode::ZtstAlways;
    if (d.depth_mask != 0)
    {
      d.ds = nullptr;
      d.skip_depth_target = true;
    }
  }
}

bool GSRendererHW::LookupFrameTarget(GSHWDrawState& d)
{
  const VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  const GIFRegFRAME frame = m_draw_regs.FRAME;
  const GSFormatInfo& ff = g_gs_format_table[frame.PSM];
  Source* src = d.src;
  Target* origin = src ? src->from_target : nullptr;
  const bool tex16 = g_gs_format_table[m_draw_regs.TEX0.PSM].bpp == 16;

  if (prim->TME && vertex_trace.prim_class == GSPrimClass::Sprite && m_texture_in_use &&
      coverage_kind != kGSCoverageFull)
  {
    // A 32-bit texture walked in 8 x 8 blocks into the 16-bit view (kind 7) writes the target's
    // 32-bit pixels as much as a 16-bit texture does.
    if (src && src->from_target_flag && origin && origin->is_32bit_format &&
        (tex16 || d.tex_in_frame || m_shuffle_kind == 7) && ff.bpp == 16)
      d.possible_shuffle = true;
    else
      d.possible_shuffle |= IsT8SpriteShuffle();
  }

  const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32;
  uint32_t base = fbp;
  if (d.possible_shuffle && m_shuffle_run_end_block + 1 == fbp)
    base = m_shuffle_run_frame_block;
  uint32_t width = static_cast<uint32_t>(frame.FBW);
  if (d.possible_shuffle && src && origin)
  {
    const uint32_t origin_width = static_cast<uint32_t>(src->from_target_TEX0.TBW);
    const GSRect& v = origin->valid_rect;
    if ((src->from_target_flag && renderer_rect.bottom <= v.bottom && v.right < renderer_rect.right &&
         origin_width < width) ||
        (width < 3 && IsT8SpriteShuffle()))
    {
      width = origin_width;
    }
  }
  d.frame_lookup = Layout(base, width, static_cast<uint32_t>(frame.PSM));

  d.frame_lookup_rect = renderer_rect;
  if (!d.possible_shuffle && m_page_shuffle_pages == 0)
  {
    d.frame_lookup_rect =
      GSRects::ClampInto(renderer_rect, GSRect{0, 0, d.target_size.width, d.target_size.height});
  }
  else if (d.possible_shuffle && tex16 && ff.bpp == 16)
  {
    const GSDrawContext& next = flush_reason == GSFlushReason::CONTEXTCHANGE ? env.CTXT[env.PRIM.CTXT] : *context;
    if (next.FRAME.FBP * 32 == base && next.FRAME.PSM != frame.PSM)
      d.frame_lookup.PSM = next.FRAME.PSM;
    else if (next.TEX0.TBP0 == base && next.TEX0.PSM != frame.PSM && g_gs_format_table[next.TEX0.PSM].trbpp > 15)
      d.frame_lookup.PSM = next.TEX0.PSM;
    if (origin && g_gs_format_table[d.frame_lookup.PSM].bpp == 32)
    {
      const GSRect& r = renderer_rect;
      if (std::abs((r.right - r.left) / 2 - origin->unscaled_size.width) < 9)
        d.frame_lookup_rect = {r.left / 2, r.top, r.right / 2, r.bottom};
      else
        d.frame_lookup_rect = {r.left, r.top / 2, r.right, r.bottom / 2};
    }
  }

  d.tall_draw = d.target_size.width <= d.target_size.height && renderer_rect.bottom >= 1023 &&
                coverage_kind == kGSCoverageFull;
  const uint32_t n = options.UserHacks_native_scaling;
  const bool native = n != 0 && d.clear_kind != 1 &&
                      ((!d.native_copy && (d.native_answer == -1 || d.native_answer == 1)) ||
                       (src && d.native_answer == 0 && origin && origin->downscaled) || d.clear_kind == 2);
  const int32_t offset = d.ds && !d.skip_depth_target
                           ? static_cast<int32_t>(m_draw_regs.ZBUF.ZBP * 32) - static_cast<int32_t>(d.ds->TEX0.TBP0)
                           : -1;
  const float scale =
    src && src->scale != 1.0f && (n == 1 || n == 3) && !d.possible_shuffle ? GetSourceScale() : d.scale;

  // A 16-bit copy between 32-bit data is drawn over the 32-bit target as a shuffle (kind 10): the
  // lookup must leave that target in its 32-bit layout, not turn it into a 16-bit one.
  bool shuffle_hint = d.possible_shuffle;
  if (!shuffle_hint)
  {
    const Target* t = TargetOverDrawnFrame();
    shuffle_hint = t && t->TEX0.TBP0 == fbp && IsCopyBetween32BitData(t->is_32bit_format, src);
  }
  d.rt = m_texture_cache->FindTarget(d.frame_lookup, d.target_size, scale, Target::RenderTarget, true, d.frame_mask,
                                     d.preload, d.preserve_rgb, d.preserve_alpha, d.frame_lookup_rect, shuffle_hint, d.clear_kind != 0 && base != m_draw_regs.ZBUF.ZBP * 32,
                                     native, src, d.ds, offset);
  if (!d.rt)
  {
    // A page of a page-by-page shuffle counts in the pages of the target that holds it, and the
    // run's draw goes into that target.
    d.rt = PageShuffleEnclosingTarget(fbp);
    if (d.rt && GatherPageIntoRun(d.rt->TEX0, d.rt->valid_rect))
      return false;
  }
  if (!d.rt)
    return MakeFrameTarget(d);
  if (fbp != d.rt->TEX0.TBP0)
  {
    if (!PlaceDrawInTarget(d, d.rt, fbp, static_cast<uint32_t>(frame.PSM)))
      return false;
    SizeFoundTarget(d, d.rt, fbp, static_cast<uint32_t>(frame.PSM), false);
  }
  return true;
}

bool GSRendererHW::MakeFrameTarget(GSHWDrawState& d)
{
  const GIFRegFRAME frame = m_draw_regs.FRAME;
  Source* src = d.src;
  Target* origin = src ? src->from_target : nullptr;
  if (d.clear_kind != 0 && d.tall_draw)
  {
    // A full-height clear of a buffer no target holds is written to local memory.
    const GIFRegZBUF zbuf = m_draw_regs.ZBUF;
    const uint32_t fbw = static_cast<uint32_t>(frame.FBW);
    const bool zero_depth = vertex_queue->buffer[index_queue->buffer[1]].Z == 0;
    ClearInLocalMemory(d.skip_color_target, d.frame_needed, ClearDrawColor() == 0 && !d.frame_needed,
                       GSLocalMemory::LastBlockOfRectUnwrapped(static_cast<uint32_t>(frame.FBP) * 32, fbw,
                                                               static_cast<uint32_t>(frame.PSM), renderer_rect),
                       d.skip_depth_target, d.preserve_depth, !d.preserve_depth && zero_depth,
                       GSLocalMemory::LastBlockOfRectUnwrapped(static_cast<uint32_t>(zbuf.ZBP) * 32, fbw,
                                                               static_cast<uint32_t>(zbuf.PSM), renderer_rect));
    return false;
  }
  if (origin && NextDrawContinuesShuffle() && origin->TEX0.TBP0 <= m_draw_regs.TEX0.TBP0 &&
      frame.FBW < (origin->TEX0.TBW + 1) / 2)
  {
    d.frame_lookup.TBW = origin->TEX0.TBW;
  }
  if (d.possible_shuffle && GatherPageIntoRun(d.frame_lookup, d.frame_lookup_rect))
    return false;

  d.frame_needed |= d.possible_shuffle;
  float scale = d.scale;
  if (d.clear_kind != 1 && d.native_answer < 0 && g_gs_active_options.UserHacks_native_scaling != 0)
    scale = origin ? origin->scale : (d.ds ? d.ds->scale : 1.0f);
  d.rt = m_texture_cache->MakeTarget(d.frame_lookup, d.target_size, GetValidSize(src, d.possible_shuffle), scale,
                                     Target::RenderTarget, true, d.frame_mask, false, d.preload, d.frame_needed,
                                     d.frame_lookup_rect, src);
  if (!d.rt)
    return false;
  AdoptSourceIntoNewTarget(d);
  if (NextDrawContinuesShuffle() && frame.FBW == 1)
  {
    const GSFormatInfo& ff = g_gs_format_table[frame.PSM];
    d.rt->ExtendValidRect({0, 0, static_cast<int32_t>(ff.page_size.x), static_cast<int32_t>(ff.page_size.y)}, true);
  }
  return true;
}

bool GSRendererHW::LookupDepthAfterFrame(GSHWDrawState& d)
{
  if (d.ds || d.skip_depth_target)
    return true;
  d.ds = FindDepthTarget(d, d.rect_before_move, false);
  if (!d.ds)
    return MakeDepthTarget(d, d.rect_before_move);
  TestKnownDepthRange(d);
  return true;
}

bool GSRendererHW::PlaceDrawInTarget(GSHWDrawState& d, Target* t, uint32_t base, uint32_t psm)
{
  const GSFormatInfo& bf = g_gs_format_table[psm];
  const int32_t page_w = static_cast<int32_t>(bf.page_size.x), page_h = static_cast<int32_t>(bf.page_size.y);
  const int32_t distance = static_cast<int32_t>(base) - static_cast<int32_t>(t->TEX0.TBP0);
  const int32_t pages = distance / 32;
  const int32_t w = std::max<int32_t>(static_cast<int32_t>(t->TEX0.TBW), 1);
  // Page rows count downwards: a buffer that starts before the target, by whole rows or by part
  // of one, lies in the rows the target grows upwards by, so the buffer always ends up inside it.
  const int32_t q = FloorDiv(pages, w);
  int32_t rows = q * page_h;
  const int32_t cols = (pages - q * w) * page_w;
  m_page_distance = std::abs(distance) / 32;

  if (q < 0)
  {
    const int32_t add = -q * static_cast<int32_t>(g_gs_format_table[t->TEX0.PSM].page_size.y);
    const GSSize old = t->unscaled_size;
    const float s = t->scale;
    const GSRect dst = {0, static_cast<int32_t>(add * s), static_cast<int32_t>(old.width * s),
                        static_cast<int32_t>((old.height + add) * s)};
    if (!t->ResizeTexture(old.width, old.height + add, true, true, dst, false))
      return false;
    // The old content now lies `add` rows lower, where its memory is in the grown target.
    t->TEX0.TBP0 = (static_cast<int32_t>(t->TEX0.TBP0) + q * w * 32) & 0x3FFF;
    Source* src = d.src;
    if (src && src->from_target == t && src->shared_texture)
    {
      m_texture_cache->SwapSourceTexture(src, t->texture, t->scale, t->unscaled_size, nullptr, true);
      if (src->region.HasY())
        src->region.SetY(src->region.MinY() + add, src->region.MaxY() + add);
      else
        src->region.SetY(add, old.height + add);
    }
    if (!GSRects::IsZero(t->valid_rect))
      t->valid_rect = GSRects::Offset(t->valid_rect, 0, add);
    if (!GSRects::IsEmpty(t->drawn_rect))
      t->drawn_rect = GSRects::Offset(t->drawn_rect, 0, add);
    for (GSDirtyRegion& r : t->dirty)
      r.rect = GSRects::Offset(r.rect, 0, add);
    t->end_block = GSLocalMemory::LastBlockOfRect(t->TEX0.TBP0, t->TEX0.TBW, t->TEX0.PSM, t->valid_rect);
    m_texture_cache->AbsorbContainedTargets(t, src);
    d.target_size.height += add;
    rows = 0;
  }

  d.moved_cols = cols;
  d.moved_rows = rows;
  if (rows == 0 && cols == 0)
    return true;
  for (uint32_t i = 0; i < vertex_queue->tail; i++)
  {
    GSDrawVertex& v = vertex_queue->buffer[i];
    v.X = static_cast<uint16_t>(v.X + cols * 16);
    v.Y = static_cast<uint16_t>(v.Y + rows * 16);
  }
  context->scissor = GSRects::Offset(context->scissor, cols, rows);
  renderer_rect = GSRects::Offset(renderer_rect, cols, rows);
  vertex_trace.min.p[0] += static_cast<float>(cols);
  vertex_trace.max.p[0] += static_cast<float>(cols);
  vertex_trace.min.p[1] += static_cast<float>(rows);
  vertex_trace.max.p[1] += static_cast<float>(rows);
  m_page_offset_draw = t->TEX0.TBP0 != base;
  d.target_size = {t->unscaled_size.width - cols, t->unscaled_size.height - rows};
  return true;
}

void GSRendererHW::SizeFoundTarget(GSHWDrawState& d, Target* t, uint32_t base, uint32_t psm, bool depth)
{
  const GSSize valid = GetValidSize(d.src, d.possible_shuffle);
  const GSSize size = t->unscaled_size;
  if (size.width < valid.width || size.height < valid.height)
  {
    t->ResizeTexture(std::max(valid.width, size.width), std::max(valid.height, size.height), true, false, {}, false);
    return;
  }
  const GSFormatInfo& f = g_gs_format_table[psm];
  const int32_t page_w = static_cast<int32_t>(f.page_size.x), page_h = static_cast<int32_t>(f.page_size.y);
  const GSRect& r = renderer_rect;
  if ((d.clear_kind == 0 && !NextDrawContinuesShuffle()) || r.right - r.left > page_w || r.bottom - r.top > page_h)
    return;
  t->ExtendValidRect({0, 0, d.moved_cols + page_w, d.moved_rows + page_h}, true);
  const GSDrawContext& live = env.CTXT[env.PRIM.CTXT];
  const uint32_t next_base = depth ? live.ZBUF.ZBP * 32 : live.FRAME.FBP * 32;
  if (d.clear_kind != 0 && static_cast<int32_t>(t->TEX0.TBW) * 64 <= d.moved_cols + page_w && next_base == base + 32)
    t->ExtendValidRect({0, page_h, page_w, d.moved_rows + 2 * page_h}, true);
}
