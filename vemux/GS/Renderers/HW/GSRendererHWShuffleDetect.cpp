// Channel-shuffle detection: narrow textured quads that read a 16-bit view of 32-bit pixels (or
// the reverse) move colour channels; which of the ten patterns a draw follows and which
// destination channels it writes from which half of each 16-pixel group.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// A quad's screen rectangle (exclusive right and bottom) and texture rectangle, oriented like
// the screen, in whole pixels and texels; `snapped` is the screen rectangle's integer part
// without the exclusive edges.
struct QuadRects
{
  GSRect s;
  GSRect t;
  GSRect snapped;
  GSRect tex_floor;
};

// Which bytes of the 16-pixel group a quad of width `w` starting at column `x0` writes under
// FBMSK: `a` and `b` the high and low byte of the blue-alpha half, `c` and `d` those of the
// red-green half.
struct HalfTerms
{
  bool a, b, c, d;
};

HalfTerms WrittenHalves(uint32_t fbmsk, int32_t w, int32_t x0)
{
  const uint32_t m = fbmsk;
  const uint32_t m16 = ((m >> 3) & 0x1F) | ((m >> 11) & 0x1F) << 5 | ((m >> 19) & 0x1F) << 10 | ((m >> 31) & 1) << 15;
  const bool lo = (m16 & 0xFF) != 0xFF, hi = (~m16 & 0xFF00) != 0;
  HalfTerms h{hi, lo, hi, lo};
  if (w <= 8)
  {
    const int32_t column = std::abs(x0) % 16;
    if (column == 0)
      h.a = h.b = false;
    else if (column == 8)
      h.c = h.d = false;
  }
  return h;
}

uint32_t Bit(bool on, uint32_t v)
{
  return on ? v : 0u;
}

// Each written channel from the same half of its own group.
uint32_t SameHalfRoute(const HalfTerms& h)
{
  return Bit(h.d, 0x10) | Bit(h.c, 0x20) | Bit(h.b, 0x40) | Bit(h.a, 0x80);
}

} // namespace

struct GSRendererHW::ShuffleQuads
{
  GSRendererHW& r;
  uint32_t stride;
  uint32_t count;

  bool At(uint32_t quad, QuadRects& q) const
  {
    const uint32_t first = quad * stride;
    if (first + stride > count)
      return false;
    GSDrawVertex a, b;
    if (!r.QuadFromPrimitive(r.vertex_queue->buffer.get(), r.index_queue->buffer.get() + first, a, b))
      return false;
    GSRectF rect{}, tex{};
    r.RectAndTexRectOfQuad(a, b, rect, tex, true);
    GSState::SnapRectToPixelGrid(rect, tex, true);
    q.snapped = {static_cast<int32_t>(rect.left), static_cast<int32_t>(rect.top), static_cast<int32_t>(rect.right),
                 static_cast<int32_t>(rect.bottom)};
    q.s = {q.snapped.left, q.snapped.top, q.snapped.right + 1, q.snapped.bottom + 1};
    q.tex_floor = {static_cast<int32_t>(std::floor(tex.left)), static_cast<int32_t>(std::floor(tex.top)),
                   static_cast<int32_t>(std::floor(tex.right)), static_cast<int32_t>(std::floor(tex.bottom))};
    const GSRect& f = q.tex_floor;
    q.t = {std::min(f.left, f.right), std::min(f.top, f.bottom), std::max(f.left, f.right) + 1,
           std::max(f.top, f.bottom) + 1};
    if (tex.right < tex.left)
      std::swap(q.t.left, q.t.right);
    if (tex.bottom < tex.top)
      std::swap(q.t.top, q.t.bottom);
    return true;
  }
};

bool GSRendererHW::ShuffleClampSelectsHalf(const GIFRegCLAMP& clamp, bool* minu_half)
{
  const uint32_t minu = static_cast<uint32_t>(clamp.MINU);
  const bool by_minu = clamp.WMS == GSWrapMode::RegionRepeat && (minu & 8) == 0 && (((minu & 0x3F7) | 8) & (minu + 9)) == 0;
  if (minu_half)
    *minu_half = by_minu;
  return clamp.WMS == GSWrapMode::RegionRepeat && (by_minu || clamp.MAXU == 8);
}

void GSRendererHW::ClassifyChannelShuffle()
{
  ShuffleResult result{};
  if (vertex_trace.prim_class == 2)
    result = ClassifyTriangleShuffle();
  else if (vertex_trace.prim_class == 3)
    result = ClassifySpriteShuffle();
  m_shuffle_kind = result.kind;
  m_shuffle_channels = result.channels;
  m_shuffle_extra = result.extra;
}

