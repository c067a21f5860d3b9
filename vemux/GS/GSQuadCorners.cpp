// The corners of a draw that is a single rectangle, the screen and texture rectangles they
// span, and both snapped to the pixel grid.
#include "vemux/GS/GSShapeGeometry.h"

#include "vemux/GS/GSRegisterCodes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

void SwapX(GSRectF& r)
{
  std::swap(r.left, r.right);
}

void SwapY(GSRectF& r)
{
  std::swap(r.top, r.bottom);
}

// The last covered pixel of a half-open range: a whole end is not covered.
float LastPixel(float end)
{
  const float f = std::floor(end);
  return f == end ? f - 1 : f;
}

// Texels per pixel along one axis; a rectangle without extent on the axis has no slope (the
// texture rectangle stays as it is there, instead of becoming infinite or NaN).
float Slope(float tex_lo, float tex_hi, float lo, float hi)
{
  return hi != lo ? (tex_hi - tex_lo) / (hi - lo) : 0.0f;
}

} // namespace

bool GSState::QuadFromPrimitive(const GSDrawVertex* vertices, const uint16_t* indices, GSDrawVertex& a,
                                GSDrawVertex& b)
{
  using namespace GSShapeGeometry;
  if (vertex_trace.prim_class == GSPrimClass::Sprite)
  {
    a = vertices[indices[0]];
    b = vertices[indices[1]];
    return true;
  }
  if (vertex_trace.prim_class != GSPrimClass::Triangle)
    return false;

  // A textured rectangle has its texture coordinates on the same axes as its positions.
  const Match match = !prim->TME ? Match::Position : prim->FST ? Match::PositionAndUv : Match::PositionAndSt;
  const GSDrawVertex* tri[6];
  GatherSix(vertices, indices, 0, tri);
  RectanglePair pair;
  if (!FindRectanglePair(tri, match, pair))
    return false;
  a = *tri[pair.corner[0]];
  b = *tri[pair.corner[1]];
  return true;
}

void GSState::RectAndTexRectOfQuad(const GSDrawVertex& a, const GSDrawVertex& b, GSRectF& rect, GSRectF& tex,
                                   bool keep_orientation)
{
  const uint32_t cls = vertex_trace.prim_class;
  if (cls != GSPrimClass::Sprite && cls != GSPrimClass::Triangle)
    return;

  const float ofx = static_cast<float>(xyoffset_pair[0]), ofy = static_cast<float>(xyoffset_pair[1]);
  const GSRectF pos = {(a.X - ofx) * 0.0625f, (a.Y - ofy) * 0.0625f, (b.X - ofx) * 0.0625f, (b.Y - ofy) * 0.0625f};
  auto ordered = [](const GSRectF& r) {
    return GSRectF{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                   std::max(r.top, r.bottom)};
  };
  if (!prim->TME)
  {
    rect = ordered(pos);
    return;
  }

  GSRectF t;
  if (prim->FST)
  {
    t = {a.U * 0.0625f, a.V * 0.0625f, b.U * 0.0625f, b.V * 0.0625f};
  }
  else
  {
    // A sprite's first corner takes the second corner's Q.
    const float tw = static_cast<float>(1u << context->TEX0.TW), th = static_cast<float>(1u << context->TEX0.TH);
    const float qa = cls == GSPrimClass::Triangle ? a.Q : b.Q;
    t = {a.S / qa * tw, a.T / qa * th, b.S / b.Q * tw, b.T / b.Q * th};
  }

  if (!keep_orientation)
  {
    rect = ordered(pos);
    tex = ordered(t);
    return;
  }
  rect = pos;
  tex = t;
  if (pos.right < pos.left)
  {
    SwapX(rect);
    SwapX(tex);
  }
  if (pos.bottom < pos.top)
  {
    SwapY(rect);
    SwapY(tex);
  }
}

void GSState::SnapRectToPixelGrid(GSRectF& rect, GSRectF& tex, bool restore_orientation)
{
  const bool swap_x = rect.right < rect.left, swap_y = rect.bottom < rect.top;
  if (swap_x)
  {
    SwapX(rect);
    SwapX(tex);
  }
  if (swap_y)
  {
    SwapY(rect);
    SwapY(tex);
  }

  const GSRectF r = {std::ceil(rect.left), std::ceil(rect.top), LastPixel(rect.right), LastPixel(rect.bottom)};
  const float sx = Slope(tex.left, tex.right, rect.left, rect.right);
  const float sy = Slope(tex.top, tex.bottom, rect.top, rect.bottom);
  tex = {tex.left + (r.left - rect.left) * sx, tex.top + (r.top - rect.top) * sy,
         tex.right + (r.right - rect.right) * sx, tex.bottom + (r.bottom - rect.bottom) * sy};
  rect = r;

  if (restore_orientation && swap_x)
  {
    SwapX(rect);
    SwapX(tex);
  }
  if (restore_orientation && swap_y)
  {
    SwapY(rect);
    SwapY(tex);
  }
}
