// Small tests on the draw in progress that the draw path, the blend emulation and the texture
// cache ask: does it change the frame, does its depth test matter, what does its blend read, which
// buffers does it write, may it sample its own target, and does it overwrite what it reaches.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"

using namespace GSBlendSel;

bool GSRendererHW::DrawChangesFrame()
{
  const GIFRegTEST test = m_draw_regs.TEST;
  if ((test.U64 & 0x300F) == 0x2001)
    return false;
  const uint32_t written =
    ~static_cast<uint32_t>(m_draw_regs.FRAME.FBMSK) & g_gs_format_table[m_draw_regs.FRAME.PSM].channel_mask;
  if ((written & 0xFF000000) != 0)
    return true;
  if (written == 0)
    return false;
  const GIFRegALPHA alpha = context->ALPHA;
  if (!prim->ABE || alpha.D != Cd)
    return true;
  if (alpha.A == alpha.B)
    return false;
  switch (static_cast<uint32_t>(alpha.C))
  {
    case Ad: return true;
    case Fix: return alpha.FIX != 0;
    case Reserved: return false;
    default:
      if (!vertex_trace.alpha_valid)
        UpdateAlphaRange(0, 500);
      return vertex_trace.alpha.max != 0;
  }
}

bool GSRendererHW::DepthTestIsTrivial()
{
  const GIFRegTEST test = m_draw_regs.TEST;
  if (!test.ZTE || test.ZTST == GSTestCode::ZtstNever || test.ZTST == GSTestCode::ZtstAlways)
    return true;
  if (test.ZTST != GSTestCode::ZtstGequal || (vertex_trace.eq & GSVertexRangeEq::kZ) == 0)
    return false;
  const GSDrawVertex& v = vertex_queue->buffer[vertex_trace.prim_class == GSPrimClass::Sprite ? 1 : 0];
  return v.Z >= GSLargestDepth(m_draw_regs.ZBUF.PSM);
}

namespace {

// No colour bit can be written: the alpha-only mask of the format or'ed with FBMSK covers all.
bool NoColourWritten(uint32_t psm, uint32_t fbmsk)
{
  const uint32_t m = g_gs_format_table[psm].fmt == 2 ? 0xFF070707 : 0xFF000000;
  return (m | fbmsk) == 0xFFFFFFFF;
}

} // namespace

bool GSRendererHW::BlendReadsSourceColour()
{
  if (!prim->ABE || NoColourWritten(m_draw_regs.FRAME.PSM, static_cast<uint32_t>(m_draw_regs.FRAME.FBMSK)))
    return false;
  const GIFRegALPHA alpha = context->ALPHA;
  bool zero_factor = alpha.A == alpha.B || (alpha.C == Fix && alpha.FIX == 0);
  if (!zero_factor && alpha.C == As)
  {
    if (!vertex_trace.alpha_valid)
      UpdateAlphaRange(0, 500);
    zero_factor = vertex_trace.alpha.max == 0;
  }
  if ((alpha.A == Cs || alpha.B == Cs) && !zero_factor)
    return true;
  return alpha.D == Cs;
}

bool GSRendererHW::BlendReadsSourceAlpha()
{
  if (!prim->ABE || NoColourWritten(m_draw_regs.FRAME.PSM, static_cast<uint32_t>(m_draw_regs.FRAME.FBMSK)))
    return false;
  const GIFRegALPHA alpha = context->ALPHA;
  if (alpha.C != As || alpha.A == alpha.B)
    return false;
  if (!vertex_trace.alpha_valid)
    UpdateAlphaRange(0, 500);
  return vertex_trace.alpha.max != 0;
}

bool GSRendererHW::DrawWritesFrame()
{
  if (!m_draw_regs.TEST.DATE && !DrawChangesFrame())
    return false;
  return (GSInfo::PsmWrittenChannelMask(m_draw_regs.FRAME.PSM, static_cast<uint32_t>(m_draw_regs.FRAME.FBMSK)) &
          GSInfo::PsmChannelMask(m_draw_regs.TEX0.PSM)) != 0;
}

