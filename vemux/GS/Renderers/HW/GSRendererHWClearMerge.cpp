// Clears that write one value into a colour buffer and the depth buffer next to it (or sharing
// its base) as one draw: the GPU keeps the two apart, so the draw becomes a single colour-only or
// depth-only draw over one buffer.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSInfo.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace {

using Target = GSTextureCache::Target;

bool AlphaValid(const Target* t)
{
  return t->valid_alpha_low || t->valid_alpha_high;
}

} // namespace

void GSRendererHW::MergeClears(GSHWDrawState& d)
{
  const uint32_t frame_channels = g_gs_format_table[m_draw_regs.FRAME.PSM].channel_mask;
  if (MergeAdjacentFrameZClear(&d.skip_color_target, &d.skip_depth_target))
    return;
  if (MergeSpanningFrameZClear(&d.skip_color_target, &d.skip_depth_target))
    return;
  ResolveSharedFrameZBase(&d.skip_color_target, &d.skip_depth_target, frame_channels);
}

void GSRendererHW::CollapseClearInPlace()
{
  const GSRect r = renderer_rect;
  CollapseToSingleSprite(r, r, {1, 1}, r);
}

bool GSRendererHW::MergeAdjacentFrameZClear(bool* skip_color_target, bool* skip_depth_target)
{
  const GIFRegFRAME frame = m_draw_regs.FRAME;
  GIFRegZBUF& zbuf = m_draw_regs.ZBUF;
  const int32_t fbp = static_cast<int32_t>(frame.FBP), zbp = static_cast<int32_t>(zbuf.ZBP);
  const GSDrawVertex* v = vertex_queue->buffer.get();
  const GSDrawVertex& v1 = v[index_queue->buffer[1]];
  if (!(fbp == zbp || (frame.FBW != 0 && std::abs(fbp - zbp) == 1)) || zbuf.ZMSK ||
      (frame.PSM & 0xF) != (zbuf.PSM & 0xF) || (frame.PSM & 0x30) == (zbuf.PSM & 0x30) ||
      (vertex_trace.eq & (GSVertexRangeEq::kColour | GSVertexRangeEq::kZ)) !=
        (GSVertexRangeEq::kColour | GSVertexRangeEq::kZ) ||
      (v1.R | v1.G << 8 | v1.B << 16 | static_cast<uint32_t>(v1.A) << 24) != v1.Z)
  {
    return false;
  }

  // The draw steps across the colour buffer in strides of one buffer's width.
  int32_t f = static_cast<int32_t>(g_gs_format_table[frame.PSM].page_size.x);
  if (fbp == zbp)
    f /= 2;
  int32_t g = 0;
  for (uint32_t i = 0; i + 1 < vertex_queue->tail && g <= f; i++)
    g = std::max(g, (static_cast<int32_t>(v[i + 1].X) - static_cast<int32_t>(v[i].X)) >> 4);
  if (g != f)
    return false;

  if (fbp < zbp || renderer_rect.left == 0)
    renderer_rect.right += f;
  else
    renderer_rect.left -= f;
  CollapseClearInPlace();
  zbuf.ZMSK = 1;
  *skip_color_target = false;
  *skip_depth_target = true;
  return true;
}

