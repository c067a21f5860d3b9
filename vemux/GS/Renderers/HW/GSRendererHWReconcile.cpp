// The draw's targets made ready for the device draw: a depth buffer at another offset than the
// frame drawn through a temporary texture, the targets' width, format, sizes and valid areas, and
// refreshes from local memory.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <climits>
#include <cstdlib>

using namespace GSBlendSel;
using Target = GSTextureCache::Target;
using Source = GSTextureCache::Source;

namespace {

constexpr int32_t kMaxTargetSide = 2048;

GSRect Shift(const GSRect& r, const GSRect& by, int32_t sign)
{
  return GSRects::Offset(r, sign * by.left, sign * by.top);
}

// Depth is copied texel for texel between two textures of one scale.
void CopyDepth(GSTexture* from, const GSRect& src, GSTexture* to, const GSRect& dst, float scale)
{
  const GSRectF s = GSRects::Normalized(GSRect{static_cast<int32_t>(src.left * scale),
                                               static_cast<int32_t>(src.top * scale),
                                               static_cast<int32_t>(src.right * scale),
                                               static_cast<int32_t>(src.bottom * scale)},
                                        static_cast<float>(from->GetWidth()), static_cast<float>(from->GetHeight()));
  g_active_gs_device->StretchRectBetweenFormats(from, s, to, GSRects::Scaled(dst, scale), false, 32, 32);
}

// The part of `dst` inside a texture of w x h texels at `scale`, with `src` cut alike.
bool ClipCopy(GSRect& src, GSRect& dst, const GSTexture* to, const GSTexture* from, float scale)
{
  const int32_t tw = static_cast<int32_t>(to->GetWidth() / scale), th = static_cast<int32_t>(to->GetHeight() / scale);
  const int32_t fw = static_cast<int32_t>(from->GetWidth() / scale),
                fh = static_cast<int32_t>(from->GetHeight() / scale);
  const int32_t dx = src.left - dst.left, dy = src.top - dst.top;
  dst = GSRects::Intersect(dst, {0, 0, tw, th});
  dst = GSRects::Intersect(dst, GSRects::Offset(GSRect{0, 0, fw, fh}, -dx, -dy));
  src = GSRects::Offset(dst, dx, dy);
  return !GSRects::IsEmpty(dst);
}

} // namespace

