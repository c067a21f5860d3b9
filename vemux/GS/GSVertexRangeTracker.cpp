#include "vemux/GS/GSVertexRangeTracker.h"

#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/GSVectorLevel.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// log2 |q| from the exponent and a cubic in the significand; the sign is ignored.
float ApproximateLog2(float q)
{
  const uint32_t bits = std::bit_cast<uint32_t>(q);
  const float e = static_cast<float>(static_cast<int32_t>((bits >> 23) & 0xFF) - 127);
  const float m = std::bit_cast<float>((bits & 0x007FFFFF) | 0x3F800000);
  const float a = std::bit_cast<float>(0x3E515A4Bu);
  const float b = std::bit_cast<float>(0xBF8649E9u);
  const float c = std::bit_cast<float>(0x401221A2u);
  return e + (m - 1.0f) * ((a * m + b) * m + c);
}

uint32_t EqualLanes(const float* lo, const float* hi)
{
  uint32_t mask = 0;
  for (int i = 0; i < 4; i++)
    mask |= (lo[i] == hi[i] ? 1u : 0u) << i;
  return mask;
}

} // namespace

GSVertexRangeTracker::GSVertexRangeTracker(GSState& state)
  : overflow_reported(false)
  , owner(&state)
  , find_min_max{}
  , prim_class(7)
  , min{}
  , max{}
  , alpha{}
  , alpha_valid(false)
  , eq(0)
  , nan(0)
  , filter{}
  , lod_min(0.0f)
  , lod_max(0.0f)
{
  // Level 3 (AVX-512F) runs the AVX2 build like every other per-level function.
  switch (GSVectorIsaBuild(g_vector_isa_level))
  {
    case 2: isa_avx2::GSVertexRangeBuild::InstallMinMaxFunctions(*this); break;
    case 1: isa_avx::GSVertexRangeBuild::InstallMinMaxFunctions(*this); break;
    default: isa_sse4::GSVertexRangeBuild::InstallMinMaxFunctions(*this); break;
  }
}

void GSVertexRangeTracker::Update(const GSDrawVertex* vertices, const uint16_t* indices, int32_t vertex_count,
                                  uint32_t index_count, uint32_t draw_class)
{
  if (index_count == 0)
    return;
  prim_class = draw_class;
  // No primitive of the invalid type is ever queued; its draws have nothing to walk.
  if (draw_class > 3)
    return;

  const GSState& gs = *owner;
  const GIFRegPRIM p = *gs.prim;
  const GSDrawContext& ctx = *gs.context;
  const bool decal_replaces_colour = p.TME && ctx.TEX0.TFX == 1 && ctx.TEX0.TCC == 1;
  find_min_max[Slot(draw_class, p.IIP, p.TME, p.FST, !decal_replaces_colour)](*this, vertices, indices, index_count);

  if (!p.FST && !overflow_reported && static_cast<double>(min.t[2]) > 1e30)
  {
    LogWarning("Vertex Trace: float overflow detected ! min %e max %e", static_cast<double>(min.t[2]),
               static_cast<double>(max.t[2]));
    overflow_reported = true;
  }

  // Edge antialiasing without blending draws coverage as alpha.
  if (p.AA1 && !p.ABE && (draw_class == 1 || draw_class == 2))
    min.c[3] = max.c[3] = 128;

  eq = 0;
  for (int i = 0; i < 4; i++)
  {
    if (min.c[i] == max.c[i])
      eq |= 0xFu << (4 * i);
  }
  eq |= EqualLanes(min.p, max.p) << 16;
  eq |= EqualLanes(min.t, max.t) << 20;
  alpha_valid = false;

  // Depths that differ only below float precision are equal as bounds; a GEQUAL or GREATER test
  // still tells them apart, so the walk looks at the raw values.
  if (ctx.TEST.ZTE && (ctx.TEST.ZTST & 2) && (eq & GSVertexRangeEq::kZ))
  {
    const int32_t start = draw_class == 3 ? 1 : 0, step = draw_class == 3 ? 2 : 1;
    if (start < vertex_count)
    {
      const uint32_t first = vertices[start].Z;
      uint32_t combined = first;
      for (int32_t i = start; i < vertex_count; i += step)
        combined = (first & 1) ? (combined & vertices[i].Z) : (combined | vertices[i].Z);
      if (combined != first)
        eq &= ~GSVertexRangeEq::kZ;
    }
  }

  if (!p.TME)
    return;
  const GIFRegTEX1 tex1 = ctx.TEX1;
  filter.mag_linear = tex1.MMAG;
  filter.min_linear = tex1.MMIN == 1 || (tex1.MMIN & 4) != 0;
  if (tex1.MXL == 0)
  {
    filter.lod_linear = filter.mag_linear;
  }
  else
  {
    const float k = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(tex1.K) << 20) >> 20) / 16.0f;
    if (tex1.LCM || p.FST)
    {
      lod_min = lod_max = k;
    }
    else
    {
      const float scale = static_cast<float>(1u << tex1.L);
      const float at_largest_q = k - scale * ApproximateLog2(max.t[2]);
      const float at_smallest_q = k - scale * ApproximateLog2(min.t[2]);
      // An unordered pair puts the value for the largest Q first.
      const bool swap = at_smallest_q < at_largest_q;
      lod_min = swap ? at_smallest_q : at_largest_q;
      lod_max = swap ? at_largest_q : at_smallest_q;
    }
    if (lod_max <= 0.0f)
      filter.lod_linear = filter.mag_linear;
    else if (lod_min > 0.0f)
      filter.lod_linear = filter.min_linear;
    else
      filter.lod_linear = filter.mag_linear | filter.min_linear;
  }

  switch (g_gs_active_options.filter)
  {
    case 0: filter.linear = 0; break;
    case 1: filter.linear = 1; break;
    case 3: filter.linear = draw_class == 3 ? filter.lod_linear : 1; break;
    default: filter.linear = filter.lod_linear; break;
  }
}
