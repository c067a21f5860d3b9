#pragma once

#include "vemux/GS/GSState.h"

#include <cstdint>

// Geometry shared by the shape queries: positions are the 12.4 X and Y of the queued vertices.
namespace GSShapeGeometry
{

// X and Y as one word, compared as a whole.
inline uint32_t XY(const GSDrawVertex& v)
{
  return v.X | uint32_t{v.Y} << 16;
}

// cross(o - base, end - base). Differences of 16-bit coordinates multiply past 32 bits; the
// product wraps at 32 bits, computed unsigned so that the wrap is defined.
inline int32_t Side(const GSDrawVertex& base, const GSDrawVertex& end, const GSDrawVertex& o)
{
  const uint32_t ux = static_cast<uint32_t>(o.X - base.X), uy = static_cast<uint32_t>(o.Y - base.Y);
  const uint32_t vx = static_cast<uint32_t>(end.X - base.X), vy = static_cast<uint32_t>(end.Y - base.Y);
  return static_cast<int32_t>(ux * vy - uy * vx);
}

// One negative, the other zero or positive.
inline bool OppositeSides(int32_t a, int32_t b)
{
  return (a < 0) != (b < 0);
}

// What must agree for two vertices to share a coordinate: the position alone, or also the
// texture coordinate of that axis (U with X and V with Y, or S with X and T with Y).
enum class Match
{
  Position,
  PositionAndUv,
  PositionAndSt,
};

// Two triangles (six vertices, three each) that make an axis-aligned rectangle: each has a
// right angle with its legs on the axes, and they share the diagonal. corner[0] (0-2) and
// corner[1] (3-5) are the right-angle vertices.
struct RectanglePair
{
  int corner[2];
};

bool FindRectanglePair(const GSDrawVertex* const* tri, Match match, RectanglePair& out);

// The six vertices indices[i] to indices[i + 5] name.
inline void GatherSix(const GSDrawVertex* vertices, const uint16_t* indices, uint32_t i, const GSDrawVertex* (&out)[6])
{
  for (int k = 0; k < 6; k++)
    out[k] = &vertices[indices[i + k]];
}

// The rectangle spanned by the two corners, (min X, min Y, max X, max Y).
GSRect CornerRect(const GSDrawVertex& a, const GSDrawVertex& b);

} // namespace GSShapeGeometry