void GSRendererHW::PrepareTemporaryDepth(GSHWDrawState& d)
{
  Target* rt = d.rt;
  Target* ds = d.ds;
  if (!rt || !ds)
    return;
  GSTextureCache& cache = *m_texture_cache;
  GSDevice& device = *g_active_gs_device;
  const GIFRegZBUF zbuf = m_draw_regs.ZBUF;
  const GIFRegFRAME frame = m_draw_regs.FRAME;
  const int32_t zoff = static_cast<int32_t>(zbuf.ZBP * 32) - static_cast<int32_t>(ds->TEX0.TBP0);
  const int32_t foff = static_cast<int32_t>(frame.FBP * 32) - static_cast<int32_t>(rt->TEX0.TBP0);
  const int32_t zp = zoff / 32, fp = foff / 32;
  const uint32_t zpsm = static_cast<uint32_t>(zbuf.PSM), fpsm = static_cast<uint32_t>(frame.PSM);
  const float s = ds->scale;
  const bool reads_depth =
    m_draw_regs.TEST.ZTST == GSTestCode::ZtstGequal || m_draw_regs.TEST.ZTST == GSTestCode::ZtstGreater;

  GSTexture* tmp = cache.GetTemporaryTexture();
  GSTextureCache::TemporaryTextureInfo info = cache.GetTemporaryTextureInfo();
  if ((zoff == foff && !tmp) || (tmp && info.block_base != ds->TEX0.TBP0))
    return;

  m_temporary_depth = true;
  if (tmp)
  {
    const GSRect zpx = GSPageOffsetPixels(info.offset, ds->TEX0.TBW, zpsm);
    const GSRect fpx = GSPageOffsetPixels(info.extra, rt->TEX0.TBW, fpsm);
    if (info.offset == zp && info.extra == fp)
    {
      // Depth the target received since the texture was filled comes in before a draw reads it.
      const GSRect r = GSRects::ClampInto(renderer_rect, info.rect);
      if (!GSRects::IsEmpty(r) && reads_depth)
      {
        GSRect src = info.rect, dst = Shift(Shift(info.rect, zpx, -1), fpx, 1);
        if (ClipCopy(src, dst, tmp, ds->texture, s))
          CopyDepth(ds->texture, src, tmp, dst, s);
        info.rect = {};
        cache.SetTemporaryTextureRects(info);
      }
    }
    else
    {
      if (m_temporary_depth_pending_copy)
        CopyTemporaryDepthBack(ds, rt);
      cache.ReleaseTemporaryTexture();
      m_temporary_depth = false;
      m_temporary_depth_pending_copy = false;
    }
  }

  if (cache.GetTemporaryTexture() || zoff == foff)
    return;
  ds->RefreshFromMemory(false);
  m_temporary_depth = true;
  const int32_t h = std::min(std::max({ds->unscaled_size.height, rt->unscaled_size.height, d.target_size.height}),
                             kMaxTargetSide);
  const int32_t w =
    std::min(std::max({ds->unscaled_size.width, rt->unscaled_size.width, d.target_size.width}), kMaxTargetSide);
  GSTexture* made = device.GetDepthTarget(static_cast<int32_t>(w * s), static_cast<int32_t>(h * s), false, true);
  if (!made)
  {
    LogVerboseWarning("HW: Temporary depth buffer creation failed.");
    m_temporary_depth = false;
    return;
  }
  // The depth buffer's pixels land where the frame's lie in the frame target.
  const GSRect zpx = GSPageOffsetPixels(zp, ds->TEX0.TBW, zpsm);
  const GSRect fpx = GSPageOffsetPixels(fp, rt->TEX0.TBW, fpsm);
  const GSDrawContext& live = env.CTXT[env.PRIM.CTXT];
  const bool same_buffers_next = context->ZBUF.ZBP == live.ZBUF.ZBP && context->FRAME.FBP == live.FRAME.FBP &&
                                 !(IsT8SpriteShuffle() && d.src && !NextDrawContinuesShuffle());
  GSRect dst;
  if (same_buffers_next)
  {
    dst = {fpx.left, fpx.top, std::min(fpx.left + ds->unscaled_size.width - zpx.left, rt->unscaled_size.width + 1),
           fpx.top + ds->unscaled_size.height - zpx.top};
  }
  else
  {
    dst = {renderer_rect.left, renderer_rect.top, renderer_rect.right + 1, renderer_rect.bottom + 1};
  }
  GSRect src = Shift(Shift(dst, fpx, -1), zpx, 1);
  const bool inside_draw = GSRects::Contains(renderer_rect, dst);
  if (ClipCopy(src, dst, made, ds->texture, s) && (reads_depth || !inside_draw))
    CopyDepth(ds->texture, src, made, dst, s);
  cache.SetTemporaryTexture(made);
  cache.SetTemporaryTextureInfo(ds->TEX0.TBP0, zp, fp);
  d.target_size.height = std::max(d.target_size.height, static_cast<int32_t>(made->GetHeight() / s));
}

void GSRendererHW::CopyTemporaryDepthBack(Target* ds, const Target* rt)
{
  GSTexture* tmp = m_texture_cache->GetTemporaryTexture();
  if (!tmp)
    return;
  const GSTextureCache::TemporaryTextureInfo info = m_texture_cache->GetTemporaryTextureInfo();
  const GSRect zpx = GSPageOffsetPixels(info.offset, ds->TEX0.TBW, static_cast<uint32_t>(m_draw_regs.ZBUF.PSM));
  const GSRect fpx = GSPageOffsetPixels(info.extra, rt->TEX0.TBW, static_cast<uint32_t>(m_draw_regs.FRAME.PSM));
  const float s = ds->scale;
  const int32_t tw = static_cast<int32_t>(tmp->GetWidth() / s), th = static_cast<int32_t>(tmp->GetHeight() / s);
  // The texture holds the depth buffer where the frame lies in its target.
  GSRect src = {fpx.left, fpx.top, tw, th}, dst = Shift(Shift(src, fpx, -1), zpx, 1);
  if (ClipCopy(src, dst, ds->texture, tmp, s))
    CopyDepth(tmp, src, ds->texture, dst, s);
}

