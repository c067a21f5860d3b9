// The device's depth test and write, where depth beyond the Z format is clamped, edge
// antialiasing's coverage mode, and the dither mode with the GS's dither matrix.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"

namespace {

constexpr uint32_t kAa1Line = 1, kAa1Triangle = 2, kAa1TriangleSoftwareZ = 3;

} // namespace

void GSRendererHW::SetupDepthState(const GSHWDrawState& d)
{
  const GIFRegTEST& test = m_draw_regs.TEST;
  GIFRegZBUF& zbuf = m_draw_regs.ZBUF;
  GSHWDrawDesc& desc = m_draw_desc;
  const uint32_t prim_class = vertex_trace.prim_class;
  if (d.ds && test.ZTE)
  {
    desc.depth.ztst = test.ZTST;
    // An edge-antialiased line writes no depth.
    if (zbuf.ZMSK || (prim->AA1 && prim_class == GSPrimClass::Line))
    {
      desc.depth.zwe = 0;
      zbuf.ZMSK = 1;
    }
    else
    {
      desc.depth.zwe = 1;
    }
  }
  else
  {
    desc.depth.ztst = GSTestCode::ZtstAlways;
  }

  const uint32_t zmax = GSLargestDepth(zbuf.PSM);
  desc.cb_vs.max_depth = 0xFFFFFFFF;
  desc.cb_ps.TA_MaxDepth_Af[2] = 0.0f;
  desc.ps.zclamp = 0;
  // Points and sprites, and draws of one depth, clamp per vertex; lines and triangles per pixel,
  // where the interpolated depth is also cut to whole steps as the GS's integer depth is.
  const bool per_vertex = (vertex_trace.eq & GSVertexRangeEq::kZ) != 0 || prim_class == 0 || prim_class == 3;
  const bool writes = GSDepthIsWritten(test, zbuf);
  desc.ps.zfloor = !per_vertex && (writes || (test.ZTE && test.ZTST == GSTestCode::ZtstGreater));
  if (writes && static_cast<double>(vertex_trace.max.p[2]) > static_cast<double>(zmax))
  {
    if (per_vertex)
    {
      desc.cb_vs.max_depth = zmax;
    }
    else
    {
      desc.cb_ps.TA_MaxDepth_Af[2] = static_cast<float>(zmax) * 0x1p-32f;
      desc.ps.zclamp = 1;
    }
  }
}

void GSRendererHW::SetupEdgeAntialias()
{
  if (!IsCoverageAlphaSupported())
    return;
  GSHWDrawDesc& desc = m_draw_desc;
  GIFRegZBUF& zbuf = m_draw_regs.ZBUF;
  const GIFRegTEST& test = m_draw_regs.TEST;
  desc.ps.abe = prim->ABE;
  const uint32_t prim_class = vertex_trace.prim_class;
  if (prim_class == GSPrimClass::Line)
  {
    desc.depth.zwe = 0;
    zbuf.ZMSK = 1;
    desc.ps.aa1 = kAa1Line;
    return;
  }
  if (prim_class != GSPrimClass::Triangle)
    return;
  if (!GSDepthIsWritten(test, zbuf))
  {
    desc.ps.aa1 = kAa1Triangle;
    return;
  }
  // Coverage decides per pixel whether depth is written: the shader writes it, and tests it too.
  desc.ps.aa1 = kAa1TriangleSoftwareZ;
  const GSDevice::FeatureSupport& features = g_active_gs_device->Features();
  if (features.texture_barrier || features.copy_barrier)
  {
    if (prim_overlap == kGSPrimOverlapNone)
      desc.require_one_barrier = true;
    else
      desc.require_full_barrier = true;
  }
  if (test.ZTE && (test.ZTST == GSTestCode::ZtstGequal || test.ZTST == GSTestCode::ZtstGreater))
  {
    desc.ps.ztst = test.ZTST;
    desc.depth.ztst = GSTestCode::ZtstAlways;
  }
}

void GSRendererHW::SetupDither()
{
  GSHWDrawDesc& desc = m_draw_desc;
  const uint32_t mode = g_gs_active_options.dithering_ps2;
  if (desc.ps.dither != 0)
  {
    desc.ps.dither = mode & 3;
    // The GS adds the offset to the blended colour. The reciprocal mode divides it by the blend
    // factor for a device blend that multiplies the shader's colour by that factor; for any other
    // draw (unblended, blended in the shader, or by other factors) that would scale the offset by
    // the reciprocal of the pixel's alpha, so it is added as it is.
    const HWBlendState& blend = desc.blend;
    const bool scaled_by_factor =
      blend.enable && (blend.src_factor == HWBlendState::SRC1_COLOR || blend.src_factor == HWBlendState::CONST_COLOR);
    if (desc.ps.dither == 2 && !desc.ps.dither_adjust && !scaled_by_factor)
      desc.ps.dither = 1;
  }
  else if (desc.blend_multi_pass.dither != 0)
  {
    if (mode == 3)
      desc.ps.dither = 3;
  }
  else
  {
    // Dithering forced on for every draw, without the GS's matrix.
    if (mode >= 3)
    {
      desc.ps.dither = mode & 3;
      desc.blend_multi_pass.dither = mode & 3;
    }
    return;
  }
  // Entries are signed 3-bit values, -4 to 3.
  const uint64_t dimx = active_env->DIMX.U64;
  for (int y = 0; y < 4; y++)
  {
    for (int x = 0; x < 4; x++)
    {
      const int32_t e = static_cast<int32_t>((dimx >> (16 * y + 4 * x)) & 7);
      desc.cb_ps.DitherMatrix[y][x] = static_cast<float>(e >= 4 ? e - 8 : e);
    }
  }
}