GSRendererHW::ShuffleResult GSRendererHW::ClassifySpriteShuffle()
{
  const uint32_t count = index_queue->count;
  if (count < 2 || count % 2 != 0)
    return {};
  return ClassifyShuffle(2, count / 2 == 1);
}

GSRendererHW::ShuffleResult GSRendererHW::ClassifyTriangleShuffle()
{
  const uint32_t count = index_queue->count;
  if (count < 6 || count % 6 != 0)
    return {};
  return ClassifyShuffle(6, count < 12);
}

GSRendererHW::ShuffleResult GSRendererHW::ClassifyShuffle(uint32_t stride, bool single)
{
  if (!prim->TME || g_gs_format_table[context->FRAME.PSM].bpp != 16)
    return {};
  const ShuffleQuads quads{*this, stride, index_queue->count};
  QuadRects ref;
  if (!quads.At(0, ref))
    return {};
  uint32_t skip = 0;
  // A first quad that mirrors its own eight columns is passed over.
  if (ref.snapped.right == ref.snapped.left + 7 && ref.t.right == ref.s.left && ref.t.left == ref.s.right)
  {
    skip = 1;
    if (!quads.At(1, ref))
      return {};
  }
  const GSRect& S = ref.s;
  const GSRect& T = ref.t;
  const int32_t w = S.right - S.left, h = S.bottom - S.top;
  const int32_t tw = std::abs(T.right - T.left), th = std::abs(T.bottom - T.top);
  int32_t t = std::abs(S.left - T.left);
  const uint32_t tex_bpp = g_gs_format_table[m_draw_regs.TEX0.PSM].bpp;
  const bool k8 = w == 2 && h == 2 && tw == 1 && th == 1 && tex_bpp == 16 &&
                  g_gs_format_table[m_draw_regs.FRAME.PSM].bpp == 16 && single;
  if (!((w == tw || k8) && (k8 || w % 8 == 0)))
    return {};
  t %= 16;

  // Screen steps in x match texture steps in y and the reverse.
  auto walk = [&]() {
    QuadRects n;
    if (w != 8 || h != 8 || tw != 8 || th != 8 || !quads.At(skip + 1, n))
      return false;
    return std::abs(n.snapped.left - S.left) == std::abs(n.t.top - T.top) &&
           std::abs(n.snapped.top - S.top) == std::abs(n.t.left - T.left);
  };
  auto next_at = [&](int32_t d) {
    QuadRects n;
    if (!quads.At(skip + 1, n))
      return false;
    const GSRect ns = {n.snapped.left, n.snapped.top, n.snapped.right + 1, n.snapped.bottom};
    GSRect nt = n.tex_floor;
    if (nt.right < nt.left)
      nt = {nt.right, nt.bottom, nt.left, nt.top};
    return (std::abs(ns.left - S.right) == d && std::abs(nt.left - T.right) == d) ||
           (std::abs(S.left - ns.right) == d && std::abs(T.left - nt.right) == d);
  };
  auto split = [&]() {
    QuadRects a, b;
    return walk() && quads.At(skip + 1, a) && quads.At(skip + 2, b) && a.snapped.bottom - b.snapped.top == -17;
  };

  const GIFRegCLAMP clamp = m_draw_regs.CLAMP;
  const uint32_t maxu = static_cast<uint32_t>(clamp.MAXU);
  bool minu_half = false;
  const bool clamp_half = ShuffleClampSelectsHalf(clamp, &minu_half);
  const uint32_t fbmsk = static_cast<uint32_t>(context->FRAME.FBMSK);

  if (tex_bpp == 32)
  {
    if (walk() && fbmsk == 0xFFFF)
      return {7, 0x100, 0};
    return {};
  }

  uint32_t kind = 0;
  bool page_edges = true;
  const bool paired = single || next_at(0) || next_at(8);
  if (k8)
    kind = 8;
  else if (t == 8 && paired && clamp.WMS != GSWrapMode::RegionRepeat)
    kind = 2;
  else if (t == 0 && paired && fbmsk != 0 && (fbmsk & (fbmsk + 1)) == 0 &&
           m_draw_regs.TEX0.TBP0 != m_draw_regs.FRAME.FBP * 32 && DrawIsOpaque() && !vertex_trace.filter.lod_linear)
    kind = 1;
  else if (clamp_half)
    kind = 3;
  else if ((clamp.U64 & 0x3FFF3) == 0xF3 && w == 16 && static_cast<int32_t>(maxu & 0x3F0) == S.left && single)
  {
    kind = 4;
    page_edges = false;
  }
  else if (t == 0 && w == 16 && tw == 16 && (S.left < S.right) != (T.left < T.right))
    kind = 5;
  else if (split())
    kind = 9;
  else if (walk())
    kind = 6;
  else
    return {};

  // Which halves of the 16-bit pixels the frame mask leaves writable.
  const HalfTerms halves = WrittenHalves(static_cast<uint32_t>(m_draw_regs.FRAME.FBMSK), w, S.left);
  const bool a = halves.a, b = halves.b, c = halves.c, d = halves.d;
  uint32_t bits;
  if (kind == 3)
  {
    // MINU clearing bit 3 reads the half MAXU's bit 3 names.
    if (minu_half && (maxu & 8) == 0)
      bits = Bit(d, 0x10) | Bit(b, 0x1) | Bit(c, 0x20) | Bit(a, 0x4);
    else if (maxu == 8 || minu_half)
      // Every column reads the blue-alpha half: the blue-alpha columns keep their own bytes, the
      // red-green columns take them across.
      bits = Bit(b, 0x40) | Bit(d, 0x2) | Bit(a, 0x80) | Bit(c, 0x8);
    else
      bits = 0;
  }
  else if (t != 0 || kind == 5)
  {
    bits = Bit(b, 0x1) | Bit(d, 0x2) | Bit(a, 0x4) | Bit(c, 0x8);
  }
  else
  {
    bits = SameHalfRoute(halves);
  }

  if (context->FRAME.FBP * 32 == context->TEX0.TBP0)
  {
    bits &= 0x10F;
  }
  else if (page_edges && w >= 16 && t == 8)
  {
    // A quad that straddles a 64-pixel page edge writes only the half inside the page.
    const int32_t x = S.left, tx = T.left;
    const int32_t rx = (x + 32) & ~63, rtx = (tx + 32) & ~63;
    if ((tx - rtx == 8 && x == rx) || (x - rx == -8 && tx == rtx))
    {
      if (bits & 0x41)
        bits &= (bits & 0x184) ? ~0x1C5u : ~0x41u;
      else if (bits & 0x184)
        bits &= ~0x1C5u;
    }
    else if ((x - rx == 8 && tx == rtx) || (x == rx && tx - rtx == -8))
    {
      if (bits & 0x12)
        bits &= (bits & 0x28) ? ~0x3Au : ~0x12u;
      else if (bits & 0x28)
        bits &= ~0x3Au;
    }
  }
  return {kind, bits, 0};
}

