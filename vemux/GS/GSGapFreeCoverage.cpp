// Whether a draw covers its rectangle without gaps: a single rectangle, triangles that pair up
// into quads, or sprites laid edge to edge in a column, in rows or in page-high columns.
#include "vemux/GS/GSState.h"

#include "vemux/GS/GSRegisterCodes.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Under one pixel apart, in 12.4.
bool Near(int32_t a, int32_t b)
{
  return std::abs(a - b) <= 15;
}

} // namespace

bool GSState::SpritesCoverWithoutGaps()
{
  const GSDrawVertex* v = vertex_queue->buffer.get();
  const uint32_t tail = vertex_queue->tail;
  const uint32_t sprites = tail / 2;
  const int32_t w = v[1].X - v[0].X, h = v[1].Y - v[0].Y;
  const int32_t ofx = static_cast<int32_t>(context->XYOFFSET.OFX), ofy = static_cast<int32_t>(context->XYOFFSET.OFY);
  auto x = [&](uint32_t i) { return static_cast<int32_t>(v[i].X); };
  auto y = [&](uint32_t i) { return static_cast<int32_t>(v[i].Y); };

  // Full-width sprites stacked in a column.
  if ((w + 8) >> 4 == renderer_rect_unclipped.right)
  {
    for (uint32_t i = 3; i < tail; i += 2)
    {
      if (!Near(y(i) - y(i - 1), h) || !Near(y(i - 1), y(i - 2)))
        return false;
    }
    return true;
  }

  // Full-height sprites side by side, in rows that start again at the left.
  if ((h + 8) >> 4 == renderer_rect_unclipped.bottom)
  {
    for (uint32_t k = 1; k < sprites; k++)
    {
      const uint32_t i = 2 * k;
      if (x(i) < x(i - 2))
      {
        if (!Near(x(i + 1) - x(i), x(i - 2) - ofx) || !Near(x(i), ofx))
          return false;
      }
      else if ((k + 1 < sprites && !Near(y(i + 1) - y(i), h)) || !Near(x(i), x(i - 1)))
      {
        return false;
      }
    }
    return true;
  }

  // Page-high sprites in columns that go down and then start again at the top.
  if ((h + 8) >> 4 == static_cast<int32_t>(g_gs_format_table[context->FRAME.PSM].page_size.y))
  {
    for (uint32_t k = 1; k < sprites; k++)
    {
      const uint32_t i = 2 * k;
      if (y(i + 1) - y(i) != h)
        return false;
      const int32_t top = std::min(y(i), y(i + 1)), previous_bottom = std::max(y(i - 2), y(i - 1));
      const int32_t right = std::max(x(i), x(i + 1)), previous_right = std::max(x(i - 2), x(i - 1));
      if (top != previous_bottom)
      {
        if (top != ofy || std::min(x(i), x(i + 1)) != previous_right)
          return false;
      }
      else if (x(i + 1) - x(i) != w || right != previous_right)
      {
        return false;
      }
    }
    prim_overlap = kGSPrimOverlapNone;
    return true;
  }
  return false;
}

void GSState::ClassifyGapFreeCoverage()
{
  const bool at_origin = renderer_rect.left == 0 && renderer_rect.top == 0;
  const GSCoverageKind k = at_origin ? kGSCoverageFull : kGSCoverageGaps;
  const uint32_t n = index_queue->count;
  GSCoverageKind result = kGSCoverageGaps;
  switch (vertex_trace.prim_class)
  {
    case GSPrimClass::Point: result = vertex_queue->tail >= 2 ? kGSCoverageGaps : k; break;
    case GSPrimClass::Triangle:
      if ((n == 6 || (n % 6 == 0 && at_origin)) && TrianglesFormQuads(false))
        result = k;
      break;
    case GSPrimClass::Sprite:
      if (at_origin && n == 2)
        result = kGSCoverageFull;
      else if (SpritesCoverWithoutGaps())
        result = k == kGSCoverageGaps ? kGSCoverageSpritesWithoutGaps : k;
      break;
    default: break;
  }
  coverage_kind = result;
}
