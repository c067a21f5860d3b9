// Draws that sample a target they render into: the frame buffer read in the shader, the target
// bound with a barrier, or a copy of what the draw reads.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSTextureCache.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr uint32_t kRegionClamp = 2, kRegionRepeat = 3;

// The texels [lo, hi) a region mode lets the draw reach on one axis.
bool RegionReaches(uint32_t mode, int32_t lo, int32_t hi, uint32_t min, uint32_t max)
{
  if (mode == kRegionClamp)
    return lo >= static_cast<int32_t>(min) && hi <= static_cast<int32_t>(max) + 1;
  if (mode == kRegionRepeat)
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

bool GSRendererHW::SampleDrawTargets(const GSHWDrawState& d, float* scale)
{
  GSHWDrawDesc& desc = m_draw_desc;
  const GSTextureCache::Source* src = d.src;
  GSTexture* const bound = desc.source_texture;
  // The texture lies as far into its target as the frame into the frame target.
  const uint32_t tex_off = static_cast<uint32_t>(m_draw_regs.TEX0.TBP0 - src->from_target_TEX0.TBP0);
  const bool same_offset =
    !d.rt || tex_off == static_cast<uint32_t>(m_draw_regs.FRAME.FBP * 32 - d.rt->TEX0.TBP0);
  const GSVertexRangeTracker& vt = vertex_trace;
  const int32_t rx = src->region.HasX() ? src->region.MinX() : 0;
  const int32_t ry = src->region.HasY() ? src->region.MinY() : 0;
  // The texels the draw reads, where they lie in the bound texture.
  const auto texel = [](float t) { return static_cast<int32_t>(std::clamp(t, -65536.0f, 65536.0f)); };
  const GSRect read = {texel(vt.min.t[0]) + rx, texel(vt.min.t[1]) + ry, texel(vt.max.t[0]) + rx,
                       texel(vt.max.t[1]) + ry};
  const auto overlaps_draw = [&] {
    const GSRect& r = renderer_rect;
    return std::max(read.left, r.left) < std::min(read.right, r.right) &&
           std::max(read.top, r.top) < std::min(read.bottom, r.bottom);
  };

  if (src->from_target && m_native_scale_draw)
  {
    return CopyHazard(d, src->from_target, scale);
  }
  if (d.rt && bound == d.rt->texture)
  {
    const GSRect& c = m_texture_coverage.rect;
    const int32_t rect[4] = {c.left, c.top, c.right, c.bottom};
    if (CanSampleTargetDirectly(d.rt, src, rect))
    {
      if (m_shuffle_run_open && !same_offset)
      {
        return CopyHazard(d, d.rt, scale);
      }
      // The shader reads the frame buffer at its own pixel.
      desc.source_texture = nullptr;
      desc.ps.tex_is_fb = 1;
      const GSDevice::FeatureSupport& features = g_active_gs_device->Features();
      if (prim_overlap == kGSPrimOverlapNone || (!features.texture_barrier && !features.copy_barrier))
        desc.require_one_barrier = true;
      else
        desc.require_full_barrier = true;
      return true;
    }
    if (m_shuffle_run_open || overlaps_draw() || !TrySampleTargetInPlace(true))
      return CopyHazard(d, d.rt, scale);
  }
  if (d.ds && bound == d.ds->texture)
  {
    if (!m_shuffle_run_open || same_offset)
    {
      const GIFRegTEST test = m_draw_regs.TEST;
      const bool no_depth_write =
        (test.ZTE && test.ZTST == GSTestCode::ZtstNever) ||
        (test.ATE && test.ATST == GSTestCode::AtstNever && test.AFAIL != GSTestCode::AfailZbOnly) || !test.ZTE ||
        m_draw_regs.ZBUF.ZMSK;
      if ((no_depth_write || (!m_shuffle_run_open && !overlaps_draw())) && TrySampleTargetInPlace(true))
        return true;
    }
    return CopyHazard(d, d.ds, scale);
  }
  if (src->from_target && m_shuffle_run_open && !same_offset)
    return CopyHazard(d, src->from_target, scale);
  return true;
}

bool GSRendererHW::CopyHazard(const GSHWDrawState& d, GSTextureCache::Target* t, float* scale)
{
  GSHWDrawDesc& desc = m_draw_desc;
  GSTexture* const texture = t->texture;
  const GSSize size = t->unscaled_size;
  GSRect area;
  if (m_shuffle_run_open)
    area = {0, 0, std::min(renderer_rect.right - renderer_rect.left + 1, size.width),
            std::min(renderer_rect.bottom - renderer_rect.top + 1, size.height)};
  else if (m_native_scale_draw || texture->IsDepthStencil())
    area = {0, 0, size.width, size.height};
  else if (m_shuffle_kind != 0)
    area = {0, 0, 1 << m_draw_regs.TEX0.TW, 1 << m_draw_regs.TEX0.TH};
  else
    area = m_texture_coverage.rect;
  if (d.src->region.HasX() || d.src->region.HasY())
  {
    const GSRect r = d.src->region.ToRect(size.width, size.height);
    area = GSRects::Intersect(GSRects::Offset(area, r.left, r.top), r);
  }
  area = GSRects::Intersect(area, {0, 0, size.width, size.height});
  if (GSRects::IsEmpty(area))
  {
    desc.source_texture = nullptr;
    desc.ps.tfx = 4;
    *scale = 1.0f;
    return true;
  }

  // The copy has the target's size and holds the area where the target does, so the draw's
  // texture coordinates stay as they are.
  const float s = m_native_scale_draw ? 1.0f : t->scale;
  const GSSize copy_size = {static_cast<int32_t>(std::ceil(static_cast<float>(size.width) * s)),
                            static_cast<int32_t>(std::ceil(static_cast<float>(size.height) * s))};
  GSDevice& device = *g_active_gs_device;
  GSTexture* copy = device.GetTextureLikeWithSizeVector(texture, copy_size, false, true);
  if (!copy)
  {
    // Drawn untextured the draw would write wrong pixels: it ends as one without a source.
    LogError("HW: Failed to allocate %dx%d texture for hazard copy", copy_size.width, copy_size.height);
    return false;
  }
  const GSRect widened = GSRects::Intersect({area.left - 1, area.top - 1, area.right + 1, area.bottom + 1},
                                            {0, 0, size.width, size.height});
  const GSRectF dst = GSRects::Scaled(widened, s);
  const GSRectF src_rect = GSRects::Normalized(widened, static_cast<float>(texture->GetWidth()) / t->scale,
                                               static_cast<float>(texture->GetHeight()) / t->scale);
  device.StretchRectBetweenFormats(texture, src_rect, copy, dst, false, 32, 32);
  desc.source_texture = copy;
  *scale = s;
  m_hazard_copy = copy;
  return true;
}