void GSRendererHW::ReconcileAfterLookup(GSHWDrawState& d)
{
  Target* rt = d.rt;
  Target* ds = d.ds;
  Source* src = d.src;
  if (src && rt && src->from_target == rt && src->shared_texture)
    m_texture_cache->SwapSourceTexture(src, rt->texture, rt->scale, rt->unscaled_size, nullptr, true);
  if (rt && ds && ds->scale != rt->scale)
  {
    // The depth buffer is remade at the frame's scale; its size in GS pixels stays.
    const GSSize size = ds->unscaled_size;
    const float s = rt->scale;
    const int32_t si = static_cast<int32_t>(s);
    ds->scale = 1.0f;
    ds->ResizeTexture(static_cast<int32_t>(size.width * s), static_cast<int32_t>(size.height * s), true, true,
                      GSRect{0, 0, size.width * si, size.height * si}, false);
    ds->scale = s;
    ds->downscaled = rt->downscaled;
    ds->unscaled_size = size;
  }
  if (rt && g_gs_format_table[m_draw_regs.FRAME.PSM].trbpp == 24)
  {
    d.preserve_alpha |= rt->valid_alpha_low || rt->valid_alpha_high;
    d.frame_needed = d.preserve_rgb || d.preserve_alpha;
  }
  m_shuffle_run_end_block = 0xFFFF;
  if (m_shuffle_run_open && src)
  {
    m_shuffle_run_tex_block = src->TEX0.TBP0;
    m_shuffle_run_end_block = 0x3FFF;
    if (rt && rt->last_draw < g_gs_draw_number)
      m_shuffle_run_end_block = rt->end_block < rt->TEX0.TBP0 ? rt->end_block + 0x4000 : rt->end_block;
  }
}

