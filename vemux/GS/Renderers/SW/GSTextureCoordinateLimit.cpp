#include "common/Logger.h"
#include "vemux/GS/Renderers/SW/GSRendererSW.h"

// Perspective texture coordinates far outside the texture cannot be stepped through by the
// pipeline's 16.16 arithmetic. On clamping axes the primitives that reach that far are clamped
// to the limit; NaN coordinates become 0.

namespace VEMUX_ISA {

namespace {

constexpr float kTexelLimit = 32766.0f;

// A wrap mode that clamps: CLAMP or REGION_CLAMP.
bool Clamps(uint64_t wrap_mode)
{
  return wrap_mode == 1 || wrap_mode == 2;
}

} // namespace

template <uint32_t PrimClass>
void GSRendererSW::LimitTextureCoordinates()
{
  static_assert(PrimClass < 4);
  if (!prim->TME || prim->FST)
    return;

  const GSDrawContext& ctx = *context;
  const float limits[2] = {kTexelLimit / static_cast<float>(1u << ctx.TEX0.TW),
                           kTexelLimit / static_cast<float>(1u << ctx.TEX0.TH)};
  const bool clamping[2] = {Clamps(ctx.CLAMP.WMS), Clamps(ctx.CLAMP.WMT)};

  // Only the horizontal range decides whether the draw is looked at.
  const bool far_s =
    clamping[0] && (vertex_trace.min.t[0] <= -kTexelLimit || vertex_trace.max.t[0] >= kTexelLimit);
  if (!far_s && !vertex_trace.nan)
    return;
  if (!ClampTextureCoordinates(limits, clamping, nullptr))
    LogVerboseWarning("Software texture coordinates out of range, but too many vertices to rewrite.");
}

template void GSRendererSW::LimitTextureCoordinates<0>();
template void GSRendererSW::LimitTextureCoordinates<1>();
template void GSRendererSW::LimitTextureCoordinates<2>();
template void GSRendererSW::LimitTextureCoordinates<3>();

} // namespace VEMUX_ISA
