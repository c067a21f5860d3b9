// Texel rounding of sprite lists in UV form, for upscaled targets: texel coordinates that fall
// between texels would show seams and bleeding the GS at native resolution never shows.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSFullFrameHooks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

int32_t FloorTo16(int32_t v)
{
  return v & ~15;
}

// The rounded texel pair of one axis from the texel values at the first and last covered pixel:
// whole texels, the far end one texel further, or a backwards map kept backwards.
void RoundPair(uint16_t& first, uint16_t& second, int32_t at_start, int32_t at_end, uint32_t snap)
{
  const uint16_t a = static_cast<uint16_t>(at_start & ~15), b = static_cast<uint16_t>(at_end & ~15);
  if (a > b)
  {
    first = static_cast<uint16_t>(a + snap + 15);
    second = b;
  }
  else
  {
    first = a;
    second = static_cast<uint16_t>(b + 16);
  }
}

float Lerp(uint16_t a, uint16_t b, float t)
{
  return static_cast<float>(a) * (1.0f - t) + static_cast<float>(b) * t;
}

int32_t SaturateTexel(float v)
{
  return static_cast<int32_t>(std::clamp(v, 0.0f, 65535.0f));
}

} // namespace

void GSRendererHW::RoundSpriteTexelsNearest()
{
  GSDrawVertex* v = vertex_queue->buffer.get();
  const int32_t ofx = static_cast<int32_t>(context->XYOFFSET.OFX), ofy = static_cast<int32_t>(context->XYOFFSET.OFY);
  const uint32_t snap = m_sprite_cov_snap;
  const bool u_only = g_full_frame_hooks.round_sprite_u_only != 0;
  for (uint32_t i = 0; i + 1 < vertex_queue->tail; i += 2)
  {
    GSDrawVertex& a = v[i];
    GSDrawVertex& b = v[i + 1];
    const int32_t x0 = a.X - ofx, y0 = a.Y - ofy, x1 = b.X - ofx, y1 = b.Y - ofy;
    const int32_t dx = b.X - a.X, dy = b.Y - a.Y;
    // A sprite of no width or height covers no pixel: nothing to round, and no fraction exists.
    if (dx == 0 || dy == 0)
      continue;
    const int32_t sx = FloorTo16(x0 + 15), ex = FloorTo16(x1 - 1);
    const int32_t sy = FloorTo16(y0 + 15), ey = FloorTo16(y1 - 1);
    const float tsx = static_cast<float>(sx - x0) / dx, tex = static_cast<float>(ex - x0) / dx;
    const float tsy = static_cast<float>(sy - y0) / dy, tey = static_cast<float>(ey - y0) / dy;

    const uint64_t hud_key = uint64_t{a.X} | uint64_t{b.X} << 16 | uint64_t{a.U} << 32 | uint64_t{b.U} << 48;
    if (!(snap == 1 && GSHudSpriteSeen(hud_key)))
    {
      RoundPair(a.U, b.U, static_cast<int32_t>(Lerp(a.U, b.U, tsx)), static_cast<int32_t>(Lerp(a.U, b.U, tex)),
                snap);
    }

    const int32_t dv = static_cast<int16_t>(static_cast<uint16_t>(b.V - a.V));
    if (u_only && std::abs(dv) > std::abs(dy) + 8)
    {
      // Stretched in V: rounded on a grid of half pixels.
      const int32_t s2 = FloorTo16(2 * y0 + 14), e2 = FloorTo16(2 * y1 - 2);
      const float ts = static_cast<float>(s2 - 2 * y0) / (2 * dy), te = static_cast<float>(e2 - 2 * y0) / (2 * dy);
      RoundPair(a.V, b.V, SaturateTexel(Lerp(a.V, b.V, ts)), SaturateTexel(Lerp(a.V, b.V, te)), snap);
    }
    else
    {
      RoundPair(a.V, b.V, static_cast<int32_t>(Lerp(a.V, b.V, tsy)), static_cast<int32_t>(Lerp(a.V, b.V, tey)),
                snap);
    }
  }
}

void GSRendererHW::NudgeSpriteTexelsLinear()
{
  GSDrawVertex* v = vertex_queue->buffer.get();
  const bool u_only = g_full_frame_hooks.round_sprite_u_only != 0;
  for (uint32_t i = 0; i + 1 < vertex_queue->tail; i += 2)
  {
    GSDrawVertex& a = v[i];
    GSDrawVertex& b = v[i + 1];
    const int32_t du = static_cast<int32_t>(b.U) - static_cast<int32_t>(a.U);
    if (du > 0 && du <= (static_cast<int32_t>(b.X) - static_cast<int32_t>(a.X)) + 32)
      b.U = static_cast<uint16_t>(b.U - 8);
    const int32_t dv = static_cast<int32_t>(b.V) - static_cast<int32_t>(a.V);
    const int32_t dy = static_cast<int32_t>(b.Y) - static_cast<int32_t>(a.Y);
    if (u_only && std::abs(dv) > std::abs(dy) + 8)
      continue;
    if (dv > 0 && dv <= dy + 32)
      b.V = static_cast<uint16_t>(b.V - 8);
  }
}