void GSRendererHW::ReconcileWidthAndFormat(GSHWDrawState& d)
{
  Target* rt = d.rt;
  Target* ds = d.ds;
  const GIFRegFRAME frame = m_draw_regs.FRAME;
  const GSFormatInfo& ff = g_gs_format_table[frame.PSM];
  if (m_shuffle_run_open)
  {
    if (rt)
    {
      // A view read by a draw that cannot read the frame keeps the width the data was drawn at.
      const GSTextureCache::Target* origin = d.src ? d.src->from_target : nullptr;
      const uint32_t colour = ff.channel_mask & 0xFFFFFF;
      const bool reads_frame = prim->ABE && (static_cast<uint32_t>(frame.FBMSK) & colour) != colour &&
                               !DrawIsOpaque() && !GSBlendIsConstantZero(context->ALPHA);
      const bool keep_view_width = (d.frame_lookup.TBW != rt->TEX0.TBW || d.frame_lookup.TBW == 1) &&
                                   !m_page_offset_draw && origin && !reads_frame;
      // The run draws through the frame's view; the texture keeps the rows it holds.
      const int32_t held_bpp = rt->rows_32bit_under_16bit_format ? 32 : g_gs_format_table[rt->TEX0.PSM].bpp;
      rt->rows_32bit_under_16bit_format = held_bpp == 32 && ff.bpp == 16;
      rt->TEX0.PSM = d.frame_lookup.PSM;
      if (keep_view_width)
        rt->TEX0.TBW = origin->is_32bit_format ? d.src->from_target_TEX0.TBW : d.frame_lookup.TBW;
      else
        rt->TEX0.TBW = std::max(rt->TEX0.TBW, d.frame_lookup.TBW);
    }
    if (ds)
    {
      ds->TEX0.PSM = d.depth_lookup.PSM;
      ds->TEX0.TBW = std::max(ds->TEX0.TBW, d.depth_lookup.TBW);
    }
    return;
  }

  // A display-sized list of sprites that tile without gaps in one colour is one sprite.
  const GSDisplaySize fb = display.FramebufferRect(-1);
  GSIndexQueue& iq = *index_queue;
  const GSRect& r = renderer_rect;
  if (vertex_trace.prim_class == GSPrimClass::Sprite && coverage_kind == kGSCoverageFull && iq.count > 2 &&
      (!prim->TME || SpritesTileWithoutGaps()) &&
      (vertex_trace.eq & GSVertexRangeEq::kColour) == GSVertexRangeEq::kColour &&
      std::abs((r.right - r.left) - fb.width) <= 1 && std::abs((r.bottom - r.top) - fb.height) <= 1)
  {
    GSDrawVertex* v = vertex_queue->buffer.get();
    const uint16_t* idx = iq.buffer.get();
    GSDrawVertex first = v[idx[0]], second = v[idx[1]];
    const GSDrawVertex& last = v[idx[iq.count - 1]];
    first.Z = second.Z;
    first.R = second.R, first.G = second.G, first.B = second.B, first.A = second.A;
    first.Q = second.Q;
    first.FOG = second.FOG;
    second.X = last.X;
    second.Y = last.Y;
    second.S = last.S, second.T = last.T, second.Q = last.Q;
    if (prim->FST)
      second.U = last.U, second.V = last.V;
    v[0] = first;
    v[1] = second;
    iq.buffer[0] = 0;
    iq.buffer[1] = 1;
    iq.count = 2;
    vertex_queue->tail = vertex_queue->next = 2;
    vertex_trace.eq |= 0xCFFFF;
  }

  const GIFRegALPHA alpha = context->ALPHA;
  const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);
  const uint32_t alpha_only = ff.fmt == 2 ? 0xFF070707 : 0xFF000000;
  const bool reads_dest = prim->ABE && (alpha_only | fbmsk) != 0xFFFFFFFF &&
                          !(alpha.A == alpha.B && alpha.D == Cs) &&
                          !(alpha.C == Fix && alpha.FIX == 0 && alpha.D == Cs) &&
                          !(alpha.A == Cs && alpha.C == Fix && alpha.FIX == 0x80 && alpha.B == alpha.D);
  const bool one_page = d.frame_lookup.TBW == 1 && r.right <= static_cast<int32_t>(ff.page_size.x) &&
                        r.bottom <= static_cast<int32_t>(ff.page_size.y) && !(d.native_answer == 1 && !d.native_copy);
  // The width is part of the address mapping: a clear keeps its target's layout only where it
  // addresses the same blocks at either width, else it would land elsewhere in memory.
  const auto same_blocks = [&r](const Target* t, uint32_t bw) {
    return t->TEX0.TBW == bw ||
           GSRects::Contains(GSTextureCache::BlocksSharedByWidths(t->TEX0.PSM, t->TEX0.TBW, bw), r);
  };
  bool clamp = false;
  if (rt && !((d.clear_kind != 0 && !reads_dest && d.frame_lookup.PSM == rt->TEX0.PSM &&
               same_blocks(rt, d.frame_lookup.TBW)) ||
              m_page_offset_draw))
  {
    const bool alpha_only_write = (ff.channel_mask & (fbmsk ^ 0x00FFFFFF)) == 0;
    clamp = !(d.frame_lookup.TBW == rt->TEX0.TBW || (alpha_only_write && rt->valid_rgb));
    if (clamp && (fbmsk & ff.channel_mask & 0xFF000000) != 0 && !m_draw_regs.ZBUF.ZMSK)
    {
      if (fbmsk & 0x0F000000)
        rt->valid_alpha_low = false;
      if (fbmsk >= 0x10000000)
        rt->valid_alpha_high = false;
    }
    if (!one_page)
    {
      m_texture_cache->ChangeTargetWidth(rt, d.frame_lookup.TBW);
      rt->TEX0.PSM = d.frame_lookup.PSM;
    }
    if (clamp)
      rt->ClampValidRect({0, 0, static_cast<int32_t>(rt->TEX0.TBW) * 64, INT_MAX});
  }
  if (ds &&
      (d.clear_kind == 0 || ds->TEX0.PSM != d.depth_lookup.PSM || (rt && rt->TEX0.TBW != ds->TEX0.TBW) ||
       !same_blocks(ds, d.depth_lookup.TBW)) &&
      !m_page_offset_draw)
  {
    const bool depth_one_page = d.depth_lookup.TBW == 1 && one_page;
    if (!depth_one_page)
    {
      m_texture_cache->ChangeTargetWidth(ds, d.depth_lookup.TBW);
      ds->TEX0.PSM = d.depth_lookup.PSM;
    }
    if (clamp)
      ds->ClampValidRect({0, 0, static_cast<int32_t>(ds->TEX0.TBW) * 64, INT_MAX});
  }
  if (rt)
    m_texture_cache->AbsorbContainedTargets(rt, d.src);
  if (ds)
    m_texture_cache->AbsorbContainedTargets(ds, d.src);
}

