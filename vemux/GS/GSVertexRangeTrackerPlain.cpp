// The vertex range tracker in plain scalar code: one walk over the index list per draw, reading
// per primitive class what the per-class rules say. The register handler family replaces this
// file with its per-level builds behind the same declarations.
#include "vemux/GS/GSVertexRangeTracker.h"

#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSState.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

namespace {

constexpr uint32_t kPoint = 0, kLine = 1, kTriangle = 2, kSprite = 3;

// Running minima and maxima of one draw.
struct Accumulator
{
  uint32_t pos_min[4] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
  uint32_t pos_max[4] = {};
  float tex_min[4] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
  float tex_max[4] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
  bool tex_nan = false;
  int32_t col_min[4] = {255, 255, 255, 255};
  int32_t col_max[4] = {};

  // X and Y of one vertex, Z and FOG of another (a sprite's second vertex gives both corners
  // their depth).
  void Position(const GSDrawVertex& xy, const GSDrawVertex& zf)
  {
    const uint32_t lanes[4] = {xy.X, xy.Y, zf.Z, zf.FOG};
    for (int k = 0; k < 4; k++)
    {
      pos_min[k] = std::min(pos_min[k], lanes[k]);
      pos_max[k] = std::max(pos_max[k], lanes[k]);
    }
  }

  void Colour(const GSDrawVertex& v)
  {
    const int32_t lanes[4] = {v.R, v.G, v.B, v.A};
    for (int k = 0; k < 4; k++)
    {
      col_min[k] = std::min(col_min[k], lanes[k]);
      col_max[k] = std::max(col_max[k], lanes[k]);
    }
  }

  // A NaN lane is left out of the bounds and flagged.
  void Texture(const float (&lanes)[4])
  {
    for (int k = 0; k < 4; k++)
    {
      if (std::isnan(lanes[k]))
      {
        tex_nan = true;
        continue;
      }
      tex_min[k] = std::min(tex_min[k], lanes[k]);
      tex_max[k] = std::max(tex_max[k], lanes[k]);
    }
  }

  void Stq(float s, float t, float q) { Texture({s / q, t / q, q, q}); }

  void Uv(const GSDrawVertex& v)
  {
    const float u = v.U, w = v.V;
    Texture({u / 16, w / 16, u, w});
  }
};

// log2 |q| from the exponent and a quadratic in the significand.
float Log2Approx(float q)
{
  const uint32_t bits = std::bit_cast<uint32_t>(q);
  const float e = static_cast<float>(static_cast<int32_t>((bits >> 23) & 0xFF) - 127);
  const float m = std::bit_cast<float>((bits & 0x7FFFFF) | 0x3F800000);
  const float a = std::bit_cast<float>(0x3E515A4Bu), b = std::bit_cast<float>(0xBF8649E9u);
  const float c = std::bit_cast<float>(0x401221A2u);
  return e + (m - 1) * ((a * m + b) * m + c);
}

} // namespace

GSVertexRangeTracker::GSVertexRangeTracker(GSState& state)
  : owner(&state)
{
}

