// Whether a textured sprite list is one picture cut into full-width rows or full-height columns:
// each sprite's texels continue where the previous sprite's ended, less than a texel on, so the
// list may be drawn as one sprite from the first texel to the last.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSRegisterCodes.h"

#include <cstdlib>

namespace {

// A step of 1 to 15 sixteenths: on, but by less than a texel.
bool StepsUnderATexel(int32_t from, int32_t to)
{
  const int32_t d = std::abs(to - from);
  return d != 0 && d <= 15;
}

} // namespace

bool GSRendererHW::SpritesTileWithoutGaps()
{
  if (vertex_trace.prim_class != GSPrimClass::Sprite)
    return false;
  if (index_queue->count == 2)
    return true;
  const GSDrawVertex* v = vertex_queue->buffer.get();
  const uint32_t tail = vertex_queue->tail;
  const uint32_t sprites = tail / 2;
  const auto x = [&](uint32_t i) { return static_cast<int32_t>(v[i].X); };
  const auto y = [&](uint32_t i) { return static_cast<int32_t>(v[i].Y); };
  const auto u = [&](uint32_t i) { return static_cast<int32_t>(v[i].U); };
  const auto t = [&](uint32_t i) { return static_cast<int32_t>(v[i].V); };

  if ((x(1) - x(0)) >> 4 == renderer_rect.right)
  {
    // Rows: each sprite's first texel row follows the previous sprite's last, and all read
    // about as many rows as the first.
    for (uint32_t k = 1; tail >= 3 && k < sprites; k++)
    {
      if (!StepsUnderATexel(t(2 * k - 1), t(2 * k)) || std::abs((t(2 * k + 1) - t(2 * k)) - (t(1) - t(0))) >= 16)
        return false;
    }
    return true;
  }
  if ((y(1) - y(0)) >> 4 != renderer_rect.bottom)
    return false;
  // Columns, in runs that start again at the texture's left edge.
  for (uint32_t k = 1; tail >= 3 && k < sprites; k++)
  {
    const int32_t left = u(2 * k), width = u(2 * k + 1) - left, previous_left = u(2 * k - 2);
    if (left < previous_left)
    {
      if (left > 15 || std::abs(width - previous_left) > 15)
        return false;
    }
    else if (std::abs(width - (u(1) - u(0))) > 15 || !StepsUnderATexel(u(2 * k - 1), left))
    {
      return false;
    }
  }
  return true;
}
