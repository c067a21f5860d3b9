// The GS destination alpha test on the device: whether it matters for the draw, and by which
// method it runs (stencil pre-pass, stencil kept by the draw, first-failing primitive numbers, or
// the shader reading the frame's alpha).
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "common/Logger.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"

#include <algorithm>

namespace {
} // namespace

using DestinationAlpha = GSHWDrawDesc::DestinationAlphaMode;

bool GSRendererHW::ResolveDestinationAlphaTest(uint8_t date[4], const GSTextureCache::Target* rt)
{
  if (!date[0] || !rt)
    return false;
  const GIFRegTEST test = m_draw_regs.TEST;
  const int32_t hi = rt->alpha_max, lo = rt->alpha_min;
  // The alpha bit of a pixel cannot change while the draw runs.
  const bool stable = (m_draw_regs.FRAME.FBMSK & 0x80000000u) || prim_overlap == kGSPrimOverlapNone;
  const bool fba = context->FBA.FBA;
  if (!test.DATM)
  {
    if (hi > 127 || stable)
    {
      date[0] = hi > 127;
      return lo > 127;
    }
    date[0] = SourceAlphaRange().max > 127 || fba || NeedsCoverageFallback();
    return false;
  }
  if (lo < 128 || stable)
  {
    date[0] = lo < 128;
    return hi < 128;
  }
  date[0] = !(SourceAlphaRange().min > 127 || fba || NeedsCoverageFallback());
  return false;
}

uint64_t GSRendererHW::OverlapBatchCount(float scale)
{
  if (batch_sizes.empty())
  {
    const GSDevice::FeatureSupport& f = g_active_gs_device->Features();
    BuildOverlapBatches(true, f.copy_barrier && !f.texture_barrier, scale, nullptr);
  }
  return batch_sizes.size();
}

void GSRendererHW::ChooseDestinationAlphaMethod(uint8_t date[4], const GSTextureCache::Target* rt, int32_t* dst_min,
                                                int32_t* dst_max)
{
  if (!date[0])
    return;
  GSHWDrawDesc& desc = m_draw_desc;
  const GSDevice::FeatureSupport& f = g_active_gs_device->Features();
  const GIFRegTEST test = m_draw_regs.TEST;
  const bool overlap = prim_overlap != kGSPrimOverlapNone;
  const bool barriers = f.texture_barrier || f.copy_barrier;
  const bool writes_alpha = desc.colormask & 8;
  const bool fail_writes = test.ATE && test.ATST != GSTestCode::AtstNever && test.ATST != GSTestCode::AtstAlways &&
                           test.AFAIL != GSTestCode::AfailKeep && overlap;
  const bool fba = context->FBA.FBA;

  // Only the passing half of the target's alpha reaches the draw.
  if (!test.DATM)
  {
    *dst_min = std::min(*dst_min, 127);
    *dst_max = std::min(*dst_max, 127);
  }
  else
  {
    *dst_min = std::max(*dst_min, 128);
    *dst_max = std::max(*dst_max, 128);
  }

  const auto full = [&]() {
    date[1] = 1;
    desc.require_full_barrier = true;
  };
  if (f.framebuffer_fetch || (barriers && IsCoverageAlphaSupported()) || (f.texture_barrier && !overlap))
  {
    full();
    return;
  }
  if (barriers && (m_shuffle_kind != 0 || (writes_alpha && fail_writes)))
  {
    full();
    return;
  }
  if (writes_alpha && !fail_writes && f.stencil_buffer && (fba || NeedsCoverageFallback()))
  {
    date[3] = !test.DATM;
    return;
  }
  if (!writes_alpha || fail_writes)
  {
    if (f.texture_barrier && !writes_alpha)
    {
      desc.require_one_barrier = true;
      date[1] = 1;
    }
    return;
  }
  if (m_draw_regs.FRAME.FBMSK & 0x80000000u)
    return;
  const GSAlphaRange& as = SourceAlphaRange();
  // Each written pixel leaves the passing half, so it is written at most once.
  if (f.stencil_buffer && (test.DATM ? as.max <= 127 : as.min >= 128))
  {
    date[3] = 1;
    return;
  }
  if (f.texture_barrier &&
      ((vertex_trace.prim_class == GSPrimClass::Sprite && OverlapBatchCount(rt ? rt->scale : 1.0f) < 10) ||
       index_queue->count <= 29))
  {
    full();
    return;
  }
  if (barriers)
  {
    if (desc.require_full_barrier)
      full();
    else if (f.primitive_id)
      date[2] = 1;
    else
      full();
    return;
  }
  if (f.primitive_id)
    date[2] = 1;
  else if (f.stencil_buffer)
    date[3] = 1;
}

