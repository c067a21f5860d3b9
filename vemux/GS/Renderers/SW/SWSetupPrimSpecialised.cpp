#include "vemux/GS/Renderers/SW/SWLaneVector.h"
#include "vemux/GS/Renderers/SW/SWSpecialisedFunctions.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

// The specialised setup-primitive functions: per primitive, the offsets of each value over the
// lanes of a step for every lane a span can start in, the change per step, and the values that are
// constant over the primitive. Products are single precision (depth's gradient first rounded to
// single precision) and integers are truncated toward zero.

namespace VEMUX_ISA {

namespace {

using namespace SWLanes;

// A step's increments: the gradients times the pixels of a step.
constexpr float kStepWidth = static_cast<float>(kSWStep);

// The multipliers lane - k of the lane-offset record for a span starting in lane k.
F32 LaneMultipliers(int k)
{
  return __builtin_convertvector(LaneIndex() - k, F32);
}

U32 LowWords(I32 v)
{
  return reinterpret_cast<U32>(v) & 0xFFFF;
}

} // namespace

template <uint32_t Plan>
void SWSpecialisedSetupPrim(const GSVertexSW* vertex, const uint16_t* index, const GSVertexSW& dscan,
                            SWScanlineLocals& local)
{
  if constexpr ((Plan & kSWSetupDepth) != 0)
  {
    const float dz = RoundToF32(dscan.Depth());
    for (int k = 0; k < N; k++)
      Store(local.lanes[k].z, LaneMultipliers(k) * dz);
    local.step.z = dscan.Depth() * static_cast<double>(kSWStep);
  }
  if constexpr ((Plan & kSWSetupSpriteDepth) != 0)
    local.sprite_z = vertex[index[1]].SpriteDepthBits();
  if constexpr ((Plan & kSWSetupFog) != 0)
  {
    for (int k = 0; k < N; k++)
    {
      const U32 f = LowWords(TruncToI32(LaneMultipliers(k) * dscan.t[3]));
      Store(local.lanes[k].f, f | f << 16);
    }
    local.step.f = TruncToI32(dscan.t[3] * kStepWidth);
  }
  if constexpr ((Plan & (kSWSetupUV | kSWSetupSTQ)) != 0)
  {
    for (int k = 0; k < N; k++)
    {
      const F32 m = LaneMultipliers(k);
      if constexpr ((Plan & kSWSetupUV) != 0)
      {
        Store(local.lanes[k].s, TruncToI32(m * dscan.t[0]));
        Store(local.lanes[k].t, TruncToI32(m * dscan.t[1]));
      }
      else
      {
        Store(local.lanes[k].s, m * dscan.t[0]);
        Store(local.lanes[k].t, m * dscan.t[1]);
        Store(local.lanes[k].q, m * dscan.t[2]);
      }
    }
    const __m128 step = _mm_mul_ps(_mm_loadu_ps(dscan.t), _mm_set1_ps(kStepWidth));
    if constexpr ((Plan & kSWSetupUV) != 0)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(local.step.stq), _mm_cvttps_epi32(Opaque(step)));
    else
      _mm_storeu_ps(local.step.stq, step);
  }
  if constexpr ((Plan & kSWSetupGouraud) != 0)
  {
    for (int k = 0; k < N; k++)
    {
      const F32 m = LaneMultipliers(k);
      Store(local.lanes[k].rb, LowWords(TruncToI32(m * dscan.c[0])) | LowWords(TruncToI32(m * dscan.c[2])) << 16);
      Store(local.lanes[k].ga, LowWords(TruncToI32(m * dscan.c[1])) | LowWords(TruncToI32(m * dscan.c[3])) << 16);
    }
    local.step.c_rb = PairWords(TruncToI32(dscan.c[0] * kStepWidth), TruncToI32(dscan.c[2] * kStepWidth));
    local.step.c_ga = PairWords(TruncToI32(dscan.c[1] * kStepWidth), TruncToI32(dscan.c[3] * kStepWidth));
  }
  if constexpr ((Plan & kSWSetupFlat) != 0)
  {
    const GSVertexSW& v = vertex[index[(Plan >> kSWSetupProvokingShift) & 3]];
    uint32_t c[4];
    for (int i = 0; i < 4; i++)
    {
      c[i] = static_cast<uint32_t>(TruncToI32(v.c[i])) & 0xFFFF;
      if constexpr ((Plan & kSWSetupFlatShifted) != 0)
        c[i] >>= 7;
    }
    Store(local.flat_rb, Splat(c[0] | c[2] << 16));
    Store(local.flat_ga, Splat(c[1] | c[3] << 16));
  }
}

#define SW_INSTANTIATE_SETUP(key)                                                                  \
  template void SWSpecialisedSetupPrim<SWSetupPlan(key)>(const GSVertexSW*, const uint16_t*, const GSVertexSW&, \
                                                         SWScanlineLocals&);
SW_SETUP_FUNCTIONS(SW_INSTANTIATE_SETUP)
#undef SW_INSTANTIATE_SETUP

} // namespace VEMUX_ISA
