#pragma once

#include "vemux/GS/GSGeometry.h"

#include <algorithm>

// Comparisons and the union of pixel rectangles.

// The rectangles share at least one pixel.
inline bool GSRectsIntersect(const GSRect& a, const GSRect& b)
{
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

inline bool GSRectsEqual(const GSRect& a, const GSRect& b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The smallest rectangle holding both.
inline GSRect GSRectUnion(const GSRect& a, const GSRect& b)
{
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}
