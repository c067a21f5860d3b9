// What the texture lookup is told about a draw that may shuffle 16-bit data before the source is
// known, and what the source it found says about it.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

bool IsLowOnes(uint32_t v)
{
  return (v & (v + 1)) == 0;
}

} // namespace

bool GSRendererHW::MayShuffle16BitData(const GSHWDrawState& d)
{
  const GIFRegTEX0& tex0 = m_draw_regs.TEX0;
  const GIFRegFRAME& frame = m_draw_regs.FRAME;
  const GSFormatInfo& tf = g_gs_format_table[tex0.PSM];
  if ((GSLocalMemory::RectPageAlignMask(static_cast<uint32_t>(tex0.PSM), renderer_rect) & 0xF0F0) == 0 ||
      d.skip_color_target || !m_draw_regs.ZBUF.ZMSK || g_gs_format_table[frame.PSM].bpp != 16 || tf.trbpp > 16)
  {
    return false;
  }
  const uint32_t count = index_queue->count;
  const bool sprites = vertex_trace.prim_class == 3;
  if (!sprites && (vertex_trace.prim_class != 2 || count % 3 != 0 || !TrianglesFormQuads(true) || count < 7))
    return false;

  const GSDrawVertex* v = vertex_queue->buffer.get();
  const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);
  const int32_t ofx = static_cast<int32_t>(context->XYOFFSET.OFX);
  const float tw = static_cast<float>(1 << tex0.TW);
  // Texel columns of a vertex pair, the larger one rounded as the GS samples it.
  const auto texel_pair = [&](const GSDrawVertex& a, const GSDrawVertex& b, int32_t* ua, int32_t* ub) {
    if (prim->FST)
    {
      const bool a_larger = a.U > b.U;
      *ua = (a.U + (a_larger ? 9 : 0)) >> 4;
      *ub = (b.U + (a_larger ? 0 : 9)) >> 4;
      return;
    }
    const float sa = tw * a.S / b.Q, sb = tw * b.S / b.Q;
    const bool a_larger = sa > sb;
    *ua = static_cast<int32_t>(std::clamp(std::trunc(sa + (a_larger ? 0.6f : 0.0f)), 0.0f, 2048.0f));
    *ub = static_cast<int32_t>(std::clamp(std::trunc(sb + (a_larger ? 0.0f : 0.6f)), 0.0f, 2048.0f));
  };

  const auto texel = [&](const GSDrawVertex& a) {
    const float t = std::clamp(std::trunc(tw * a.S / a.Q), -65536.0f, 65536.0f);
    return prim->FST ? a.U >> 4 : static_cast<int32_t>(t);
  };

  const GIFRegCLAMP clamp = m_draw_regs.CLAMP;
  const bool region = clamp.WMS >= 2 || clamp.WMT >= 2;
  if (tf.bpp == 16 && (2 * tex0.TBW <= count || tex0.TBP0 == frame.FBP * 32 || region))
  {
    const GSDrawVertex& a = v[0];
    const GSDrawVertex& b = v[1];
    int32_t x0 = std::max(0, (a.X - ofx + 8) >> 4);
    if (x0 >= 2048)
      x0 = 0;
    int32_t u0, u1;
    texel_pair(a, b, &u0, &u1);
    const int32_t du = std::abs(u0 - u1);
    const int32_t dx = static_cast<int32_t>(b.X) - static_cast<int32_t>(a.X);
    const int32_t w = (std::abs(dx) + (dx >= 0 ? 9 : 0)) >> 4;
    const uint32_t minu = static_cast<uint32_t>(clamp.MINU), minv = static_cast<uint32_t>(clamp.MINV);
    // A region that keeps every bit of U still reads one half when MAXU sets bit 3.
    const bool repeats_half = (clamp.WMS == GSWrapMode::RegionRepeat && clamp.WMT == GSWrapMode::RegionRepeat && minu != 0 && minv != 0 &&
                               !(IsLowOnes(minu) && IsLowOnes(minv))) ||
                              ShuffleClampSelectsHalf(clamp);
    // Texture and screen eight columns apart: the other half of each 16-column group.
    if ((((x0 ^ u0) & 15) == 8 || repeats_half) && (w % 8 == 0 ? std::abs(w - du) <= 1 : m_skip_remaining > 50))
      return true;
  }

  if (fbmsk == 0)
  {
    // Each pair of vertices spans as many texels as pixels, in steps of eight, read from another
    // column than it writes.
    const uint32_t step = sprites ? 2 : 3;
    for (uint32_t i = 0; i + 1 < vertex_queue->tail; i += step)
    {
      const int32_t ua = texel(v[i]), ub = texel(v[i + 1]);
      const int32_t du = std::abs(ua - ub);
      const int32_t dx = std::abs(static_cast<int32_t>(v[i + 1].X) - static_cast<int32_t>(v[i].X));
      const int32_t px = (static_cast<int32_t>(v[i].X) - ofx + 8) / 16;
      if (du != dx >> 4 || du % 8 != 0 || (dx & 0x70) != 0 || px == ua)
        return false;
    }
    return true;
  }
  const GSTextureCache::Target* t = TargetOverDrawnFrame();
  return t ? t->is_32bit_format : fbmsk == 0;
}

const GSTextureCache::Target* GSRendererHW::TargetOverDrawnFrame()
{
  const GIFRegFRAME& frame = m_draw_regs.FRAME;
  const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32;
  return m_texture_cache->FindTargetOverlappingRange(
    fbp, GSLocalMemory::LastBlockOfRect(fbp, static_cast<uint32_t>(frame.FBW), static_cast<uint32_t>(frame.PSM),
                                        renderer_rect));
}

void GSRendererHW::DecideShuffleAfterLookup(GSHWDrawState& d)
{
  if (!d.possible_shuffle)
    return;
  const GSTextureCache::Source& src = *d.src;
  const GIFRegFRAME& frame = m_draw_regs.FRAME;
  const GIFRegTEX0& tex0 = m_draw_regs.TEX0;
  const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32;
  bool overlaps = false;
  if (const GSTextureCache::Target* origin = src.from_target)
  {
    const uint32_t base = static_cast<uint32_t>(src.from_target_TEX0.TBP0);
    const uint32_t fbw = static_cast<uint32_t>(frame.FBW), psm = static_cast<uint32_t>(frame.PSM);
    const uint32_t first = GSLocalMemory::FirstBlockOfRect(fbp, fbw, psm, renderer_rect);
    const uint32_t last = GSLocalMemory::LastBlockOfRect(fbp, fbw, psm, renderer_rect);
    overlaps = (first >= base && fbp < origin->UnwrappedEndBlock()) || (fbp < base && base <= last);
  }
  const uint32_t tex_bpp = g_gs_format_table[tex0.PSM].bpp;
  if (tex_bpp != 16 && !overlaps)
  {
    d.possible_shuffle = false;
    return;
  }
  if (src.from_target && g_gs_format_table[src.from_target->TEX0.PSM].bpp != 16)
    return;
  const bool same_base = tex0.TBP0 == fbp;
  if (m_skip_remaining == 0 && (same_base || !d.possible16 || !DrawIsOpaque() || (context->TEX1.MMIN & 1) ||
                                src.is_32bit_format || frame.FBMSK == 0))
  {
    d.possible_shuffle = same_base && d.possible16;
  }
}
