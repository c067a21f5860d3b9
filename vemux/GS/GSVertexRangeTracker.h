#pragma once

#include "common/VectorIsa.h"

#include <cstdint>

class GSState;
struct GSDrawVertex;

// Lower or upper bounds of a draw's vertices.
struct GSVertexBounds
{
  alignas(16) int32_t c[4];  // R, G, B, A, each 0-255
  alignas(16) float p[4];    // x, y in pixels relative to XYOFFSET; Z (unsigned); FOG (signed)
  alignas(16) float t[4];    // S/Q x 2^TW, T/Q x 2^TH, Q, Q; or U / 16, V / 16, U, V; or 0
};

// A draw's alpha range, filled by the draw analysis.
struct GSAlphaRange
{
  int32_t min, max;
  int32_t min_before_test, max_before_test;
};

// Which texture filters a draw uses.
struct GSTextureFilterFlags
{
  uint32_t mag_linear : 1;
  uint32_t min_linear : 1;
  uint32_t lod_linear : 1;  // the GS's own choice at the draw's level of detail
  uint32_t linear : 1;      // after the "filter" option
};

// The bounds of everything the vertices of one draw carry, computed once per draw before the
// renderer draws it. The per-vertex walk is compiled per vector level and specialised per
// primitive class and the PRIM bits that change what is read; every build gives the same results.
class GSVertexRangeTracker
{
public:
  // Folds the indexed vertices into min, max and nan.
  using FindMinMaxFn = void (*)(GSVertexRangeTracker& tracker, const GSDrawVertex* vertices,
                                const uint16_t* indices, uint32_t index_count);

  explicit GSVertexRangeTracker(GSState& owner);

  // Analyses a draw: the vertex buffer with its tail as vertex_count, the index buffer, and the
  // primitive class of the draw's PRIM type. An empty draw changes nothing.
  void Update(const GSDrawVertex* vertices, const uint16_t* indices, int32_t vertex_count, uint32_t index_count,
              uint32_t prim_class);

  // Slot of the walk for a draw: COLOUR x 32 + FST x 16 + TME x 8 + IIP x 4 + class.
  static uint32_t Slot(uint32_t prim_class, bool iip, bool tme, bool fst, bool colour)
  {
    return (colour ? 32u : 0u) + (fst ? 16u : 0u) + (tme ? 8u : 0u) + (iip ? 4u : 0u) + prim_class;
  }

  bool overflow_reported;
  GSState* owner;
  FindMinMaxFn find_min_max[64];
  uint32_t prim_class;
  GSVertexBounds min, max;
  GSAlphaRange alpha;
  bool alpha_valid;
  // Bits 0-15 colour channels (four per channel), 16-19 x, y, z, f, 20-23 the texture lanes: set
  // where the lower and upper bounds are equal.
  uint32_t eq;
  // Non-zero when a perspective-divided texture coordinate or Q was NaN.
  uint32_t nan;
  GSTextureFilterFlags filter;
  float lod_min, lod_max;
};

namespace GSVertexRangeEq
{
constexpr uint32_t kColour = 0xFFFF;
constexpr uint32_t kZ = 1u << 18;
constexpr uint32_t kTexture = 0xFu << 20;
} // namespace GSVertexRangeEq

VEMUX_DECLARE_PER_ISA(
  namespace GSVertexRangeBuild {
    // Writes all 64 walks of the tracker's table with this build's.
    void InstallMinMaxFunctions(GSVertexRangeTracker& tracker);
  }
)
