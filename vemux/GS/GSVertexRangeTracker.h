#pragma once

#include <cstdint>

class GSState;
struct GSDrawVertex;

// Lower or upper bounds of what a draw's vertices carry.
struct alignas(16) GSVertexBounds
{
  int32_t c[4];  // colour R, G, B, A (0-255)
  float p[4];    // x, y in pixels relative to XYOFFSET; z; fog
  float t[4];    // STQ: S/Q x 2^TW, T/Q x 2^TH, Q, Q; UV: U/16, V/16, U, V; untextured: 0
};

// The alpha range of a draw and the range before the alpha test narrowed it.
struct GSAlphaRange
{
  int32_t min, max;
  int32_t min_before_test, max_before_test;
};

// Per-draw bounds of the queued vertices, computed once per draw before the renderer draws:
// positions, depth, fog, colours and texture coordinates, which of them are constant, NaN
// texture coordinates, the texture level-of-detail range and the filtering the draw uses.
class GSVertexRangeTracker
{
public:
  explicit GSVertexRangeTracker(GSState& owner);

  // Analyses a draw of index_count indices into vertices (vertex_count of them stored); a draw
  // without indices leaves every member as it was.
  void Update(const GSDrawVertex* vertices, const uint16_t* indices, int vertex_count, uint32_t index_count,
              uint32_t prim_class);

  bool overflow_reported = false;
  GSState* owner;
  uint32_t prim_class = 7;
  GSVertexBounds min{}, max{};
  GSAlphaRange alpha{};  // filled by the draw analysis
  bool alpha_valid = false;
  // Bits 0-3 colour R constant (all four or none), 4-7 G, 8-11 B, 12-15 A, 16-19 the lanes of p,
  // 20-23 the lanes of t.
  uint32_t eq = 0;
  uint32_t nan = 0;  // a perspective-divided texture coordinate was NaN
  struct
  {
    uint8_t mag_linear : 1;
    uint8_t min_linear : 1;
    uint8_t lod_linear : 1;
    uint8_t linear : 1;
  } filter{};
  float lod_min = 0, lod_max = 0;
};

namespace GSVertexRangeEq
{
constexpr uint32_t kColour = 0xFFFF;
constexpr uint32_t kZ = 1u << 18;
constexpr uint32_t kTexture = 0xFu << 20;
} // namespace GSVertexRangeEq
