// Whether a triangle list is really a set of rectangles: pairs of right triangles that share
// their diagonal, in rows or columns that touch (or, in the strict form, follow each other with
// 8-pixel gaps).
#include "vemux/GS/GSShapeGeometry.h"

#include <algorithm>

namespace GSShapeGeometry
{

namespace {

bool SameX(const GSDrawVertex& p, const GSDrawVertex& q, Match match)
{
  return p.X == q.X && (match == Match::Position || (match == Match::PositionAndUv ? p.U == q.U : p.S == q.S));
}

bool SameY(const GSDrawVertex& p, const GSDrawVertex& q, Match match)
{
  return p.Y == q.Y && (match == Match::Position || (match == Match::PositionAndUv ? p.V == q.V : p.T == q.T));
}

// By the mask of equal coordinates of a triangle (q0, q1, q2): bit 0 q1.X = q0.X, 1 q1.Y = q0.Y,
// 2 q2.X = q0.X, 3 q2.Y = q0.Y. An entry holds the equalities q1 and q2 still need (bit 0 X,
// bit 1 Y), the diagonal end that shares X with the right angle (bits 3-4) and, through the
// pair table (bits 2-4), the right-angle vertex and the diagonal end that shares its Y.
constexpr uint8_t kCornerTable[16] = {0, 2, 21, 2, 6, 2, 16, 16, 13, 8, 13, 8, 6, 8, 16, 8};
constexpr uint8_t kPairTable[8][2] = {{1, 2}, {2, 1}, {0, 2}, {2, 0}, {0, 1}, {1, 0}, {0, 0}, {0, 0}};

struct RightTriangle
{
  int corner, x_end, y_end;  // the right angle and the diagonal ends sharing its X and its Y
};

bool FindRightTriangle(const GSDrawVertex* const* q, Match match, RightTriangle& out)
{
  const uint32_t mask = (SameX(*q[1], *q[0], match) ? 1 : 0) | (SameY(*q[1], *q[0], match) ? 2 : 0) |
                        (SameX(*q[2], *q[0], match) ? 4 : 0) | (SameY(*q[2], *q[0], match) ? 8 : 0);
  if (mask == 0)
    return false;
  const uint32_t e = kCornerTable[mask];
  if (((e & 1) && !SameX(*q[1], *q[2], match)) || ((e & 2) && !SameY(*q[1], *q[2], match)))
    return false;
  out = {kPairTable[e >> 2][0], static_cast<int>(e >> 3), kPairTable[e >> 2][1]};
  return true;
}

bool SamePoint(const GSDrawVertex& p, const GSDrawVertex& q, Match match)
{
  return SameX(p, q, match) && SameY(p, q, match);
}

} // namespace

bool FindRectanglePair(const GSDrawVertex* const* tri, Match match, RectanglePair& out)
{
  RightTriangle first, second;
  if (!FindRightTriangle(tri, match, first) || !FindRightTriangle(tri + 3, match, second))
    return false;
  // The diagonal is shared, with its ends swapped between the two triangles.
  if (!SamePoint(*tri[first.x_end], *tri[3 + second.y_end], match) ||
      !SamePoint(*tri[first.y_end], *tri[3 + second.x_end], match))
  {
    return false;
  }
  out.corner[0] = first.corner;
  out.corner[1] = 3 + second.corner;
  return true;
}

GSRect CornerRect(const GSDrawVertex& a, const GSDrawVertex& b)
{
  return {std::min<int32_t>(a.X, b.X), std::min<int32_t>(a.Y, b.Y), std::max<int32_t>(a.X, b.X),
          std::max<int32_t>(a.Y, b.Y)};
}

} // namespace GSShapeGeometry

namespace {

using namespace GSShapeGeometry;

// Two triangles of any shape that make a quadrilateral which does not fold over: they share an
// edge and lie on its two sides.
bool TwoTrianglesFormQuad(const GSDrawVertex* const* t)
{
  static constexpr int kEdges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  for (const auto& e1 : kEdges)
  {
    for (const auto& e2 : kEdges)
    {
      const GSDrawVertex& p = *t[e1[0]];
      const GSDrawVertex& q = *t[e1[1]];
      const uint32_t d = XY(*t[3 + e2[0]]), f = XY(*t[3 + e2[1]]);
      if (!((XY(p) == d && XY(q) == f) || (XY(p) == f && XY(q) == d)))
        continue;
      const GSDrawVertex& o1 = *t[3 - e1[0] - e1[1]];
      const GSDrawVertex& o2 = *t[3 + 3 - e2[0] - e2[1]];
      return OppositeSides(Side(p, q, o1), Side(p, q, o2));
    }
  }
  return false;
}

// Whether the rectangle r of a pair continues the previous pair's rectangle: in the same row
// (touching, or shift to the right in the strict form) or the next row with the same columns.
bool JoinsPrevious(const GSRect& r, const GSRect& prev, int32_t shift)
{
  const GSRect moved = {r.left - shift, r.top, r.right - shift, r.bottom};
  const bool one_row_contact = (r.top == prev.bottom) != (r.bottom == prev.top);
  const bool same_columns = moved.left == prev.left && moved.right == prev.right;
  if (r.top != prev.top || r.bottom != prev.bottom)
    return same_columns && one_row_contact;
  return ((moved.left == prev.right) != (moved.right == prev.left)) || (same_columns && one_row_contact);
}

} // namespace

bool GSState::TrianglesFormQuads(bool strict)
{
  uint8_t& checked = strict ? quads_checked_strict : quads_checked;
  uint8_t& answer = strict ? quads_strict : quads;
  if (checked)
    return answer;
  checked = 1;

  const uint32_t n = index_queue->count;
  const GSDrawVertex* v = vertex_queue->buffer.get();
  const uint16_t* idx = index_queue->buffer.get();
  const GSDrawVertex* tri[6];

  bool result = true;
  if (n % 6 != 0)
  {
    result = false;
  }
  else if (n == 6)
  {
    GatherSix(v, idx, 0, tri);
    result = TwoTrianglesFormQuad(tri);
  }
  else
  {
    // Eight pixels, in 12.4.
    const int32_t shift = strict ? 128 : 0;
    GSRect prev{};
    for (uint32_t i = 0; i < n && result; i += 6)
    {
      GatherSix(v, idx, i, tri);
      RectanglePair pair;
      if (!FindRectanglePair(tri, Match::Position, pair))
      {
        result = false;
        break;
      }
      const GSRect r = CornerRect(*tri[pair.corner[0]], *tri[pair.corner[1]]);
      if (i > 0 && !JoinsPrevious(r, prev, shift))
        result = false;
      prev = r;
    }
  }
  answer = result ? 1 : 0;
  return result;
}
