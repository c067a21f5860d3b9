#pragma once

#include "vemux/GS/Renderers/SW/SWPixelLanes.h"
#include "vemux/GS/Renderers/SW/SWScanlineLocals.h"

#include <cstdint>

namespace VEMUX_ISA {

// The interpolated texture coordinates of one step: 16.16 texel positions with fst, s, t and q
// to divide otherwise.
struct SWTexCoordLanes
{
  int32_t si[kSWStep];
  int32_t ti[kSWStep];
  float s[kSWStep];
  float t[kSWStep];
  float q[kSWStep];
  // A sprite without mip levels keeps one vertical bilinear weight for its whole row.
  int16_t sprite_vf;
};

// Texel coordinates, level of detail, wrapping, fetch and filtering of one step: the texel
// colour of every lane as 0..255 pairs.
void SWSampleTexture(const SWScanlineLocals& local, const SWTexCoordLanes& in, SWColourLanes& texel);

} // namespace VEMUX_ISA