bool GSRendererHW::MergeSpanningFrameZClear(bool* skip_color_target, bool* skip_depth_target)
{
  GIFRegFRAME& frame = m_draw_regs.FRAME;
  GIFRegZBUF& zbuf = m_draw_regs.ZBUF;
  if (m_draw_regs.TEST.ZTST != GSTestCode::ZtstAlways || zbuf.ZMSK)
    return false;
  const GSFormatInfo& ff = g_gs_format_table[frame.PSM];
  const GSFormatInfo& zf = g_gs_format_table[zbuf.PSM];
  const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);
  const uint32_t fbw = static_cast<uint32_t>(frame.FBW);
  const uint32_t fbp = static_cast<uint32_t>(frame.FBP), zbp = static_cast<uint32_t>(zbuf.ZBP);
  if ((ff.channel_mask & fbmsk) != 0 && (zf.channel_mask & fbmsk) != 0)
  {
    // Only the alpha of a 32-bit frame may be kept, and only while nothing has alpha yet.
    const Target* t = m_texture_cache->FindTargetByBase(fbp * 32, fbw, Target::RenderTarget, fbp * 32);
    if ((ff.channel_mask & fbmsk) != (ff.channel_mask & 0xFF000000) || ff.trbpp != 32 || zf.trbpp != 32 ||
        vertex_trace.max.c[3] != 0 || !(vertex_trace.max.p[2] < 16777216.0f) || (t && t->alpha_max > 0))
    {
      return false;
    }
  }
  if ((vertex_trace.eq & 0x4FFFF) != 0x4FFFF || *skip_color_target != *skip_depth_target ||
      ClearDrawColor() != ClearDrawDepth())
  {
    return false;
  }

  const uint32_t c = ClearDrawColor();
  const GSRect& r = renderer_rect;
  const int32_t pw = static_cast<int32_t>(ff.page_size.x), ph = static_cast<int32_t>(ff.page_size.y);
  const uint32_t lo = std::min(fbp, zbp), hi = fbp <= zbp ? zbp : fbp;
  const uint32_t w_pages = static_cast<uint32_t>((r.right + pw - 1) / pw);
  const uint32_t d_pages = w_pages * static_cast<uint32_t>((r.bottom + ph - 1) / ph);
  if (!(lo < hi && hi <= lo + d_pages) || fbw == 0)
    return false;

  const uint32_t shared = zf.channel_mask & ff.channel_mask;
  const bool shared_alpha = (shared & 0xFF000000) != 0;
  const Target* second =
    m_texture_cache->FindTargetByBase(hi * 32, fbw, fbp <= zbp ? Target::DepthStencil : Target::RenderTarget, hi * 32);
  if (second && second->valid_rgb && AlphaValid(second) == shared_alpha && second->age <= 1)
    return false;

  if ((ff.trbpp != zf.trbpp && ff.fmt != zf.fmt && (zf.fmt == 1 ? fbmsk != 0xFF000000 : fbmsk != 0)) ||
      !GSInfo::FormatsCompatible(static_cast<uint32_t>(frame.PSM & 0xF), static_cast<uint32_t>(zbuf.PSM & 0xF)))
  {
    const int32_t lo_type = zbp < fbp ? Target::DepthStencil : Target::RenderTarget;
    if (c == 0 && m_texture_cache->FindTargetByBase(lo * 32, fbw, lo_type, hi * 32 + 32))
    {
      m_texture_cache->UpdateTargetChannelValidity(Target::RenderTarget, lo * 32, 0, 0, false);
      m_texture_cache->UpdateTargetChannelValidity(Target::RenderTarget, hi * 32, 0, 0, false);
      m_texture_cache->UpdateTargetChannelValidity(Target::DepthStencil, lo * 32, 0, 0, false);
      m_texture_cache->UpdateTargetChannelValidity(Target::DepthStencil, hi * 32, 0, 0, false);
    }
    return false;
  }
  if (zbp < fbp && flush_reason == GSFlushReason::CLUTCHANGE)
    return false;

  // The context the next draw uses tells whether the two buffers are really one.
  const GSDrawContext& next = env.CTXT[(flush_reason != GSFlushReason::CONTEXTCHANGE) ^ env.PRIM.CTXT];
  if (next.FRAME.FBP == fbp && next.FRAME.FBW == fbw && r.right - r.left == static_cast<int32_t>(fbw * 64) &&
      static_cast<int32_t>(next.SCISSOR.SCAY1) < r.bottom - r.top)
  {
    return false;
  }
  const bool plain = !env.PRIM.TME && (env.SCANMSK.MSK & 2) == 0 && !next.TEST.ATE && !next.TEST.DATE &&
                     (!next.TEST.ZTE || next.TEST.ZTST == GSTestCode::ZtstAlways);
  if (next.FRAME.FBP == fbp && !plain && next.ZBUF.ZBP == zbp)
    return false;

  const uint32_t lo_psm = lo == fbp ? static_cast<uint32_t>(frame.PSM) : static_cast<uint32_t>(zbuf.PSM);
  const uint32_t other_psm = lo == fbp ? static_cast<uint32_t>(zbuf.PSM) : static_cast<uint32_t>(frame.PSM);
  auto accepted = [&](const Target* t) { return t && t->valid_rgb && AlphaValid(t) == shared_alpha; };
  const Target* v = m_texture_cache->FindTargetAtBase(lo * 32, lo_psm);
  if (!accepted(v))
    v = m_texture_cache->FindTargetAtBase(lo * 32, other_psm);
  bool grow_height;
  if (accepted(v) && v->age <= 1)
  {
    GSSize sz = v->unscaled_size;
    if ((sz.height / 2) % ph != 0)
      sz.height = (sz.height / 2 + ph - 1) / ph * ph * 2;
    const uint32_t tbw = static_cast<uint32_t>(v->TEX0.TBW);
    const uint32_t bw = 2 * fbw == tbw + 1 ? 2 * fbw : fbw == tbw / 2 ? tbw : fbw;
    if (GSLocalMemory::LastBlockOfRectUnwrapped(v->TEX0.TBP0, bw, v->TEX0.PSM, {0, 0, sz.width, sz.height}) <
        (d_pages + hi) * 32 - 1)
    {
      return false;
    }
    const GSRect vr = v->valid_rect;
    const GSRect cr = GSRects::ClampInto(r, vr);
    const float rx = vr.right != 0 ? static_cast<float>(cr.right) / static_cast<float>(vr.right) : 0.0f;
    const float ry = vr.bottom != 0 ? static_cast<float>(cr.bottom) / static_cast<float>(vr.bottom) : 0.0f;
    grow_height = ry <= rx;
  }
  else
  {
    const uint32_t gap = fbp > zbp ? fbp - zbp : zbp - fbp;
    grow_height = (((2 * fbw) ^ (static_cast<uint32_t>(next.FRAME.FBW) + 1)) & 0x7E) != 0 && gap != fbw / 2;
  }

  uint32_t new_fbw = fbw;
  if (grow_height)
  {
    const int32_t h = r.bottom - r.top;
    const GSDisplaySize out = display.OutputResolution();
    if (out.height == 0 ? h > 300 : (h >= 301 || h >= out.height - 1))
      return false;
    renderer_rect.bottom = r.top + h + static_cast<int32_t>((hi - lo) / fbw) * ph;
  }
  else
  {
    renderer_rect.right += static_cast<int32_t>(w_pages) * pw;
    if (static_cast<uint32_t>((renderer_rect.right + 63) / 64) > fbw)
      new_fbw = 2 * (fbw & 0x1F);
  }

  m_draw_regs.FRAME.FBW = new_fbw;
  CollapseClearInPlace();
  if (zf.trbpp <= ff.trbpp)
  {
    SetWorkingFrame(lo * 32, new_fbw, static_cast<uint32_t>(frame.PSM));
    zbuf.ZMSK = 1;
    *skip_color_target = false;
    *skip_depth_target = true;
  }
  else
  {
    SetWorkingZbuf(lo * 32, static_cast<uint32_t>(zbuf.PSM));
    frame.FBMSK = 0xFFFFFFFF;
    *skip_color_target = true;
    *skip_depth_target = false;
  }
  m_texture_cache->UpdateTargetChannelValidity(Target::RenderTarget, hi * 32, 0, 0, false);
  m_texture_cache->UpdateTargetChannelValidity(Target::DepthStencil, hi * 32, 0, 0, false);
  return true;
}