void GSRendererHW::ApplyDestinationAlphaMethod(uint8_t date[4], bool rta_corrected, GSTexture** scratch_depth)
{
  GSHWDrawDesc& desc = m_draw_desc;
  if (!date[0])
  {
    desc.destination_alpha = DestinationAlpha::Off;
    return;
  }
  GSDevice& device = *g_active_gs_device;
  const GSDevice::FeatureSupport& f = device.Features();
  const bool barriers = f.texture_barrier || f.copy_barrier;
  const uint32_t datm = m_draw_regs.TEST.DATM;
  const auto barrier_set = [&]() { return desc.require_one_barrier || (barriers && desc.require_full_barrier); };

  if (!(desc.colormask & 8) && barrier_set())
    date[1] = 1;
  if (desc.ps.scanmsk & 2)
    date[2] = 0;
  if (date[3])
    desc.destination_alpha = DestinationAlpha::StencilOne;
  else if (date[2])
    desc.destination_alpha = DestinationAlpha::PrimIDTracking;
  else if (date[1])
    desc.destination_alpha = DestinationAlpha::Full;
  else if (f.stencil_buffer)
    desc.destination_alpha = DestinationAlpha::Stencil;
  desc.datm = static_cast<GSHWDrawDesc::DestinationAlphaTest>(datm + (rta_corrected ? 2 : 0));

  const bool stencil =
    desc.destination_alpha == DestinationAlpha::Stencil || desc.destination_alpha == DestinationAlpha::StencilOne;
  if (!desc.depth_target && stencil && desc.render_target)
  {
    GSTexture* depth =
      device.GetDepthTarget(desc.render_target->GetWidth(), desc.render_target->GetHeight(), false, true);
    if (depth)
    {
      if (*scratch_depth)
        device.ReturnToPool(*scratch_depth);
      *scratch_depth = depth;
      desc.depth_target = depth;
    }
    else if (barrier_set())
    {
      date[3] = 0;
      date[1] = 1;
      desc.destination_alpha = DestinationAlpha::Full;
      LogVerboseWarning("HW: Depth buffer creation failed for Stencil Date. Fallback to Full.");
    }
    else if (f.primitive_id && !(desc.ps.scanmsk & 2))
    {
      date[2] = 1;
      date[3] = 0;
      desc.destination_alpha = DestinationAlpha::PrimIDTracking;
      LogVerboseWarning("HW: Depth buffer creation failed for Stencil Date. Fallback to PrimIDTracking.");
    }
    else
    {
      date[0] = 0;
      date[3] = 0;
      desc.destination_alpha = DestinationAlpha::Off;
      LogVerboseWarning("HW: Depth buffer creation failed for Stencil Date.");
    }
  }

  switch (desc.destination_alpha)
  {
    case DestinationAlpha::Full: desc.ps.date = 5 + datm; break;
    case DestinationAlpha::StencilOne:
      if (desc.require_one_barrier || f.texture_barrier || (f.copy_barrier && desc.require_full_barrier))
      {
        desc.require_one_barrier = true;
        desc.ps.date = 5 + datm;
      }
      desc.depth.date = 1;
      desc.depth.date_one = 1;
      break;
    case DestinationAlpha::PrimIDTracking: desc.ps.date = 1 + datm; break;
    case DestinationAlpha::Stencil: desc.depth.date = 1; break;
    default: break;
  }
}
