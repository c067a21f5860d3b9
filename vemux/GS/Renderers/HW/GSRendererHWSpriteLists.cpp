// Tests and rewrites of sprite lists: half-page sprites collapsed into one, triangle lists that
// are really textured rectangles, and the far texel edge of linearly filtered sprites at scale.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void GSRendererHW::CollapseHalfPageSprites()
{
  if (!(vertex_trace.eq & GSVertexRangeEq::kZ))
    return;
  const GSExtent page = g_gs_format_table[m_draw_regs.FRAME.PSM & 63].page_size;
  const uint32_t hw = page.x / 2, hh = page.y / 2;
  const GSDrawVertex* v = vertex_queue->buffer.get();
  const uint16_t* index = index_queue->buffer.get();
  const float tw = static_cast<float>(1 << context->TEX0.TW), th = static_cast<float>(1 << context->TEX0.TH);
  for (uint32_t i = 0; i + 1 < index_queue->count; i += 2)
  {
    const GSDrawVertex& a = v[index[i]];
    const GSDrawVertex& b = v[index[i + 1]];
    uint32_t w, h;
    if (prim->FST)
    {
      w = static_cast<uint32_t>(std::abs(static_cast<int32_t>(b.U) - static_cast<int32_t>(a.U))) / 16;
      h = static_cast<uint32_t>(std::abs(static_cast<int32_t>(b.V) - static_cast<int32_t>(a.V))) / 16;
    }
    else
    {
      w = static_cast<uint32_t>(std::fabs(b.S / b.Q - a.S / a.Q) * tw);
      h = static_cast<uint32_t>(std::fabs(b.T / b.Q - a.T / a.Q) * th);
    }
    if (w != hw || h != hh)
      return;
  }
  const GSVertexBounds& lo = vertex_trace.min;
  const GSVertexBounds& hi = vertex_trace.max;
  const GSRect texels{static_cast<int32_t>(lo.t[0]), static_cast<int32_t>(lo.t[1]), static_cast<int32_t>(hi.t[0]),
                      static_cast<int32_t>(hi.t[1])};
  CollapseToSingleSprite(renderer_rect, texels, GSSize{1 << m_draw_regs.TEX0.TW, 1 << m_draw_regs.TEX0.TH},
                         context->scissor);
}

bool GSRendererHW::SpriteFilterTrianglesQualify()
{
  const uint32_t count = index_queue->count;
  if (count < 3 || count > 6144 || count % 3 != 0)
    return false;
  const GSDrawVertex* v = vertex_queue->buffer.get();
  const uint16_t* index = index_queue->buffer.get();
  const bool fst = prim->FST;
  for (uint32_t i = 0; i < count; i += 3)
  {
    int vertical = 0, horizontal = 0;
    for (int e = 0; e < 3; e++)
    {
      const GSDrawVertex& p = v[index[i + e]];
      const GSDrawVertex& q = v[index[i + (e + 1) % 3]];
      const bool same_x = p.X == q.X, same_y = p.Y == q.Y;
      if (same_x && same_y)
        return false;
      if (same_x)
      {
        if (fst ? p.U != q.U : p.S != q.S)
          return false;
        vertical++;
      }
      else if (same_y)
      {
        if (fst ? p.V != q.V : p.T != q.T)
          return false;
        horizontal++;
      }
    }
    if (vertical != 1 || horizontal != 1)
      return false;
  }
  return true;
}

namespace {

// One axis of a sprite: the far texel edge pulled in so that linear filtering at scale `s` never
// reads past the last texel the sprite covers at native scale.
void AdjustFarTexel(uint16_t p0, uint16_t p1, uint16_t& t0, uint16_t& t1, float s)
{
  const float c = static_cast<float>(std::abs(static_cast<int32_t>(p1) - static_cast<int32_t>(p0))) / 16.0f;
  if (c <= 1.0f)
    return;
  const bool first_near = p0 < p1;
  const uint16_t near = first_near ? t0 : t1;
  uint16_t& far = first_near ? t1 : t0;
  const float f = static_cast<float>(std::abs(static_cast<int32_t>(far) - static_cast<int32_t>(near))) / 16.0f;
  if (f <= 1.0f)
    return;
  const float adjusted = (f - std::min(1.0f, f / c)) * c / (c - 1.0f / s);
  if (f - adjusted < 1.0f / 16.0f)
    return;
  const int32_t step = static_cast<int32_t>(std::floor(16.0f * adjusted));
  far = static_cast<uint16_t>(far >= near ? near + step : near - step);
}

} // namespace

void GSRendererHW::AdjustLinearSpriteTexels(float scale)
{
  GSDrawVertex* v = vertex_queue->buffer.get();
  for (uint32_t i = 0; i + 1 < vertex_queue->tail; i += 2)
  {
    AdjustFarTexel(v[i].X, v[i + 1].X, v[i].U, v[i + 1].U, scale);
    AdjustFarTexel(v[i].Y, v[i + 1].Y, v[i].V, v[i + 1].V, scale);
  }
}
