// Boxes of HUD vertices in 12.4 units relative to GS (2048, 2048), and the tests the un-stretch
// makes on them.
#pragma once

#include <algorithm>
#include <cstdint>

struct HudBox
{
  int32_t min_x, max_x, min_y, max_y;

  void Extend(int32_t x, int32_t y)
  {
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  HudBox Union(const HudBox& o) const
  {
    return {std::min(min_x, o.min_x), std::max(max_x, o.max_x), std::min(min_y, o.min_y), std::max(max_y, o.max_y)};
  }
  // Beyond 312 pixels on both sides.
  bool FullWidth() const { return min_x <= -4992 && max_x >= 4992; }
  bool WithinMiddle() const { return min_x >= -4992 && max_x <= 4992; }
  // From an edge zone (beyond 312 pixels) to within 107 pixels of the middle or past it: such a
  // box joins an edge piece to a centred one.
  bool ReachesAcrossFromEdge() const
  {
    return (min_x < -4991 && max_x >= -1711) || (max_x > 4991 && min_x < 1712);
  }
};

// A record of the field with the section (group of records between full-width ones) it fell in.
struct HudEntry
{
  HudBox box;
  int32_t section;
};

struct HudEdge
{
  int32_t weight;
  uint32_t a, b;
};

// Gaps are negative where the boxes overlap.
inline int32_t HudGapX(const HudBox& a, const HudBox& b)
{
  return std::max(b.min_x - a.max_x, a.min_x - b.max_x);
}
inline int32_t HudGapY(const HudBox& a, const HudBox& b)
{
  return std::max(b.min_y - a.max_y, a.min_y - b.max_y);
}
// Overlap widened by two pixels on each axis; 0 when the boxes do not meet that closely.
inline int64_t HudOverlapArea(const HudBox& a, const HudBox& b)
{
  const int32_t ox = std::min(a.max_x, b.max_x) - std::max(a.min_x, b.min_x) + 0x20;
  const int32_t oy = std::min(a.max_y, b.max_y) - std::max(a.min_y, b.min_y) + 0x20;
  return ox > 0 && oy > 0 ? static_cast<int64_t>(ox) * oy : 0;
}