bool GSRendererHW::IsDrawTargetBase(uint32_t bp, bool frame_only)
{
  const GIFRegFRAME frame = m_draw_regs.FRAME;
  const GIFRegZBUF zbuf = m_draw_regs.ZBUF;
  const uint32_t tex_channels = GSInfo::PsmChannelMask(m_draw_regs.TEX0.PSM);
  const bool frame_hit = bp == ((frame.FBP * 32) & 0x3FFF) && (GSInfo::PsmChannelMask(frame.PSM) & tex_channels) != 0;
  const bool z_hit = bp == zbuf.ZBP * 32 && (GSInfo::PsmChannelMask(zbuf.PSM) & tex_channels) != 0;
  if (!frame_hit && !z_hit)
    return false;

  const GIFRegTEST test = m_draw_regs.TEST;
  const bool fw = test.DATE || DrawChangesFrame();
  const bool no_zw = !test.ZTE || zbuf.ZMSK;
  const bool trivial = test.ZTST == GSTestCode::ZtstNever || test.ZTST == GSTestCode::ZtstAlways ||
                       (test.ZTST == GSTestCode::ZtstGequal && (vertex_trace.eq & GSVertexRangeEq::kZ) != 0 &&
                        vertex_queue->buffer[0].Z >= GSLargestDepth(zbuf.PSM));
  bool z_used;
  if (no_zw && trivial)
    z_used = false;
  else if (!fw)
    z_used = !no_zw;
  else if (zbuf.ZBP != frame.FBP)
    z_used = true;
  else
    z_used = no_zw && (prim->TME || (frame.FBMSK & g_gs_format_table[frame.PSM].channel_mask) != 0);
  return (frame_hit && fw) || (!frame_only && z_hit && z_used);
}

bool GSRendererHW::TrySampleTargetInPlace(bool one_barrier)
{
  GSHWDrawDesc& desc = m_draw_desc;
  const GSDevice::FeatureSupport& features = g_active_gs_device->Features();
  const bool barriers = features.texture_barrier || features.copy_barrier;
  if (desc.render_target && desc.source_texture == desc.render_target)
  {
    desc.tex_hazard = GSHWDrawDesc::TextureHazard::RT;
    if (!one_barrier && prim_overlap != kGSPrimOverlapNone && !m_shuffle_run_open && barriers)
      desc.require_full_barrier = true;
    else
      desc.require_one_barrier = true;
    return true;
  }
  if (desc.depth_target && desc.source_texture == desc.depth_target)
  {
    const bool depth_written = GSDepthIsWritten(m_draw_regs.TEST, m_draw_regs.ZBUF);
    if (!depth_written && features.test_and_sample_depth)
      return true;
    if (depth_written || !barriers)
      return false;
    desc.tex_hazard = GSHWDrawDesc::TextureHazard::DEPTH;
    if (one_barrier || prim_overlap == kGSPrimOverlapNone || m_shuffle_run_open)
      desc.require_one_barrier = true;
    else
      desc.require_full_barrier = true;
    return true;
  }
  return true;
}

bool GSRendererHW::OverwritesAllColourBits()
{
  const GIFRegALPHA alpha = context->ALPHA;
  if (prim->ABE && !DrawIsOpaque() && !GSBlendIsConstantZero(alpha) &&
      (alpha.A == Cd || alpha.B == Cd || alpha.D == Cd))
  {
    return false;
  }
  return (m_draw_regs.FRAME.FBMSK & g_gs_format_table[m_draw_regs.FRAME.PSM].channel_mask & 0xFFFFFF) == 0;
}

bool GSRendererHW::OverwritesAllAlphaBits()
{
  if (prim->ABE && context->ALPHA.C == Ad)
    return false;
  if ((m_draw_regs.FRAME.FBMSK & g_gs_format_table[m_draw_regs.FRAME.PSM].channel_mask) > 0xFFFFFF)
    return false;
  const GIFRegTEST test = m_draw_regs.TEST;
  return !(test.ATE && test.ATST == GSTestCode::AtstNever && test.AFAIL == GSTestCode::AfailRgbOnly &&
           m_draw_regs.FRAME.PSM == 0);
}
