#pragma once

#include "vemux/GS/Renderers/SW/SWPixelLanes.h"

#include <cstdint>

namespace VEMUX_ISA {

// The colour stages of the portable pipeline for one step, each reading the draw's selector.
// vertex is the interpolated colour (8.7, or 8-bit for a flat untextured draw), texel the sampled
// texture colour (0..255); the result is built in out.

// Green and alpha after the texture function.
void SWTextureFunctionGA(const SWDrawConstants& g, const SWColourLanes& vertex, const SWColourLanes& texel,
                         SWColourLanes& out);
// The antialiased alpha: coverage in place of alpha (only of alpha 1.0 when blending is on).
void SWCoverageAlpha(const SWDrawConstants& g, int16_t coverage, SWColourLanes& out);
// Red, blue (and for the highlights green) after the texture function, then fog.
void SWCombineColour(const SWDrawConstants& g, const SWColourLanes& vertex, const SWColourLanes& texel,
                     const uint16_t (&fog)[kSWStep], SWColourLanes& out);
// The blend with the frame pixels fd.
void SWBlend(const SWDrawConstants& g, const uint32_t (&fd)[kSWStep], SWColourLanes& colour);
// The 16-bit frame's dither of row top.
void SWDither(const SWDrawConstants& g, int32_t top, SWColourLanes& colour);
// The pixels in the frame format's layout (5:5:5:1 in the low 16 bits for a 16-bit frame),
// colours wrapped or saturated by the colour clamp.
void SWPackColour(const SWDrawConstants& g, const SWColourLanes& colour, uint32_t (&c)[kSWStep]);

} // namespace VEMUX_ISA