void GSRendererHW::MarkChannels(GSHWDrawState& d)
{
  if (d.rt)
  {
    // A channel shuffle writes 16-bit pixels.
    const uint32_t mask = m_shuffle_kind != 0 ? GSMaskIn16BitLayout(d.frame_mask) : d.frame_mask;
    d.rt->MarkChannelsWritten(d.rt->TEX0.PSM, mask);
  }
  if (d.ds)
    d.ds->MarkChannelsWritten(d.depth_lookup.PSM, d.depth_mask);
}

void GSRendererHW::SettleSizesAndAreas(GSHWDrawState& d)
{
  Target* rt = d.rt;
  Target* ds = d.ds;
  if (m_draw_regs.TEST.DATE && m_draw_regs.TEST.DATM)
  {
    if (rt && ds)
    {
      const int32_t w = std::max(rt->unscaled_size.width, ds->unscaled_size.width);
      const int32_t h = std::max(rt->unscaled_size.height, ds->unscaled_size.height);
      rt->ResizeTexture(w, h, true, false, {}, false);
      ds->ResizeTexture(w, h, true, false, {}, false);
    }
    d.possible_shuffle = false;
    d.preload = false;
    // What the draw writes still has to reach local memory when it is read back. A channel
    // shuffle's rectangle is in its 16-bit view, up to twice the 32-bit target's size.
    if (rt)
    {
      const GSRect written =
        m_shuffle_kind != 0
          ? GSRects::ClampInto(renderer_rect, {0, 0, rt->unscaled_size.width, rt->unscaled_size.height})
          : renderer_rect;
      rt->ExtendValidRect(written, true);
      rt->ExtendDrawnRect(written, true);
    }
    if (ds && !m_draw_regs.ZBUF.ZMSK)
    {
      ds->ExtendValidRect(renderer_rect, true);
      ds->ExtendDrawnRect(renderer_rect, true);
    }
    return;
  }

  GSRect rect = renderer_rect;
  GSSize n = d.target_size;
  const GIFRegFRAME frame = m_draw_regs.FRAME;
  Source* src = d.src;
  if (m_shuffle_kind != 0 && (!src || m_shuffle_extra))
  {
    Target* t = rt ? rt : ds;
    const int32_t tw = t ? static_cast<int32_t>(t->TEX0.TBW) * 64 : 0;
    if (t && t->TEX0.TBW > 1 && tw < rect.right)
    {
      rect.bottom = rect.bottom * (rect.right / tw);
      rect.right = tw;
    }
  }
  else if (m_shuffle_kind != 0 && src && src->from_target)
  {
    const GSRect& v = src->from_target->valid_rect;
    const bool same_width = rt && frame.FBW == rt->TEX0.TBW;
    if ((n.width > v.right && vertex_trace.max.p[0] == n.width) ||
        (v.bottom < n.height && vertex_trace.max.p[1] == n.height))
    {
      if (v.bottom < n.height || same_width)
        n.height /= 2;
      else
        n.width /= 2;
    }
    if (v.right < rect.right && !same_width)
    {
      if (rect.bottom <= v.bottom)
        rect.left /= 2, rect.right /= 2;
      else
        rect = v;
    }
    else
    {
      rect.top /= 2, rect.bottom /= 2;
    }
  }

  GSSize depth_size = ds ? ds->unscaled_size : GSSize{0, 0};
  if (m_temporary_depth && ds)
  {
    const GSTexture* tmp = m_texture_cache->GetTemporaryTexture();
    depth_size = {static_cast<int32_t>(tmp->GetWidth() / ds->scale), static_cast<int32_t>(tmp->GetHeight() / ds->scale)};
  }
  const GSSize frame_size = rt ? rt->unscaled_size : GSSize{0, 0};
  const GSSize need = {std::min(std::max({depth_size.width, frame_size.width, n.width}), kMaxTargetSide),
                       std::min(std::max({depth_size.height, frame_size.height, n.height}), kMaxTargetSide)};
  const bool full_clear = d.clear_kind != 0 && GSLocalMemory::RectIsPageAligned(frame.PSM, renderer_rect) &&
                          renderer_rect.left == 0 && renderer_rect.top == 0 &&
                          renderer_rect.right >= static_cast<int32_t>(frame.FBW) * 64 && !d.preserve_rgb &&
                          !NextDrawContinuesShuffle();
  if (rt)
    SettleFrameArea(d, rect, need, full_clear);
  if (ds)
    SettleDepthArea(d, need, full_clear);
}

