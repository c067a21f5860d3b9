#pragma once

#include "vemux/GS/Renderers/SW/SWDrawConstants.h"
#include "vemux/GS/Renderers/SW/SWLaneVector.h"

#include <cstdint>

// The colour function, the alpha test and fog of the specialised draw-scanline functions. A step's
// colour is two vectors of 16-bit words: rb (red low, blue high in each lane) and ga (green low,
// alpha high). Vertex colours are 128 times the channel, except the flat colour of an untextured
// draw, which its setup has already shifted down to the channel.

namespace VEMUX_ISA::SWLanes {

inline U16 Words(U32 v)
{
  return reinterpret_cast<U16>(v);
}

inline U32 Lanes(U16 v)
{
  return reinterpret_cast<U32>(v);
}

// The high word of each lane from hi, the low word from lo.
inline U16 HighWordFrom(U16 lo, U16 hi)
{
  const U16 high = Words(Splat(0xFFFF0000));
  return (lo & ~high) | (hi & high);
}

// floor(T x V / 16384), limited to 0..255: with V = 128 x C this is floor(T x C / 128).
inline U16 Modulate(U16 texel, U16 vertex)
{
  return Clamp255(MulHi(texel << 2, vertex));
}

// The source colour from the texel colour (0..255 per word) and the vertex colour, for one
// texture function; tfx 4 draws without a texture.
template <uint32_t Tfx, bool Tcc, bool Iip>
inline void ColourFunction(U16 texel_rb, U16 texel_ga, U16 vertex_rb, U16 vertex_ga, U16& rb, U16& ga)
{
  static_assert(Tfx == 0 || Tfx == 1 || Tfx == 4, "highlight functions are drawn by the portable function");
  if constexpr (Tfx == 4)
  {
    rb = Iip ? vertex_rb >> 7 : vertex_rb;
    ga = Iip ? vertex_ga >> 7 : vertex_ga;
  }
  else
  {
    rb = Tfx == 0 ? Modulate(texel_rb, vertex_rb) : texel_rb;
    ga = Tfx == 0 ? Modulate(texel_ga, vertex_ga) : texel_ga;
    if constexpr (!Tcc)
      ga = HighWordFrom(ga, vertex_ga >> 7);
  }
}

// The alpha test of a draw, chosen at run time from its selector, once per span: off when it
// passes every pixel or its fail action would change nothing the draw writes.
struct SWAlphaTest
{
  uint32_t atst;
  uint32_t afail;
  bool off;

  explicit SWAlphaTest(const SWDrawConstants& g)
  {
    const uint64_t sel = g.sel.key;
    atst = (sel >> 6) & 7;
    afail = (sel >> 9) & 3;
    const bool zwrite = (sel >> 35) & 1;
    const bool fwrite = (sel >> 32) & 1;
    const uint32_t fpsm = sel & 3;
    off = atst == 1 || (afail == 1 && !zwrite) || (afail == 2 && !fwrite) || (afail == 3 && !zwrite && fpsm == 1);
  }
};

// The alpha test of a step. Failing lanes join the pixel mask (KEEP), the depth write mask
// (FB_ONLY), the frame write mask (ZB_ONLY) or both, the frame only for its alpha byte
// (RGB_ONLY). Returns false when the step has no pixel left.
inline bool AlphaTest(const SWAlphaTest& test, const SWDrawConstants& g, U16 ga, U32& pixel_mask, U32& frame_mask,
                      U32& depth_mask)
{
  if (test.off)
    return true;
  const uint32_t atst = test.atst;
  const uint32_t afail = test.afail;
  const I32 a = reinterpret_cast<I32>(Lanes(ga) >> 16);
  const I32 ref = I32{} + g.aref[0];
  I32 fail;
  switch (atst)
  {
    case 0: fail = I32{} - 1; break;
    case 2:
    case 3: fail = a > ref; break;
    case 4: fail = a != ref; break;
    case 5:
    case 6: fail = a < ref; break;
    default: fail = a == ref; break;
  }
  const U32 f = reinterpret_cast<U32>(fail);
  switch (afail)
  {
    case 0:
      pixel_mask |= f;
      return !AllSet(pixel_mask);
    case 1: depth_mask |= f; break;
    case 2: frame_mask |= f; break;
    default:
      depth_mask |= f;
      frame_mask |= f & 0xFF000000;
      break;
  }
  return true;
}

// C' = FC + floor((C - FC) x F / 256) on red, green and blue; f holds F x 128 in every word.
inline void ApplyFog(const SWDrawConstants& g, U16 f, U16& rb, U16& ga)
{
  const U16 frb = Words(Splat(g.frb));
  const U16 fga = Words(Splat(g.fga));
  rb = frb + MulHi((rb - frb) << 1, f);
  const U16 green = fga + MulHi((ga - fga) << 1, f);
  ga = HighWordFrom(green, ga);
}

} // namespace VEMUX_ISA::SWLanes
