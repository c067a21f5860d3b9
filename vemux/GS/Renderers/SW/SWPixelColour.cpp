#include "vemux/GS/Renderers/SW/SWPixelColour.h"

#include <algorithm>
#include <cstring>

// Products of colours are high halves of 16 x 16-bit products: an 8.7 vertex colour times a texel
// shifted left by 2, a colour difference shifted left by 2 times an alpha shifted left by 7, or a
// doubled difference times the 8.7 fog factor, each giving the 8-bit result the GS rule asks for.

namespace VEMUX_ISA {

namespace {

int16_t Shr7(int16_t v)
{
  return static_cast<int16_t>(static_cast<uint16_t>(v) >> 7);
}

int16_t Modulate(int16_t vertex, int16_t texel)
{
  return SWMulHi(vertex, SWWrap16(texel << 2));
}

} // namespace

void SWTextureFunctionGA(const SWDrawConstants& g, const SWColourLanes& vertex, const SWColourLanes& texel,
                         SWColourLanes& out)
{
  const SWDrawSelector sel = g.sel;
  for (int k = 0; k < kSWStep; k++)
  {
    const int G = 2 * k, A = 2 * k + 1;
    const int16_t vertex_alpha = Shr7(vertex.ga[A]);
    switch (sel.tfx)
    {
      case 0:
        out.ga[G] = SWSat8(Modulate(vertex.ga[G], texel.ga[G]));
        out.ga[A] = sel.tcc ? SWSat8(Modulate(vertex.ga[A], texel.ga[A])) : vertex_alpha;
        break;
      case 1:
      case 3:
        out.ga[G] = texel.ga[G];
        out.ga[A] = sel.tcc ? texel.ga[A] : vertex_alpha;
        break;
      case 2:
        out.ga[G] = texel.ga[G];
        out.ga[A] = sel.tcc ? std::min<int16_t>(SWWrap16(texel.ga[A] + vertex_alpha), 255) : vertex_alpha;
        break;
      default:
        out.ga[G] = sel.iip ? Shr7(vertex.ga[G]) : vertex.ga[G];
        out.ga[A] = sel.iip ? vertex_alpha : vertex.ga[A];
        break;
    }
  }
}

void SWCoverageAlpha(const SWDrawConstants& g, int16_t coverage, SWColourLanes& out)
{
  for (int k = 0; k < kSWStep; k++)
  {
    if (!g.sel.abe || out.ga[2 * k + 1] == 0x80)
      out.ga[2 * k + 1] = coverage;
  }
}

void SWCombineColour(const SWDrawConstants& g, const SWColourLanes& vertex, const SWColourLanes& texel,
                     const uint16_t (&fog)[kSWStep], SWColourLanes& out)
{
  const SWDrawSelector sel = g.sel;
  for (int k = 0; k < kSWStep; k++)
  {
    const int R = 2 * k, B = 2 * k + 1, G = 2 * k;
    switch (sel.tfx)
    {
      case 0:
        out.rb[R] = SWSat8(Modulate(vertex.rb[R], texel.rb[R]));
        out.rb[B] = SWSat8(Modulate(vertex.rb[B], texel.rb[B]));
        break;
      case 1:
        out.rb[R] = texel.rb[R];
        out.rb[B] = texel.rb[B];
        break;
      case 2:
      case 3:
      {
        const int16_t af = Shr7(vertex.ga[2 * k + 1]);
        out.rb[R] = SWSat8(SWWrap16(Modulate(vertex.rb[R], texel.rb[R]) + af));
        out.rb[B] = SWSat8(SWWrap16(Modulate(vertex.rb[B], texel.rb[B]) + af));
        out.ga[G] = SWSat8(SWWrap16(Modulate(vertex.ga[G], texel.ga[G]) + af));
        break;
      }
      default:
        out.rb[R] = sel.iip ? Shr7(vertex.rb[R]) : vertex.rb[R];
        out.rb[B] = sel.iip ? Shr7(vertex.rb[B]) : vertex.rb[B];
        break;
    }
  }
  if (!sel.fge)
    return;
  // Fog factor 0 gives the fog colour, 128 x 255 almost the pixel's own.
  const int16_t fog_rb[2] = {SWLow(g.frb), SWHigh(g.frb)};
  const int16_t fog_g = SWLow(g.fga);
  for (int k = 0; k < kSWStep; k++)
  {
    const int16_t f = static_cast<int16_t>(fog[k]);
    for (int h = 0; h < 2; h++)
    {
      int16_t& c = out.rb[2 * k + h];
      c = SWWrap16(fog_rb[h] + SWMulHi(SWWrap16((c - fog_rb[h]) * 2), f));
    }
    int16_t& green = out.ga[2 * k];
    green = SWWrap16(fog_g + SWMulHi(SWWrap16((green - fog_g) * 2), f));
  }
}

void SWBlend(const SWDrawConstants& g, const uint32_t (&fd)[kSWStep], SWColourLanes& colour)
{
  const SWDrawSelector sel = g.sel;
  const uint32_t a = sel.abea, b = sel.abeb, c = sel.abec, d = sel.abed;
  SWColourLanes dst{};
  if (a == 1 || b == 1 || c == 1 || d == 1)
  {
    for (int k = 0; k < kSWStep; k++)
    {
      uint32_t rb, ga;
      if (sel.fpsm == 2)
      {
        // 5:5:5:1 to 8-bit channels; the alpha bit reads as 0x80 or 0.
        rb = ((fd[k] << 3) & 0xF8) | ((fd[k] << 9) & 0xF80000);
        ga = ((fd[k] >> 2) & 0xF8) | ((fd[k] << 8) & 0x800000);
      }
      else
      {
        rb = fd[k] & 0x00FF00FF;
        ga = (fd[k] >> 8) & 0x00FF00FF;
      }
      dst.rb[2 * k] = SWLow(rb);
      dst.rb[2 * k + 1] = SWHigh(rb);
      dst.ga[2 * k] = SWLow(ga);
      dst.ga[2 * k + 1] = SWHigh(ga);
    }
  }

  const SWColourLanes src = colour;
  // A reserved factor selector (3) uses the fixed factor.
  const auto blend = [&](int16_t s, int16_t dv, int16_t s_alpha, int16_t d_alpha, int16_t fix) -> int16_t {
    const auto term = [&](uint32_t sel_value) -> int16_t { return sel_value == 1 ? dv : sel_value == 2 ? 0 : s; };
    if (a == b)
      return term(d);
    int16_t x = term(a);
    if (b < 2)
      x = SWWrap16(x - (b == 1 ? dv : s));
    if (!(c == 1 && sel.fpsm == 1))
    {
      const int16_t factor = c == 0 ? SWWrap16(s_alpha << 7) : c == 1 ? SWWrap16(d_alpha << 7) : fix;
      x = SWMulHi(SWWrap16(x << 2), factor);
    }
    if (d < 2)
      x = SWWrap16(x + (d == 1 ? dv : s));
    return x;
  };

  for (int k = 0; k < kSWStep; k++)
  {
    const int16_t s_alpha = src.ga[2 * k + 1], d_alpha = dst.ga[2 * k + 1];
    // Without bit 7 of the source alpha, pixel alpha blending leaves the colour alone.
    if (sel.pabe && !(s_alpha & 0x80))
      continue;
    for (int h = 0; h < 2; h++)
    {
      const int i = 2 * k + h;
      const int16_t fix = static_cast<int16_t>(g.afix[i % 8]);
      colour.rb[i] = blend(src.rb[i], dst.rb[i], s_alpha, d_alpha, fix);
    }
    const int16_t fix_g = static_cast<int16_t>(g.afix[(2 * k) % 8]);
    colour.ga[2 * k] = blend(src.ga[2 * k], dst.ga[2 * k], s_alpha, d_alpha, fix_g);
    // Only a 24-bit frame takes the blended alpha; the others keep the source alpha.
    if (sel.fpsm == 1)
    {
      const int16_t fix_a = static_cast<int16_t>(g.afix[(2 * k + 1) % 8]);
      colour.ga[2 * k + 1] = blend(src.ga[2 * k + 1], dst.ga[2 * k + 1], s_alpha, d_alpha, fix_a);
    }
  }
}

void SWDither(const SWDrawConstants& g, int32_t top, SWColourLanes& colour)
{
  // Row r: eight 16-bit values for red and blue of four lanes, then the same for green and
  // alpha (alpha 0); the row repeats every four pixels.
  int16_t row[16];
  std::memcpy(row, g.dimx + 32 * (top & 3), sizeof(row));
  for (int k = 0; k < kSWStep; k++)
  {
    for (int h = 0; h < 2; h++)
    {
      const int j = 2 * (k % 4) + h;
      colour.rb[2 * k + h] = SWWrap16(colour.rb[2 * k + h] + row[j]);
      colour.ga[2 * k + h] = SWWrap16(colour.ga[2 * k + h] + row[8 + j]);
    }
  }
}

void SWPackColour(const SWDrawConstants& g, const SWColourLanes& colour, uint32_t (&c)[kSWStep])
{
  const SWDrawSelector sel = g.sel;
  for (int k = 0; k < kSWStep; k++)
  {
    int16_t r = colour.rb[2 * k], b = colour.rb[2 * k + 1], gr = colour.ga[2 * k], a = colour.ga[2 * k + 1];
    // Without the colour clamp, channels wrap to their low 8 bits.
    if (!sel.cclamp)
    {
      r &= 0xFF;
      gr &= 0xFF;
      b &= 0xFF;
      a &= 0xFF;
    }
    uint32_t v = uint32_t{SWSat8(r)} | uint32_t{SWSat8(gr)} << 8 | uint32_t{SWSat8(b)} << 16 | uint32_t{SWSat8(a)} << 24;
    if (sel.fba && sel.fpsm != 1)
      v |= 0x80000000;
    if (sel.fpsm == 2)
      v = ((v & 0x00F800F8) >> 3) | ((v & 0x8000F800) >> 6) | ((v & 0x00F800F8) >> 9) | ((v & 0x8000F800) >> 16);
    c[k] = v;
  }
}

} // namespace VEMUX_ISA