bool GSRendererHW::ResolveSharedFrameZBase(bool* skip_color_target, bool* skip_depth_target, uint32_t frame_channels)
{
  GIFRegFRAME& frame = m_draw_regs.FRAME;
  GIFRegZBUF& zbuf = m_draw_regs.ZBUF;
  const GSFormatInfo& zf = g_gs_format_table[zbuf.PSM];
  const uint32_t written = frame_channels & ~static_cast<uint32_t>(frame.FBMSK);
  if (frame.FBP != zbuf.ZBP || zbuf.ZMSK || (zf.channel_mask & written) == 0)
    return false;

  const uint32_t eq = vertex_trace.eq;
  const bool black = (eq & GSVertexRangeEq::kColour) == GSVertexRangeEq::kColour && ClearDrawColor() == 0;
  const bool zero = (eq & GSVertexRangeEq::kZ) != 0 && vertex_queue->buffer[index_queue->buffer[1]].Z == 0;
  bool depth_draw;
  if (zero && black && g_gs_format_table[frame.PSM].bpp != zf.bpp)
  {
    depth_draw = false;
  }
  else
  {
    if (renderer_rect.left % 64 != 0 || renderer_rect.right % 64 != 0)
      return false;
    // The draw goes to whichever of the two keeps more of what it writes.
    const uint32_t bits = static_cast<uint32_t>(std::bit_width(written));
    const uint32_t tz = zf.trbpp;
    const Target* v = m_texture_cache->FindTargetAtBase(static_cast<uint32_t>(zbuf.ZBP) * 32,
                                                        static_cast<uint32_t>(zbuf.PSM));
    depth_draw = (v && v->valid_rgb && bits <= tz) || bits < tz;
  }

  CollapseClearInPlace();
  if (depth_draw)
  {
    frame.FBMSK = 0xFFFFFFFF;
    *skip_color_target = true;
    *skip_depth_target = false;
  }
  else
  {
    zbuf.ZMSK = 1;
    *skip_color_target = false;
    *skip_depth_target = true;
  }
  return true;
}