namespace {

// Clamps the valid and drawn areas into the target, or with a full clear of nearly the whole
// valid height makes them the clear.
void ClampOrTakeClear(Target* t, const GSRect& draw, uint32_t psm, bool full_clear)
{
  const int32_t page_h = static_cast<int32_t>(g_gs_format_table[psm].page_size.y);
  if (full_clear && (draw.bottom - draw.top) + page_h >= t->valid_rect.bottom - t->valid_rect.top)
  {
    t->valid_rect = draw;
    t->drawn_rect = draw;
    t->end_block = GSLocalMemory::LastBlockOfRect(t->TEX0.TBP0, t->TEX0.TBW, t->TEX0.PSM, draw);
    return;
  }
  const GSRect all = {0, 0, t->unscaled_size.width, t->unscaled_size.height};
  t->ClampValidRect(all);
  t->ClampDrawnRect(all);
}

} // namespace

void GSRendererHW::LoadRowsBelowValidArea(Target* t, const GSRect& old_valid, int32_t old_height, const GSRect& draw,
                                          int32_t height, uint32_t kept)
{
  // Rows below what earlier draws made valid come between them and a draw further down once the
  // valid area takes that draw in: they hold local memory's data, as do rows a target grew by
  // under a draw that keeps what lies beneath it.
  const bool gap = !GSRects::IsEmpty(old_valid) && draw.bottom > old_valid.bottom;
  const int32_t top = GSRects::IsEmpty(old_valid) ? old_height : std::min(old_height, old_valid.bottom);
  if (top >= height || !(gap || (kept != 0 && old_height < height)))
    return;
  const GSRect& v = t->valid_rect;
  const GSRect strip = {std::min(v.left, draw.left), top, std::max(v.right, draw.right), height};
  t->AddDirtyRegion(strip, t->TEX0.PSM, t->TEX0.TBW, gap ? 0xFu : kept, false);
  m_texture_cache->GetRememberedTargetSize(t->TEX0.TBP0, t->TEX0.TBW, t->TEX0.PSM, t->unscaled_size.width, height,
                                           true);
}

void GSRendererHW::LoadColumnsRightOfValidArea(Target* t, const GSRect& old_valid, const GSRect& draw)
{
  // The valid area takes in a draw right of it as one rectangle: the columns between, beside
  // what earlier draws made valid and within the buffer's width, hold local memory's data unless
  // the draw covers them.
  const int32_t right = std::min(draw.right, static_cast<int32_t>(std::max<uint32_t>(1, t->TEX0.TBW)) * 64);
  if (GSRects::IsEmpty(old_valid) || right <= old_valid.right)
    return;
  const GSRect strip = {old_valid.right, old_valid.top, right, old_valid.bottom};
  if (!GSRects::Contains(draw, strip))
    t->AddDirtyRegion(strip, t->TEX0.PSM, t->TEX0.TBW, 0xF, false);
}

