// The GS alpha test on the device: a shader test with the fail mode applied in the shader, or a
// second draw of the same geometry for the pixels that fail, with the fail mode's write masks.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "common/Assertions.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"

using namespace GSBlendSel;

namespace {

constexpr uint32_t kLess = 2, kLequal = 3, kEqual = 4, kGequal = 5, kGreater = 6, kNotequal = 7;
constexpr float kBelow = 1.0f / 32768.0f;

// A pass without depth write needs none of the shader's depth variants.
void DropDepthVariants(GSHWDrawDesc::PixelShaderKey& ps, const GSHWDrawDesc::DepthStencilKey& depth)
{
  if (depth.zwe)
    return;
  if (ps.afail == 5)
    ps.afail = 3;
  if (ps.aa1 == 3)
    ps.aa1 = 2;
  if (ps.rov_depth == 1)
    ps.rov_depth = 2;
}

} // namespace

void GSRendererHW::AlphaTestToShader(uint32_t atst, uint8_t aref, bool invert, uint32_t* code, float* ref)
{
  static constexpr uint32_t kOpposite[8] = {1, 0, kGequal, kGreater, kNotequal, kLess, kLequal, kEqual};
  if (invert)
    atst = kOpposite[atst & 7];
  const float a = static_cast<float>(aref);
  switch (atst)
  {
    case kLess: *code = 1; *ref = a - kBelow; break;
    case kLequal: *code = 1; *ref = a + 1.0f - kBelow; break;
    case kEqual: *code = 3; *ref = a; break;
    case kGequal: *code = 2; *ref = a - kBelow; break;
    case kGreater: *code = 2; *ref = a + 1.0f - kBelow; break;
    case kNotequal: *code = 4; *ref = a; break;
    default: *code = 0; break;
  }
}

void GSRendererHW::SetupAlphaTest(uint8_t date[4])
{
  GSHWDrawDesc& desc = m_draw_desc;
  GSHWDrawDesc::PixelShaderKey& ps = desc.ps;
  GIFRegTEST& test = m_draw_regs.TEST;
  if (!test.ATE)
  {
    desc.alpha_test_mode = 0;
    return;
  }
  const GSDevice::FeatureSupport& features = g_active_gs_device->Features();
  const auto to_shader = [&](uint32_t atst) {
    uint32_t code = 0;
    AlphaTestToShader(atst, static_cast<uint8_t>(test.AREF), false, &code, &desc.cb_ps.FogColor_AREF[3]);
    ps.atst = code;
  };

  // What a failing pixel writes.
  const bool alpha_written = desc.colormask & 8;
  uint32_t sel = test.AFAIL;
  if (sel == GSTestCode::AfailRgbOnly && ((m_draw_regs.FRAME.PSM & 0xF) != 0 || !alpha_written))
    sel = GSTestCode::AfailFbOnly;
  const bool W = desc.depth_target && GSDepthIsWritten(test, m_draw_regs.ZBUF);
  const bool cw = (desc.colormask & 0xF) != 0, rgbw = (desc.colormask & 7) != 0;
  uint32_t atst = test.ATST, afail;
  bool fail_writes_nothing;
  switch (sel)
  {
    case GSTestCode::AfailKeep:
      atst = (W || cw) ? atst : GSTestCode::AtstNever;
      afail = GSTestCode::AfailKeep;
      fail_writes_nothing = true;
      break;
    case GSTestCode::AfailFbOnly:
      atst = W ? atst : GSTestCode::AtstAlways;
      afail = cw ? GSTestCode::AfailFbOnly : GSTestCode::AfailKeep;
      fail_writes_nothing = !cw;
      break;
    case GSTestCode::AfailZbOnly:
      atst = cw ? atst : GSTestCode::AtstAlways;
      afail = W ? GSTestCode::AfailZbOnly : GSTestCode::AfailKeep;
      fail_writes_nothing = !W;
      break;
    default:
      afail = rgbw ? GSTestCode::AfailRgbOnly : GSTestCode::AfailKeep;
      fail_writes_nothing = !rgbw;
      break;
  }
  test.ATST = atst;
  test.AFAIL = afail;

  if (atst == GSTestCode::AtstNever)
  {
    desc.alpha_test_mode = 6;
    return;
  }
  if (atst == GSTestCode::AtstAlways)
  {
    test.ATE = 0;
    desc.alpha_test_mode = 0;
    return;
  }
  if (fail_writes_nothing)
  {
    to_shader(atst);
    desc.alpha_test_mode = 1;
    return;
  }

  const bool no_overlap = prim_overlap == kGSPrimOverlapNone;
  const bool z_varies = (vertex_trace.eq & GSVertexRangeEq::kZ) == 0;
  const bool depth_ok = test.ZTST == GSTestCode::ZtstGequal
                          ? (!(W && z_varies) || no_overlap)
                          : (test.ZTST == GSTestCode::ZtstAlways || !W || no_overlap);
  const bool ad_ok = !(context->ALPHA.C == Ad && alpha_written) || no_overlap;
  const bool fb_two = afail == GSTestCode::AfailFbOnly && depth_ok;
  const bool rgb_two = afail == GSTestCode::AfailRgbOnly && depth_ok && ad_ok;
  const bool exact = (afail == GSTestCode::AfailZbOnly && depth_ok) || fb_two || rgb_two;
  const bool W2 = W && (afail == GSTestCode::AfailFbOnly || afail == GSTestCode::AfailRgbOnly);
  const bool barriers = features.texture_barrier || features.copy_barrier;
  const auto shader_z = [&]() { return ShaderTestsDepth(ps); };
  bool K = false;
  if ((desc.require_one_barrier && exact) || desc.require_full_barrier)
    K = (W2 && barriers) ? shader_z() : barriers;
  const bool X = !(K || (!W2 && features.framebuffer_fetch));

  if ((W2 && !barriers) || (X && (!g_gs_active_options.HWAccurateAlphaTest || exact)))
  {
    if (fb_two)
    {
      desc.alpha_test_mode = 3;
      return;
    }
    to_shader(atst);
    if (rgb_two)
    {
      ps.afail = 4;
      ps.no_color1 = 0;
      desc.alpha_test_mode = 4;
      if (date[0] && features.primitive_id && !date[1])
      {
        date[2] = 1;
        date[3] = 0;
      }
    }
    else
    {
      ps.afail = 0;
      desc.alpha_test_mode = 5;
    }
    return;
  }

  // One pass: the shader applies the fail mode.
  desc.alpha_test_mode = 2;
  to_shader(atst);
  ps.afail = afail;
  if (afail != GSTestCode::AfailFbOnly || W2)
  {
    if (barriers)
    {
      if (exact)
        desc.require_one_barrier = true;
      else
        desc.require_full_barrier = true;
    }
    if (afail == GSTestCode::AfailRgbOnly && W2)
      ps.afail = 5;
  }
  if (shader_z())
  {
    if (barriers)
    {
      if (no_overlap)
        desc.require_one_barrier = true;
      else
        desc.require_full_barrier = true;
    }
    if (test.ZTE && (test.ZTST == GSTestCode::ZtstGequal || test.ZTST == GSTestCode::ZtstGreater))
    {
      ps.ztst = test.ZTST;
      desc.depth.ztst = GSTestCode::ZtstAlways;
    }
  }
}

