#pragma once

#include <cstdint>
#include <cstring>

#ifndef VEMUX_ISA
#error "The software renderer is compiled once per vector level."
#endif

namespace VEMUX_ISA {

// The 64-byte software vertex, four groups of four 32-bit lanes. The rasterizer's span and edge
// records have the same shape.
struct alignas(32) GSVertexSW
{
  // x, y in pixels relative to XYOFFSET. Points, lines and triangles: the exact depth as one f64
  // in lanes 2-3. Sprites: the depth as f32 (the 32-bit Z read as signed) and fog x 128.
  float p[4];
  // Not written by the vertex conversion.
  uint32_t w[4];
  // s, t, q (texels x 65536). Lane 3: fog x 128, or for sprites the depth limited to the depth
  // format's range, as raw bits.
  float t[4];
  // r, g, b, a, each 8-bit channel x 128.
  float c[4];

  double Depth() const
  {
    double d;
    std::memcpy(&d, &p[2], sizeof(d));
    return d;
  }
  void SetDepth(double d) { std::memcpy(&p[2], &d, sizeof(d)); }
  uint32_t SpriteDepthBits() const
  {
    uint32_t z;
    std::memcpy(&z, &t[3], sizeof(z));
    return z;
  }
};

static_assert(sizeof(GSVertexSW) == 64);

} // namespace VEMUX_ISA