void GSRendererHW::SettleFrameArea(GSHWDrawState& d, const GSRect& draw, GSSize need, bool full_clear)
{
  Target* rt = d.rt;
  const GIFRegFRAME frame = m_draw_regs.FRAME;
  const GSFormatInfo& ff = g_gs_format_table[frame.PSM];
  const GSRect old_valid = rt->valid_rect;
  const int32_t old_height = rt->unscaled_size.height;
  const uint32_t old_end = rt->end_block;
  const bool grew = g_gs_active_options.UserHacks_TextureInsideRt != 0 &&
                    (rt->unscaled_size.width < need.width || old_height < need.height);
  rt->ResizeTexture(need.width, need.height, true, false, {}, false);

  const bool special = d.clear_kind != 0 || m_shuffle_kind != 0 || m_shuffle_run_open;
  if (!m_shuffle_kind && !m_shuffle_run_open)
  {
    const uint32_t kept = (d.frame_needed ? 7u : 0u) | (d.preserve_alpha ? 8u : 0u);
    if (!full_clear)
    {
      LoadRowsBelowValidArea(rt, old_valid, old_height, renderer_rect, need.height, kept);
      LoadColumnsRightOfValidArea(rt, old_valid, renderer_rect);
    }
    ClampOrTakeClear(rt, renderer_rect, frame.PSM, full_clear);
  }

  GSRect rect = draw;
  bool g = !special;
  Target* origin = d.src ? d.src->from_target : nullptr;
  if (special && ((d.clear_kind != 0 && vertex_trace.min.c[3] > 0) || (m_shuffle_kind != 0 && d.src && origin != rt)))
  {
    if (origin)
      rect = GSRects::ClampInto(rect, origin->valid_rect);
    rect = GSRects::ClampInto(rect, {0, 0, need.width, need.height});
    g = true;
  }
  // Clears and shuffles that reach below twice the output height are not trusted to grow the area.
  const bool fits = draw.bottom <= 2 * display.OutputResolution().height && m_shuffle_kind == 0;
  const GIFRegTEST test = m_draw_regs.TEST;
  bool grow;
  if ((ff.channel_mask & ~static_cast<uint32_t>(frame.FBMSK)) == 0)
  {
    grow = false;
  }
  else if (test.ATE && test.ATST == GSTestCode::AtstNever)
  {
    const bool a = test.AFAIL == GSTestCode::AfailFbOnly || test.AFAIL == GSTestCode::AfailRgbOnly;
    grow = (g || !a) ? a : fits;
  }
  else
  {
    grow = g || fits;
  }
  rt->ExtendValidRect(rect, grow);
  rt->ExtendDrawnRect(rect, grow);
  if (grew)
    m_texture_cache->AbsorbContainedTargets(rt, d.src);

  if (!GSRects::IsEmpty(old_valid) && old_height < need.height && rt->end_block != old_end)
  {
    d.enclosing_frame_base = CopyEnclosedTarget(rt, frame.PSM);
    d.frame_needed |= d.enclosing_frame_base.has_value();
  }
}

std::optional<uint32_t> GSRendererHW::CopyEnclosedTarget(Target* t, uint32_t psm)
{
  Target* e = m_texture_cache->FindEnclosingTarget(t, t->type, psm);
  if (!e || e == t || !GSInfo::FormatsShareChannels(e->TEX0.PSM, t->TEX0.PSM))
    return std::nullopt;
  // The other target's memory lies whole page rows further into this one: its content goes to
  // those rows, wherever the texture grew from.
  const GSFormatInfo& f = g_gs_format_table[t->TEX0.PSM];
  const uint32_t pages = ((e->TEX0.TBP0 - t->TEX0.TBP0) & 0x3FFF) / 32;
  const uint32_t rows = pages / std::max<uint32_t>(t->TEX0.TBW, 1) * static_cast<uint32_t>(f.page_size.y);
  const int32_t y = static_cast<int32_t>(static_cast<float>(rows) * t->scale);
  const int32_t w = std::min(e->texture->GetWidth(), t->texture->GetWidth());
  const int32_t h = std::min(e->texture->GetHeight(), t->texture->GetHeight() - y);
  if (h > 0)
    g_active_gs_device->CopyTextureRegion(e->texture, t->texture, {0, 0, w, h}, 0, static_cast<uint32_t>(y));
  return static_cast<uint32_t>(e->TEX0.TBP0);
}

