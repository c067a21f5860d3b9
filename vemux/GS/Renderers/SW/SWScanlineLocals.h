#pragma once

#include "vemux/GS/Renderers/SW/GSVertexSW.h"
#include "vemux/GS/Renderers/SW/SWDrawConstants.h"

#include <cstdint>

namespace VEMUX_ISA {

// What the setup-primitive function computes per primitive for the pixels of a step: for a span
// whose first pixel lies in lane i, lane k holds gradient x (k - i).
struct alignas(32) SWLaneOffsets
{
  float z[kSWStep];
  float s[kSWStep];  // or 16.16 integers with fst
  float t[kSWStep];  // or 16.16 integers with fst
  float q[kSWStep];
  uint32_t rb[kSWStep];
  uint32_t ga[kSWStep];
  uint32_t f[kSWStep];
};

// The working record of one rasterizer: the setup-primitive function fills the gradients, the
// per-draw preparation sets the draw's constants and the clamp vectors of a constant level of
// detail, and the draw-scanline and draw-edge functions only read it.
struct alignas(32) SWScanlineLocals
{
  SWLaneOffsets lanes[kSWStep];
  struct
  {
    float stq[4];  // s, t, q, fog, each times the step (integers with fst)
    uint32_t c_rb, c_ga;
    double z;
    int32_t f;
  } step;
  uint32_t sprite_z;
  int32_t sprite_f;
  alignas(32) uint32_t flat_rb[kSWStep];
  alignas(32) uint32_t flat_ga[kSWStep];
  // u four times then v four times in each 128-bit half.
  alignas(32) uint16_t lod_uv_min[2 * kSWStep];
  alignas(32) uint16_t lod_uv_max[2 * kSWStep];
  const SWDrawConstants* global;
};

// The argument lists every drawing function has, portable or specialised. They return nothing,
// allocate nothing, take no locks and cannot fail.
// A span [left, left + pixels) of row top; scan holds every attribute at (left, top). The
// draw-edge function has the same list, with the coverage in scan's first position word.
using SWDrawScanlineFn = void (*)(int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan,
                                  SWScanlineLocals& local);
// vertex[index[k]] are the primitive's vertices; dscan holds each attribute's change per pixel.
using SWSetupPrimFn = void (*)(const GSVertexSW* vertex, const uint16_t* index, const GSVertexSW& dscan,
                               SWScanlineLocals& local);

} // namespace VEMUX_ISA