void GSRendererHW::RefineChannelShuffleForSource(const GSTextureCache::Target* rt, const GSTextureCache::Source* src)
{
  if (!rt || !m_texture_in_use || g_gs_format_table[m_draw_regs.FRAME.PSM].bpp != 16)
    m_shuffle_kind = 0;
  const uint32_t fbmsk = static_cast<uint32_t>(m_draw_regs.FRAME.FBMSK);
  if (m_shuffle_kind != 0)
  {
    if (src && src->is_32bit_format)
      return;
    if (m_draw_regs.TEX0.TBP0 != m_draw_regs.FRAME.FBP * 32 && rt->is_32bit_format && DrawIsOpaque() &&
        !vertex_trace.filter.lod_linear && fbmsk != 0 && (fbmsk & (fbmsk + 1)) == 0)
    {
      m_shuffle_extra = 1;
      return;
    }
    m_shuffle_kind = 0;
    return;
  }
  const uint32_t pc = vertex_trace.prim_class;
  if (rt && IsCopyBetween32BitData(rt->is_32bit_format, src))
  {
    // A plain 16-bit copy between 32-bit data: each 16-bit pixel keeps its half, as far as the
    // mask and the first quad's columns let it be written.
    m_shuffle_kind = 10;
    const ShuffleQuads quads{*this, pc == 2 ? 6u : 2u, index_queue->count};
    QuadRects ref;
    const bool known = quads.At(0, ref);
    m_shuffle_channels =
      SameHalfRoute(WrittenHalves(fbmsk, known ? ref.s.right - ref.s.left : 16, known ? ref.s.left : 0));
  }
}

bool GSRendererHW::IsCopyBetween32BitData(bool target_32bit, const GSTextureCache::Source* src)
{
  // Sprites are quads by themselves; triangles must pair up into them.
  const uint32_t pc = vertex_trace.prim_class;
  return prim->TME && (pc == 3 || (pc == 2 && TrianglesFormQuads(true))) &&
         g_gs_format_table[m_draw_regs.TEX0.PSM].bpp == 16 && g_gs_format_table[m_draw_regs.FRAME.PSM].bpp == 16 &&
         src && src->is_32bit_format && target_32bit;
}
