// Post-processing copies that shrink a target into a small buffer or stretch one back with
// linear filtering: found so that the targets involved can be kept at native scale.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>
#include <cstdlib>

using namespace GSBlendSel;

namespace {

// The blend result is Cs whatever the destination holds.
bool BlendIsPlainCopy(const GIFRegALPHA& a)
{
  return (a.A == a.B && a.D == Cs) || (a.C == Fix && a.D == Cs && a.FIX == 0) ||
         (a.A == Cs && a.C == Fix && a.B == a.D && a.FIX == 0x80);
}

} // namespace

int32_t GSRendererHW::DetectScaledCopyDraw(const GSTextureCache::Source* src, bool no_overlap)
{
  const int32_t g = g_gs_active_options.UserHacks_native_scaling;
  const GSVertexRangeTracker& vt = vertex_trace;
  const GIFRegTEX0 tex0 = m_draw_regs.TEX0;
  const int32_t dw = static_cast<int32_t>(vt.max.p[0] - vt.min.p[0]);
  const int32_t dh = static_cast<int32_t>(vt.max.p[1] - vt.min.p[1]);
  const int32_t tx = static_cast<int32_t>(vt.max.t[0] - vt.min.t[0]);
  const int32_t ty = static_cast<int32_t>(vt.max.t[1] - vt.min.t[1]);
  if (g == 0 || dw == 0 || dh == 0 || tx == 0 || ty == 0)
    return 0;
  const int32_t tw = std::min(1 << tex0.TW, tx), th = std::min(1 << tex0.TH, ty);

  const bool same = std::abs(dw - tw) <= 1 && std::abs(dh - th) <= 1;
  const GSTextureCache::Target* from = src ? src->from_target : nullptr;
  bool v = same || (!from && index_queue->count == 2);
  if (!src)
    return -1;
  if (from)
    v = v && (g > 2 || from->downscaled);
  if (v)
    return -1;

  const GIFRegTEX1 tex1 = context->TEX1;
  const GSDrawContext& live = env.CTXT[env.PRIM.CTXT];
  const uint32_t fbp = static_cast<uint32_t>(m_draw_regs.FRAME.FBP) * 32;
  const bool feedback = env.PRIM.TME && live.TEX0.TBP0 == fbp && live.TEX1.MMAG;
  const uint32_t prim_class = vt.prim_class;
  if (!prim->TME || (!tex1.MMAG && !feedback) || prim_class < 2 || tex0.TBP0 == fbp || DrawUsesMipLevels() ||
      g_gs_format_table[tex0.PSM].trbpp < 9)
  {
    return 0;
  }

  const bool down = tex0.TBW >= m_draw_regs.FRAME.FBW && tw * 0.75f >= dw && th * 0.75f >= dh;
  const GSRect r = from ? from->valid_rect : src->valid_rect;
  const GSSize region = src->region.GetSize(src->unscaled_size.width, src->unscaled_size.height);
  const int32_t sw = src->region.HasX() ? region.width : r.right - r.left;
  const int32_t sh = src->region.HasY() ? region.height : r.bottom - r.top;
  const bool half = tex1.MMIN != 1 && from && th < sh / 2 && tw < sw / 2 && !from->downscaled && g < 3;
  if (down && (display.OutputResolution().width <= dw || half))
    return 0;
  const bool up = m_draw_regs.FRAME.FBW >= tex0.TBW && (dw / tw > 3 || dh / th > 3);

  bool scaled = down || up;
  if (!no_overlap && scaled)
    scaled = prim_class == 3 && SpritesCoverWithoutGaps();

  const GIFRegALPHA alpha = context->ALPHA;
  const bool plain = BlendIsPlainCopy(alpha);
  if (scaled)
  {
    if (up && !plain)
      return 2;
    if (down && (OverwritesAllColourBits() || OverwritesAllAlphaBits() ||
                 (prim->ABE && alpha.C == Fix && alpha.FIX == 255)))
    {
      return up ? 2 : 1;
    }
  }

  if (prim_class == 3 && index_queue->count > 2 && !scaled && tex1.MMAG)
  {
    if (plain)
      return 0;
    const GSDrawVertex* vtx = vertex_queue->buffer.get();
    const uint16_t* idx = index_queue->buffer.get();
    const auto step = [&](const GSDrawVertex& a, const GSDrawVertex& b) {
      if (prim->FST)
        return GSSize{(static_cast<int32_t>(b.U) - static_cast<int32_t>(a.U)) >> 4,
                      (static_cast<int32_t>(b.V) - static_cast<int32_t>(a.V)) >> 4};
      const float w = static_cast<float>(1 << src->TEX0.TW), h = static_cast<float>(1 << src->TEX0.TH);
      return GSSize{static_cast<int32_t>(b.S * w) - static_cast<int32_t>(a.S * w),
                    static_cast<int32_t>(b.T * h) - static_cast<int32_t>(a.T * h)};
    };
    const auto screen = [](const GSDrawVertex& a, const GSDrawVertex& b) {
      return GSSize{(static_cast<int32_t>(b.X) - static_cast<int32_t>(a.X)) >> 4,
                    (static_cast<int32_t>(b.Y) - static_cast<int32_t>(a.Y)) >> 4};
    };
    const GSSize u0 = step(vtx[idx[0]], vtx[idx[1]]), s0 = screen(vtx[idx[0]], vtx[idx[1]]);
    if (u0.width < s0.width && u0.height < s0.height && !same && std::abs(dw - s0.width) <= 4 &&
        std::abs(dh - s0.height) <= 4)
    {
      for (uint32_t i = 2; i + 1 < index_queue->count; i += 2)
      {
        const GSSize u = step(vtx[idx[i]], vtx[idx[i + 1]]), s = screen(vtx[idx[i]], vtx[idx[i + 1]]);
        if (std::abs(dw - s.width) > 4 || std::abs(dh - s.height) > 4 || u.width != u0.width ||
            u.height != u0.height || s.width != s0.width || s.height != s0.height)
        {
          return 0;
        }
      }
      return 2;
    }
  }
  return 0;
}