void GSVertexRangeTracker::Update(const GSDrawVertex* vertices, const uint16_t* indices, int vertex_count,
                                  uint32_t index_count, uint32_t draw_class)
{
  if (index_count == 0)
    return;
  prim_class = draw_class;
  const GIFRegPRIM prim = *owner->prim;
  const GSDrawContext& ctx = *owner->context;
  // A decal texture with its own alpha replaces colour and alpha: the colours are not read.
  const bool colour = !(prim.TME && ctx.TEX0.TFX == 1 && ctx.TEX0.TCC);
  const bool stq = prim.TME && !prim.FST, uv = prim.TME && prim.FST;

  Accumulator acc;
  if (draw_class == kSprite)
  {
    for (uint32_t i = 0; i + 1 < index_count; i += 2)
    {
      const GSDrawVertex& a = vertices[indices[i]];
      const GSDrawVertex& b = vertices[indices[i + 1]];
      acc.Position(a, b);
      acc.Position(b, b);
      if (colour)
        acc.Colour(b);
      if (stq)
      {
        acc.Stq(a.S, a.T, b.Q);
        acc.Stq(b.S, b.T, b.Q);
      }
      else if (uv)
      {
        acc.Uv(a);
        acc.Uv(b);
      }
    }
  }
  else
  {
    // Flat shading takes the colour of the last vertex of each line or triangle.
    const uint32_t flat_step = draw_class == kLine ? 2 : draw_class == kTriangle ? 3 : 1;
    const bool every_colour = prim.IIP || draw_class == kPoint;
    const uint32_t count = draw_class == kLine ? index_count & ~1u : index_count;
    for (uint32_t i = 0; i < count; i++)
    {
      const GSDrawVertex& v = vertices[indices[i]];
      acc.Position(v, v);
      if (colour && (every_colour || i % flat_step == flat_step - 1))
        acc.Colour(v);
      if (stq)
        acc.Stq(v.S, v.T, v.Q);
      else if (uv)
        acc.Uv(v);
    }
  }

  const float ofx = static_cast<float>(ctx.xyoffset_pair[0]), ofy = static_cast<float>(ctx.xyoffset_pair[1]);
  auto position = [&](const uint32_t (&lanes)[4], float (&p)[4]) {
    p[0] = (static_cast<float>(lanes[0]) - ofx) * 0.0625f;
    p[1] = (static_cast<float>(lanes[1]) - ofy) * 0.0625f;
    p[2] = static_cast<float>(lanes[2]);
    p[3] = static_cast<float>(static_cast<int32_t>(lanes[3]));
  };
  position(acc.pos_min, min.p);
  position(acc.pos_max, max.p);

  if (!prim.TME)
  {
    std::fill(std::begin(min.t), std::end(min.t), 0.0f);
    std::fill(std::begin(max.t), std::end(max.t), 0.0f);
    nan = 0;
  }
  else
  {
    const float scale[4] = {stq ? static_cast<float>(1u << ctx.TEX0.TW) : 1.0f,
                            stq ? static_cast<float>(1u << ctx.TEX0.TH) : 1.0f, 1.0f, 1.0f};
    for (int k = 0; k < 4; k++)
    {
      min.t[k] = acc.tex_min[k] * scale[k];
      max.t[k] = acc.tex_max[k] * scale[k];
    }
    if (stq)
      nan = acc.tex_nan ? 1 : 0;
  }

  for (int k = 0; k < 4; k++)
  {
    min.c[k] = colour ? acc.col_min[k] : 0;
    max.c[k] = colour ? acc.col_max[k] : 0;
  }

  if (!prim.FST && !overflow_reported && static_cast<double>(min.t[2]) > 1e30)
  {
    LogWarning("Vertex Trace: float overflow detected ! min %e max %e", static_cast<double>(min.t[2]),
               static_cast<double>(max.t[2]));
    overflow_reported = true;
  }

  // Edge antialiasing without blending draws with the coverage as alpha.
  if (prim.AA1 && !prim.ABE && (draw_class == kLine || draw_class == kTriangle))
    min.c[3] = max.c[3] = 128;

  eq = 0;
  for (int k = 0; k < 4; k++)
  {
    if (min.c[k] == max.c[k])
      eq |= 0xFu << (4 * k);
    if (min.p[k] == max.p[k])
      eq |= 1u << (16 + k);
    if (min.t[k] == max.t[k])
      eq |= 1u << (20 + k);
  }
  alpha_valid = false;

  // Depths that are equal as floats need not be equal as integers; a depth test that can tell
  // them apart needs the exact answer.
  const GIFRegTEST test = ctx.TEST;
  constexpr uint32_t kConstantZ = 1u << 18;
  if (test.ZTE && (test.ZTST & 2) && (eq & kConstantZ))
  {
    const int first = draw_class == kSprite ? 1 : 0, step = draw_class == kSprite ? 2 : 1;
    if (first < vertex_count)
    {
      const uint32_t h = vertices[first].Z;
      uint32_t combined = h;
      for (int i = first; i < vertex_count; i += step)
        combined = (h & 1) ? combined & vertices[i].Z : combined | vertices[i].Z;
      if (combined != h)
        eq &= ~kConstantZ;
    }
  }

  if (!prim.TME)
    return;
  const GIFRegTEX1 tex1 = ctx.TEX1;
  filter.mag_linear = tex1.MMAG;
  filter.min_linear = tex1.MMIN == 1 || (tex1.MMIN & 4);
  if (tex1.MXL == 0)
  {
    filter.lod_linear = filter.mag_linear;
  }
  else
  {
    const float k = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(tex1.K) << 20) >> 20) / 16;
    if (tex1.LCM || prim.FST)
    {
      lod_min = lod_max = k;
    }
    else
    {
      const float scale = static_cast<float>(1u << tex1.L);
      const float at_largest_q = k - scale * Log2Approx(max.t[2]);
      const float at_smallest_q = k - scale * Log2Approx(min.t[2]);
      const bool ordered_reverse = at_smallest_q < at_largest_q;
      lod_min = ordered_reverse ? at_smallest_q : at_largest_q;
      lod_max = ordered_reverse ? at_largest_q : at_smallest_q;
    }
    if (lod_max <= 0)
      filter.lod_linear = filter.mag_linear;
    else if (lod_min > 0)
      filter.lod_linear = filter.min_linear;
    else
      filter.lod_linear = filter.mag_linear | filter.min_linear;
  }

  switch (g_gs_active_options.filter)
  {
    case 0: filter.linear = 0; break;
    case 1: filter.linear = 1; break;
    case 3: filter.linear = draw_class == kSprite ? filter.lod_linear : 1; break;
    default: filter.linear = filter.lod_linear; break;
  }
}