void GSRendererHW::EmulateAlphaTestSecondPass()
{
  GSHWDrawDesc& desc = m_draw_desc;
  const uint32_t mode = desc.alpha_test_mode;
  if (mode < 3 || mode > 6)
    return;
  GSHWDrawDesc::AlphaSecondPass& second = desc.alpha_second_pass;
  const GIFRegTEST test = m_draw_regs.TEST;
  second.ps = desc.ps;
  second.colormask = desc.colormask;
  second.depth = desc.depth;

  const auto take_test = [&](bool invert) {
    uint32_t code = 0;
    AlphaTestToShader(test.ATST, static_cast<uint8_t>(test.AREF), invert, &code, &second.ps_aref);
    second.ps.atst = code;
  };

  if (mode == 3 || mode == 4)
  {
    const bool wrote_depth = desc.depth.zwe;
    desc.depth.zwe = 0;
    second.colormask = 0;
    if (wrote_depth)
    {
      // Depth only where the test passes: failing pixels are discarded, whatever the first
      // pass's fail mode kept of them.
      second.enable = 1;
      take_test(false);
      second.ps.afail = GSTestCode::AfailKeep;
    }
    if (mode == 4)
    {
      // Failing pixels keep their alpha through the second colour's alpha.
      HWBlendState* blend = desc.blend.enable && desc.blend_multi_pass.enable ? &desc.blend_multi_pass.blend
                                                                               : &desc.blend;
      if (!desc.blend.enable)
      {
        desc.blend = {};
        desc.blend.enable = 1;
        desc.blend.op = HWBlendState::OP_ADD;
        desc.blend.src_factor = HWBlendState::CONST_ONE;
        desc.blend.dst_factor = HWBlendState::CONST_ZERO;
      }
      blend->src_factor_alpha = HWBlendState::SRC1_ALPHA;
      blend->dst_factor_alpha = HWBlendState::INV_SRC1_ALPHA;
    }
  }
  else
  {
    switch (test.AFAIL)
    {
      case GSTestCode::AfailFbOnly: second.depth.zwe = 0; break;
      case GSTestCode::AfailZbOnly: second.colormask = 0; break;
      case GSTestCode::AfailRgbOnly:
        second.depth.zwe = 0;
        second.colormask &= 7;
        break;
      default: break;
    }
    if (second.colormask || second.depth.zwe)
    {
      second.enable = 1;
      take_test(true);
    }
    if (mode == 6)
    {
      // Every pixel fails: only the fail pass draws.
      desc.colormask = 0;
      desc.depth.zwe = 0;
    }
  }

  if (second.enable && !second.colormask && !second.depth.zwe)
  {
    ReportAssertionFailure("GS\\Renderers\\HW\\GSRendererHW", __LINE__, "GSRendererHW::EmulateAlphaTestSecondPass",
                           "Alpha second pass has no color/depth write.");
  }
  DropDepthVariants(desc.ps, desc.depth);
  DropDepthVariants(second.ps, second.depth);
  if (!second.colormask)
  {
    second.ps.blend_a = second.ps.blend_b = second.ps.blend_c = second.ps.blend_d = 0;
    second.ps.fbmask = 0;
    second.ps.tex_is_fb = 0;
    second.ps.no_color = 1;
    second.ps.no_color1 = 1;
  }
  if (ShaderReadsColour(second.ps) || ShaderTestsDepth(second.ps) ||
      desc.tex_hazard != GSHWDrawDesc::TextureHazard::NONE)
  {
    second.require_one_barrier = desc.require_one_barrier;
    second.require_full_barrier = desc.require_full_barrier;
  }

  if (!desc.colormask && !desc.depth.zwe)
  {
    if (second.enable)
    {
      desc.ps = second.ps;
      desc.colormask = second.colormask;
      desc.depth = second.depth;
      desc.cb_ps.FogColor_AREF[3] = second.ps_aref;
      second.enable = 0;
    }
    if (!desc.colormask && !desc.depth.zwe)
      desc.alpha_test_mode = 7;
  }
}
