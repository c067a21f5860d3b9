// Whether a draw sampling the frame target it renders into may read the frame buffer in the
// shader instead of a copy.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <bit>
#include <cmath>

namespace {

// The texels [lo, hi) a region mode lets the draw reach on one axis.
bool RegionReaches(uint32_t mode, int32_t lo, int32_t hi, uint32_t min, uint32_t max)
{
  if (mode == GSWrapMode::RegionClamp)
    return lo >= static_cast<int32_t>(min) && hi <= static_cast<int32_t>(max) + 1;
  if (mode == GSWrapMode::RegionRepeat)
  {
    // The mask must keep every bit the coordinates below `hi` use.
    const uint32_t need = hi < 2    ? 0xFFFFFFFEu
                          : hi == 2 ? 0xFFFFFFFFu
                                    : 0xFFFFFFFFu << std::bit_width(static_cast<uint32_t>(hi - 2));
    return (need | min) == 0xFFFFFFFFu;
  }
  return true;
}

} // namespace

bool GSRendererHW::CanSampleTargetDirectly(const GSTextureCache::Target* rt, const GSTextureCache::Source* src,
                                           const int32_t rect[4])
{
  if (g_gs_active_options.accurate_blending_unit == 0)
    return false;
  const GSTextureCache::SourceRegion region = src->region;
  const bool has_region = region.bits != 0;
  if (has_region && m_draw_regs.FRAME.FBP * 32 != m_draw_regs.TEX0.TBP0)
    return false;
  if (m_shuffle_run_open)
    return true;

  const GSVertexRangeTracker& vt = vertex_trace;
  if (m_shuffle_kind != 0)
  {
    // The shuffle reads its own pixel, or one of the same 16-column group.
    const float rx = has_region ? static_cast<float>(region.MinX()) : 0.0f;
    const float ry = has_region ? static_cast<float>(region.MinY()) : 0.0f;
    return std::floor(std::fabs(vt.min.t[1]) + ry) == std::floor(std::fabs(vt.min.p[1])) &&
           std::fabs(std::floor(std::fabs(vt.min.t[0]) + rx) - std::floor(std::fabs(vt.min.p[0]))) <= 16.0f;
  }

  const GSDevice::FeatureSupport& features = g_active_gs_device->Features();
  if (!features.texture_barrier && !features.copy_barrier && prim_overlap != kGSPrimOverlapNone)
    return false;
  const GIFRegCLAMP clamp = m_draw_regs.CLAMP;
  if (!RegionReaches(static_cast<uint32_t>(clamp.WMS), rect[0], rect[2], static_cast<uint32_t>(clamp.MINU),
                     static_cast<uint32_t>(clamp.MAXU)) ||
      !RegionReaches(static_cast<uint32_t>(clamp.WMT), rect[1], rect[3], static_cast<uint32_t>(clamp.MINV),
                     static_cast<uint32_t>(clamp.MAXV)))
  {
    return false;
  }

  // Each pixel reads the texel under itself.
  const bool in_place = std::fabs(vt.min.t[0] - vt.min.p[0]) < 1.0f && std::fabs(vt.min.t[1] - vt.min.p[1]) < 1.0f &&
                        std::fabs(vt.max.t[0] - vt.max.p[0]) < 1.0f && std::fabs(vt.max.t[1] - vt.max.p[1]) < 1.0f;
  if (vt.prim_class == 3 || prim_overlap == kGSPrimOverlapNone)
  {
    if (vt.filter.linear)
      return false;
    const GSFormatInfo& tf = g_gs_format_table[src->TEX0.PSM];
    if (tf.pal != 0 && tf.bpp < g_gs_format_table[rt->TEX0.PSM].bpp)
      return true;
    return in_place;
  }
  if (vt.prim_class == 2)
    return static_cast<uint32_t>(m_draw_regs.FRAME.FBMSK) == 0x00FFFFFF && in_place;
  return false;
}
