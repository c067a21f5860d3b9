#pragma once

// A plain model of what the GS does to one pixel, written from its rules in its own register
// terms: depth test, texture function, antialiased alpha, alpha test with its fail modes, fog,
// destination alpha test, blend, dither, colour clamp, FBA, frame masks and formats. Colours
// enter in the renderer's fixed point (vertex colour and fog as 128 x the 8-bit value), so that
// interpolated values can be checked exactly.

#include <cstdint>

namespace gsref {

struct PixelState
{
  uint32_t fpsm = 0x00;  // CT32, CT24, CT16, CT16S
  uint32_t zpsm = 0x30;  // Z32, Z24, Z16, Z16S
  uint32_t fbmsk = 0;
  bool zmsk = true;
  bool zte = false;
  uint32_t ztst = 1;  // 1 ALWAYS, 2 GEQUAL, 3 GREATER
  bool ate = false;
  uint32_t atst = 1, aref = 0, afail = 0;
  bool date = false, datm = false;
  bool tme = false;
  uint32_t tfx = 0;
  bool tcc = true;
  bool fge = false;
  uint32_t fogcol = 0;
  bool abe = false;
  uint32_t a = 0, b = 1, c = 0, d = 1, fix = 0x80;
  bool pabe = false, aa1 = false;
  bool dthe = false;
  uint64_t dimx = 0;
  bool colclamp = true;
  bool fba = false;
};

struct PixelInput
{
  int32_t colour[4];  // r, g, b, a: 128 x the 8-bit value
  uint32_t texel;     // RGBA8, with tme
  int32_t fog;        // 128 x F
  uint32_t z;
  int x, y;
  // An antialiased edge pixel carries its 16-bit coverage; interior pixels count as covered.
  bool edge;
  uint32_t coverage;
};

// Frame and depth values hold a pixel in its format's bits (the low 24 or 16 bits for the
// narrower formats); they are updated as the GS would.
void ShadePixel(const PixelState& s, const PixelInput& in, uint32_t& frame, uint32_t& depth);

// The DIMX entry of pixel (x, y): a signed 3-bit value.
int DitherValue(uint64_t dimx, int x, int y);

} // namespace gsref