void GSRendererHW::SettleDepthArea(GSHWDrawState& d, GSSize need, bool full_clear)
{
  Target* ds = d.ds;
  GSDevice& device = *g_active_gs_device;
  const GIFRegZBUF zbuf = m_draw_regs.ZBUF;
  const GSRect old_valid = ds->valid_rect;
  const int32_t old_height = ds->unscaled_size.height;
  const uint32_t old_end = ds->end_block;
  ds->ResizeTexture(need.width, need.height, true, false, {}, false);
  if (m_temporary_depth)
  {
    GSTexture* tmp = m_texture_cache->GetTemporaryTexture();
    const float s = ds->scale;
    if (static_cast<int32_t>(tmp->GetWidth() / s) != need.width ||
        static_cast<int32_t>(tmp->GetHeight() / s) != need.height)
    {
      GSTexture* made =
        device.GetDepthTarget(static_cast<int32_t>(need.width * s), static_cast<int32_t>(need.height * s), false, true);
      if (made)
      {
        device.StretchRectBetweenFormatsFull(tmp, made, false, 32, 32);
        device.ReturnToPool(tmp);
        m_texture_cache->SetTemporaryTexture(made);
      }
      else
      {
        LogVerboseWarning("HW: Temporary depth buffer creation failed.");
      }
    }
  }
  if (!m_shuffle_kind && !m_shuffle_run_open)
  {
    if (!full_clear)
    {
      LoadRowsBelowValidArea(ds, old_valid, old_height, renderer_rect, need.height, d.preserve_depth ? 0xFu : 0u);
      LoadColumnsRightOfValidArea(ds, old_valid, renderer_rect);
    }
    ClampOrTakeClear(ds, renderer_rect, zbuf.PSM, full_clear);
  }

  const bool special = d.clear_kind != 0 || m_shuffle_kind != 0 || m_shuffle_run_open;
  bool z = zbuf.ZMSK;
  if (special)
    z = !(d.clear_kind != 0 && vertex_trace.min.p[2] > 0 && !zbuf.ZMSK);
  GSRect rect = renderer_rect;
  const bool moved = d.rt && m_temporary_depth;
  if (moved)
  {
    const GSTextureCache::TemporaryTextureInfo info = m_texture_cache->GetTemporaryTextureInfo();
    const GSRect zpx = GSPageOffsetPixels(info.offset, ds->TEX0.TBW, zbuf.PSM);
    const GSRect fpx = GSPageOffsetPixels(info.extra, d.rt->TEX0.TBW, m_draw_regs.FRAME.PSM);
    rect = Shift(Shift(rect, fpx, -1), zpx, 1);
  }
  const bool grow = special && !z ? rect.bottom <= 2 * display.OutputResolution().height &&
                                      (!moved || m_shuffle_kind == 0)
                                  : !z;
  ds->ExtendValidRect(rect, grow);
  ds->ExtendDrawnRect(rect, grow);

  if (!GSRects::IsEmpty(old_valid) && old_height < need.height && ds->end_block != old_end)
  {
    d.enclosing_depth_base = CopyEnclosedTarget(ds, zbuf.PSM);
    d.preserve_depth |= d.enclosing_depth_base.has_value();
  }
}

void GSRendererHW::RefreshTargetsFromMemory(GSHWDrawState& d)
{
  const auto refresh = [&](Target* t, bool alpha) {
    if (!t)
      return;
    if (t->last_draw < g_gs_draw_number && !m_shuffle_kind && !m_shuffle_run_open &&
        (t->dirty.empty() ||
         GSRects::IsEmpty(GSRects::ClampInto(t->dirty.GetBoundingRect(t->TEX0, t->unscaled_size), renderer_rect))))
    {
      return;
    }
    t->RefreshFromMemory(alpha);
  };

  const GIFRegFRAME frame = m_draw_regs.FRAME;
  const uint32_t alpha_bits = g_gs_format_table[frame.PSM].channel_mask & 0xFF000000;
  const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);
  bool a;
  if (m_shuffle_kind != 0)
  {
    a = true;
  }
  else if ((fbmsk & alpha_bits) != 0)
  {
    a = (~fbmsk & alpha_bits) != 0;
  }
  else
  {
    if (!vertex_trace.alpha_valid)
      UpdateAlphaRange(0, 500);
    a = (vertex_trace.alpha.max | (context->FBA.FBA ? 0x80 : 0)) > 0x80;
  }
  refresh(d.rt, a);
  refresh(d.ds, false);
  Source* src = d.src;
  if (src && src->from_target && src->shared_texture)
    m_texture_cache->SwapSourceTexture(src, src->from_target->texture, src->from_target->scale,
                                       src->from_target->unscaled_size, nullptr, true);
}
