#pragma once

#include "vemux/GS/GSGeometry.h"

#include <algorithm>
#include <cstdint>

// Rectangle arithmetic of the texture cache. Rectangles are (left, top, right, bottom) with
// exclusive right and bottom; alignment units are powers of two.
namespace GSRects
{
// Not left < right and top < bottom.
inline bool IsEmpty(const GSRect& r)
{
  return !(r.left < r.right && r.top < r.bottom);
}

inline bool Equal(const GSRect& a, const GSRect& b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline bool IsZero(const GSRect& r)
{
  return Equal(r, GSRect{0, 0, 0, 0});
}

// `inner` lies within `outer`, edges included.
inline bool Contains(const GSRect& outer, const GSRect& inner)
{
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

inline GSRect Union(const GSRect& a, const GSRect& b)
{
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Each coordinate of `r` raised to at least the matching edge of `into` and then cut to at most
// the opposite one.
inline GSRect ClampInto(const GSRect& r, const GSRect& into)
{
  const auto x = [&](int32_t v) { return std::min(std::max(v, into.left), into.right); };
  const auto y = [&](int32_t v) { return std::min(std::max(v, into.top), into.bottom); };
  return {x(r.left), y(r.top), x(r.right), y(r.bottom)};
}

// The intersection, empty (possibly inverted) when they do not meet.
inline GSRect Intersect(const GSRect& a, const GSRect& b)
{
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Left and top rounded down, right and bottom up to multiples of (w, h).
inline GSRect AlignOutward(const GSRect& r, uint32_t w, uint32_t h)
{
  const int32_t mw = static_cast<int32_t>(w) - 1, mh = static_cast<int32_t>(h) - 1;
  return {r.left & ~mw, r.top & ~mh, (r.right + mw) & ~mw, (r.bottom + mh) & ~mh};
}

inline GSRect Offset(const GSRect& r, int32_t dx, int32_t dy)
{
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

inline GSRectF Scaled(const GSRect& r, float scale)
{
  return {r.left * scale, r.top * scale, r.right * scale, r.bottom * scale};
}

// The rectangle in units of a texture of that size.
inline GSRectF Normalized(const GSRect& r, float width, float height)
{
  return {r.left / width, r.top / height, r.right / width, r.bottom / height};
}
} // namespace GSRects
