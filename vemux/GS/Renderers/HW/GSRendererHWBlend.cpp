// Blend emulation: each GS blend equation drawn by the device blender, by the pixel shader reading
// the frame buffer, or split between the two, with colour wrapping through the device's
// colour-clip target and PABE in the shader.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWBlendTable.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"

using namespace GSBlendSel;
using namespace GSBlendFlag;

namespace {

constexpr uint8_t kOne = HWBlendState::CONST_ONE, kZero = HWBlendState::CONST_ZERO;

bool ReadsSecondColour(uint8_t factor)
{
  return factor == HWBlendState::SRC1_COLOR || factor == HWBlendState::INV_SRC1_COLOR ||
         factor == HWBlendState::SRC1_ALPHA || factor == HWBlendState::INV_SRC1_ALPHA;
}

HWBlendState MakeBlend(bool constant, uint8_t op, uint8_t src, uint8_t dst, uint8_t src_alpha, uint8_t dst_alpha,
                       uint8_t fix)
{
  HWBlendState b;
  b.enable = 1;
  b.constant_enable = constant;
  b.op = op;
  b.src_factor = src;
  b.dst_factor = dst;
  b.src_factor_alpha = src_alpha;
  b.dst_factor_alpha = dst_alpha;
  b.constant = fix;
  return b;
}

bool Contains(const GSRect& outer, const GSRect& inner)
{
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

} // namespace

bool GSRendererHW::NextDrawKeepsColorClip()
{
  if (flush_reason != GSFlushReason::CONTEXTCHANGE || !env.PRIM.ABE || env.COLCLAMP.CLAMP)
    return false;
  const GSDrawContext& next = env.CTXT[env.PRIM.CTXT];
  if (next.FRAME.U64 != context->FRAME.U64)
    return false;
  return !env.PRIM.TME || next.TEX0.TBP0 != static_cast<uint32_t>(context->FRAME.FBP) * 32;
}

bool GSRendererHW::DrawCoversTargetWithoutOverlap(const GSTextureCache::Target* rt)
{
  // A kept channel-shuffle draw is cut to the pages its run reached when it is executed.
  return rt && Contains(renderer_rect, rt->valid_rect) && coverage_kind == kGSCoverageFull &&
         m_shuffle_run_width == 0;
}

void GSRendererHW::ResolveMismatchedColorClip()
{
  GSDevice& device = *g_active_gs_device;
  GSTexture* colclip = device.GetColorClipTexture();
  GSTexture* rt = m_draw_desc.render_target;
  if (!colclip || !rt || (colclip->GetWidth() == rt->GetWidth() && colclip->GetHeight() == rt->GetHeight()))
    return;
  const GSRect& dirty = m_draw_desc.colclip_dirty_rect;
  const GSRectF src =
    GSRects::Normalized(dirty, static_cast<float>(colclip->GetWidth()), static_cast<float>(colclip->GetHeight()));
  device.StretchRectConvert(colclip, src, rt, GSRects::Scaled(dirty, 1.0f),
                            GSConvertKey(ShaderConvert::COLCLIP_RESOLVE, 0xF), false);
  device.ReturnToPool(colclip);
  device.SetColorClipTexture(nullptr);
}

void GSRendererHW::SetupBlending(int32_t dst_min, int32_t dst_max, uint8_t date[4], GSTextureCache::Target* rt,
                                 bool rta_allowed, bool* rt_alpha_corrected)
{
  GSHWDrawDesc& desc = m_draw_desc;
  GSHWDrawDesc::PixelShaderKey& ps = desc.ps;
  GSHWDrawDesc::BlendMultiPass& mp = desc.blend_multi_pass;
  GSDevice& device = *g_active_gs_device;
  const GSDevice::FeatureSupport& features = device.Features();
  const VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  const GIFRegALPHA alpha = context->ALPHA;
  const bool colclamp = active_env->COLCLAMP.CLAMP;
  const bool pabe_on = active_env->PABE.PABE;
  const bool barriers = features.texture_barrier || features.copy_barrier;
  const bool no_overlap = prim_overlap == kGSPrimOverlapNone;
  const GSAlphaRange& as_range = SourceAlphaRange();
  const GSVertexRangeTracker& vt = vertex_trace;

  // 1. Nothing to blend.
  if (pabe_on && (as_range.max < 128 || (as_range.max == 128 && (alpha.U64 & 0xFF) == 0x44)))
  {
    desc.blend = {};
    return;
  }
  const uint32_t colour_mask = g_gs_format_table[m_draw_regs.FRAME.PSM].fmt == 2 ? 0xFF070707u : 0xFF000000u;
  if ((!prim->ABE || (colour_mask | static_cast<uint32_t>(m_draw_regs.FRAME.FBMSK)) == 0xFFFFFFFF) &&
      !EdgeAntialiasActive())
  {
    desc.blend = {};
    return;
  }

  // 2. The selectors; reserved values read as zero (A, B, D) and FIX (C).
  uint32_t A = std::min<uint32_t>(alpha.A, Zero), B = std::min<uint32_t>(alpha.B, Zero);
  uint32_t C = std::min<uint32_t>(alpha.C, Fix), D = std::min<uint32_t>(alpha.D, Zero);
  uint32_t fix = alpha.FIX;

  // 3. A source colour of zero everywhere.
  const uint32_t tfx = m_draw_regs.TEX0.TFX;
  if ((vt.max.c[0] | vt.max.c[1] | vt.max.c[2]) == 0 && !(prim->TME && tfx == 1) &&
      !(prim->FGE && (active_env->FOGCOL.U64 & 0xFFFFFF) != 0) && (!prim->TME || tfx == 0 || vt.max.c[3] == 0))
  {
    A = A == Cs ? Zero : A;
    B = B == Cs ? Zero : B;
    D = D == Cs ? Zero : D;
  }

  // 4. Constant alpha becomes FIX.
  if (C == As && as_range.min == as_range.max)
  {
    C = Fix;
    fix = static_cast<uint32_t>(as_range.min);
  }
  else if (C == Ad)
  {
    if (dst_min == dst_max)
    {
      C = Fix;
      fix = static_cast<uint32_t>(dst_min);
    }
    else if (ps.dst_fmt == 1)
    {
      C = Fix;
      fix = 128;
    }
  }

  // 5. What the factor can be.
  const bool as_over_one = C == As && as_range.min > 128;
  const bool as_may_exceed = C == As && as_range.max > 128;
  const bool as_le_one = C == As && as_range.max <= 128;
  const bool ad = C == Ad;
  const bool af = C == Fix;
  const bool af_one = af && fix == 128;
  const bool af_le_one = fix <= 128;
  const bool af_over_one = af && fix > 128;
  const bool over_one = as_over_one || af_over_one;
  bool ad_uncorrected = ad && !rta_allowed && !*rt_alpha_corrected;

  // 6. Equations whose product vanishes or whose result is zero.
  if (A == B)
  {
    A = B = Cs;
    C = As;
  }
  else if (B == D && af_one)
  {
    D = A;
    A = B = Cs;
    C = As;
  }
  else if (C == Fix && fix == 0)
  {
    A = B = Cs;
  }
  else if (A == Zero && colclamp && (D == Zero || (B == D && ((dst_min > 128 && ad) || over_one))))
  {
    A = B = Cs;
    C = As;
    D = Zero;
  }
  m_blend_saved_alpha_bits = static_cast<uint8_t>(A | B << 2 | C << 4 | D << 6);
  m_blend_saved_fix = static_cast<uint8_t>(fix);
  ps.blend_a = A;
  ps.blend_b = B;
  ps.blend_c = C;
  ps.blend_d = D;

  // 7. Ad with alpha not written: the shader hands Ad on as its alpha.
  const uint32_t level = options.accurate_blending_unit;
  bool a_masked = false;
  if (C == Ad && !(desc.colormask & 8) && (level != 0 || !colclamp || desc.require_one_barrier))
  {
    a_masked = true;
    ps.a_masked = 1;
    desc.require_one_barrier = true;
  }

  // 8. The device form.
  const GSBlendTableEntry& entry = g_gs_blend_table[A * 27 + B * 9 + (a_masked ? As : C) * 3 + D];
  const uint16_t F = entry.flags;
  uint8_t op = entry.op, src = entry.src, dst = entry.dst;

  // 9. Results that never leave 0..255 need no clamp.
  bool pabe_active = false, nc_cd = false, nc_mix = false;
  if (pabe_on && as_range.min < 128)
  {
    pabe_active = true;
  }
  else
  {
    const bool le_one = as_le_one || (af && af_le_one);
    const bool in_range = le_one || (ad && dst_max <= 128 && *rt_alpha_corrected);
    nc_cd = ((A == Cd && B == Zero && D == Zero) || (A == Zero && B == Cd && D == Cd)) && in_range;
    nc_mix = ((F & kMixCsMinus) || (A == Cs && B == Cd && D == Cd)) && in_range;
  }

  // 10.
  bool one_cd = (F & kAddsToCd) || (af_one && dst != kZero && D != A);
  const bool needs_cd = !(F & kNoCd);
  const bool hw1 = (F & kMixCdFactor) && (!over_one || D != B);
  bool clamp_cand = colclamp && (hw1 || (F & (kMixCsPlus | kMixCsMinus)));

  // 11. Splits over an extra device pass, for draws without overlap.
  bool mp_ok = false, mix3 = false, half1 = false, half2 = false;
  if (!features.texture_barrier && no_overlap && level != 0)
  {
    mp_ok = colclamp;
    mix3 = hw1 && colclamp && (as_may_exceed || af_over_one) && D == Zero;
    if (colclamp && (F & kMixCdFactor))
      half1 = D == B && ps.dither == 0 && over_one;
    else if (colclamp && (F & kMixCsMinus))
      half2 = ps.dither == 0 && over_one;
  }
  bool mixing = mix3 || half1 || half2;

  // 12. The frame buffer is read anyway.
  bool fb_read;
  if (barriers && desc.require_full_barrier)
    fb_read = true;
  else if (!desc.require_one_barrier)
    fb_read = ps.shuffle || (no_overlap && desc.source_texture && desc.source_texture == desc.render_target);
  else
    fb_read = (!no_overlap && !m_shuffle_run_open) ? ps.shuffle : true;

  // 13.
  bool base = (F & kNoCd) ? true : one_cd;
  bool mixable = mp_ok && !features.texture_barrier && ((F & 0x03F8) || mixing);
  bool sw_needed;
  if (!no_overlap && !barriers)
    sw_needed = fb_read;
  else if (F & kNeedsShader)
    sw_needed = true;
  else if (!((!desc.require_one_barrier && !a_masked) || (!features.framebuffer_fetch && !no_overlap)))
    sw_needed = true;
  else if ((as_may_exceed || af_over_one) && !mixable && !(F & kCdProduct) && no_overlap)
    sw_needed = true;
  else if (!mixable && no_overlap && ad)
    sw_needed = !*rt_alpha_corrected || fb_read;
  else
    sw_needed = fb_read;

  // 14. How much exactness the accuracy level buys.
  bool keeps_cd_allowed = true;
  bool shader = false;
  if (level != 0)
  {
    bool level_sw = false;
    int entry_step = 0; // 1 M1, 2 M2, 3 M3
    switch (level)
    {
      case 2: mixable = false; entry_step = 3; break;
      case 3: mixing = false; entry_step = 2; break;
      case 4: mixing = false; entry_step = 1; break;
      case 5:
        mixing = true;
        one_cd = one_cd && (g_gs_format_table[m_draw_regs.FRAME.PSM].bpp == 32 || !barriers);
        entry_step = 1;
        break;
      default: break;
    }
    if (entry_step == 1)
      mixing = mixing || (B != A && as_may_exceed);
    if (entry_step == 1 || entry_step == 2)
    {
      mixable = true;
      if ((dst_max <= 128 || !ad) && !ad_uncorrected)
        mixable = mixing || (B != A && af_over_one);
    }
    if (entry_step != 0)
    {
      if (barriers && vt.prim_class == GSPrimClass::Sprite)
      {
        if (batch_sizes.empty())
          BuildOverlapBatches(true, features.copy_barrier && !features.texture_barrier, rt ? rt->scale : 1.0f, nullptr);
        mixable = mixable || batch_sizes.size() < 100;
      }
      level_sw = (no_overlap || barriers) && mixable;
    }
    if (ps.dither)
    {
      nc_cd = nc_mix = false;
      keeps_cd_allowed = false;
    }
    if (fb_read)
      nc_cd = nc_mix = one_cd = false;
    base = base || sw_needed || level_sw;
    shader = clamp_cand || base;
    clamp_cand = clamp_cand && !base;
  }

  // 15., 16.
  bool shader_blend = (F & kNoCd) || (level != 0 && shader);
  if ((features.framebuffer_fetch && (desc.require_one_barrier || a_masked || desc.require_full_barrier)) ||
      (!features.depth_feedback && (ps.aa1 == 3 || ps.ztst == 2 || ps.ztst == 3 || ps.afail == 1 || ps.afail == 5)) ||
      options.UseDebugBlend)
  {
    shader_blend = true;
    clamp_cand = one_cd = nc_cd = nc_mix = mixing = keeps_cd_allowed = false;
  }
  // With PABE the pixels of small As are written unblended: the result is not simply Cd.
  const bool keeps_cd = keeps_cd_allowed && (F & kResultIsCd) && !pabe_active;

  // 17. Colours that wrap instead of clamping.
  using ColClip = GSHWDrawDesc::ColClipMode;
  if (!colclamp)
  {
    const bool keep = NextDrawKeepsColorClip();
    ResolveMismatchedColorClip();
    const bool passes_cd = nc_cd || nc_mix || keeps_cd;
    if (device.GetColorClipTexture())
    {
      if (!passes_cd)
      {
        if (one_cd)
        {
          ps.colclip_hw = 1;
          shader_blend = true;
        }
        else if (shader_blend)
          ps.colclip = 1;
        else
          ps.colclip_hw = 1;
      }
      else
        shader_blend = false;
      desc.colclip_mode = keep ? ColClip::Off : ColClip::End;
    }
    else if (!passes_cd)
    {
      if (!features.framebuffer_fetch && !no_overlap && !(F & kNoCd))
      {
        if (one_cd)
        {
          ps.colclip_hw = 1;
          desc.colclip_mode = keep ? ColClip::Begin : ColClip::BeginAndEnd;
          shader_blend = true;
        }
        else if (shader_blend)
        {
          ps.colclip = 1;
          desc.colclip_mode = ColClip::Off;
          one_cd = false;
        }
        else
        {
          ps.colclip_hw = 1;
          desc.colclip_mode = keep ? ColClip::Begin : ColClip::BeginAndEnd;
          one_cd = false;
        }
      }
      else
      {
        ps.colclip = 1;
        shader_blend = true;
        desc.colclip_mode = ColClip::Off;
        clamp_cand = one_cd = false;
      }
    }
    else
    {
      desc.colclip_mode = ColClip::Off;
      shader_blend = false;
    }
    desc.colclip_frame = m_draw_regs.FRAME.U64;
  }

  // 18. PABE in the shader.
  if (pabe_active && shader_blend)
  {
    if (one_cd && op != HWBlendState::OP_REV_SUBTRACT)
    {
      ps.pabe = 1;
    }
    else if (!barriers)
    {
      ps.pabe = !one_cd && !clamp_cand;
    }
    else
    {
      ps.pabe = 1;
      if (ps.colclip_hw)
      {
        ps.colclip_hw = 0;
        ps.colclip = 1;
        desc.colclip_mode = device.GetColorClipTexture() ? ColClip::ResolveBefore : ColClip::Off;
      }
      clamp_cand = one_cd = false;
    }
  }

  const GIFRegTEST test = m_draw_regs.TEST;
  // 19. The blend keeps Cd: only alpha is written.
  if (keeps_cd)
  {
    desc.blend = {};
    ps.blend_a = ps.blend_b = ps.blend_d = Cs;
    ps.blend_c = As;
    desc.colormask &= 8;
    if (rta_allowed && (desc.colormask & 8) && !*rt_alpha_corrected)
    {
      *rt_alpha_corrected = DrawCoversTargetWithoutOverlap(rt) && !date[0] &&
                            test.AFAIL == GSTestCode::AfailFbOnly && DepthTestIsTrivial();
    }
    return;
  }

  const float af_constant = static_cast<float>(fix) / 128.0f;
  if (!shader_blend)
  {
    // 20. The device blends; the key keeps only C.
    ps.blend_a = ps.blend_b = ps.blend_d = Cs;
    if (rt && rta_allowed && !a_masked && ad && !(F & kNeedsShader))
    {
      const bool whole_alpha_rewritten =
        DrawCoversTargetWithoutOverlap(rt) && !date[2] && !date[1] &&
        (!test.ATE || test.ATST == GSTestCode::AtstAlways || test.AFAIL == GSTestCode::AfailFbOnly ||
         (test.AFAIL == GSTestCode::AfailRgbOnly && g_gs_format_table[m_draw_regs.FRAME.PSM].trbpp != 32)) &&
        DepthTestIsTrivial();
      if (!whole_alpha_rewritten)
      {
        rt->ApplyAlphaCorrection();
        desc.render_target = rt->texture;
      }
      *rt_alpha_corrected = true;
      ps.rta_correction = rt->alpha_corrected;
      ad_uncorrected = false;
    }

    const auto pass = [&](uint8_t pass_op, uint8_t pass_src, uint8_t pass_dst) {
      mp.enable = 1;
      mp.blend = MakeBlend(af, pass_op, pass_src, pass_dst, kOne, kZero, static_cast<uint8_t>(fix));
    };
    if (mp_ok)
    {
      if (mix3)
      {
        pass(HWBlendState::OP_ADD, HWBlendState::DST_COLOR, af ? HWBlendState::CONST_COLOR : HWBlendState::SRC1_COLOR);
        mp.blend_hw = 2;
        src = dst = kOne;
      }
      else if (half1 || half2)
      {
        ps.blend_hw = half1 ? 5 : 6;
        pass(entry.op, HWBlendState::DST_COLOR, kOne);
        mp.blend_hw = 1;
        src = kOne;
        dst = HWBlendState::SRC1_COLOR;
        op = half1 ? HWBlendState::OP_SUBTRACT : HWBlendState::OP_REV_SUBTRACT;
      }
      else if ((as_may_exceed || ad_uncorrected || af_over_one) && (F & kCdSum))
      {
        ps.blend_hw = 4;
        pass(entry.op, entry.dst, kOne);
        mp.blend_hw = 1;
        dst = ad ? HWBlendState::DST_ALPHA : HWBlendState::SRC1_COLOR;
      }
      else if ((F & kCsAd) && ad_uncorrected)
      {
        pass(entry.op, entry.dst, kOne);
      }
      else if ((F & kCdPlusCs) && (as_may_exceed || af_over_one))
      {
        ps.blend_hw = 2;
        mp.dither = static_cast<uint8_t>((ps.dither * options.dithering_ps2) % 4);
        ps.dither = 0;
        pass(entry.op, entry.dst, kOne);
        dst = af ? HWBlendState::CONST_COLOR : HWBlendState::SRC1_COLOR;
        src = HWBlendState::DST_COLOR;
        op = HWBlendState::OP_ADD;
      }
      else if ((F & kAdZero) && ad_uncorrected)
      {
        pass(HWBlendState::OP_ADD, HWBlendState::DST_COLOR, kOne);
        mp.blend_hw = 1;
      }
      else if ((F & kCdAdCs) && ad_uncorrected)
      {
        ps.blend_c = Fix;
        fix = 0x40;
        src = HWBlendState::CONST_COLOR;
        pass(HWBlendState::OP_ADD, HWBlendState::DST_COLOR, kOne);
        mp.blend_hw = 1;
      }
      else if ((F & kCdInvAd) && ad_uncorrected)
      {
        ps.blend_hw = 4;
        pass(HWBlendState::OP_ADD, HWBlendState::DST_COLOR, kOne);
        mp.blend_hw = 1;
        dst = HWBlendState::DST_ALPHA;
        src = HWBlendState::DST_COLOR;
        op = HWBlendState::OP_SUBTRACT;
      }
      else if (F & kCsAdCs)
      {
        pass(entry.op, HWBlendState::DST_ALPHA, kOne);
        mp.blend_hw = 3;
      }
      else if ((F & kInvAdCs) && ad_uncorrected)
      {
        pass(HWBlendState::OP_REV_SUBTRACT, HWBlendState::DST_ALPHA, kOne);
      }
    }
    if (mp.enable)
      mp.no_color1 = !(ReadsSecondColour(mp.blend.src_factor) || ReadsSecondColour(mp.blend.dst_factor));

    if (!mp.enable && (F & kCdSum))
      ps.blend_hw = 1;
    else if (F & kCdProduct)
      ps.blend_hw = 2;
    else if (!mp.enable && ad_uncorrected && (F & kCsAd))
      ps.blend_hw = 3;

    desc.blend = MakeBlend(af, op, src, dst, mp.enable ? kZero : kOne, mp.enable ? kOne : kZero,
                           static_cast<uint8_t>(fix));
    if (af && (ps.blend_hw == 2 || ps.blend_hw == 4 || ps.blend_hw == 5 || ps.blend_hw == 6 || mp.blend_hw == 2))
      desc.cb_ps.TA_MaxDepth_Af[3] = af_constant;
    if (ReadsSecondColour(src) || ReadsSecondColour(dst))
      ps.no_color1 = 0;
    ps.round_inv = op == HWBlendState::OP_REV_SUBTRACT;
    return;
  }

  // 21. The shader blends.
  if (af)
    desc.cb_ps.TA_MaxDepth_Af[3] = af_constant;
  if (one_cd)
  {
    // The shader computes the term added to Cd; the device adds it.
    desc.blend = MakeBlend(false, op, kOne, kOne, kOne, kZero, 0);
    A = A == Cd ? Zero : A;
    B = B == Cd ? Zero : B;
    D = D == Cd ? Zero : D;
    if (A == Zero)
    {
      A = D;
      D = Zero;
    }
    if (op == HWBlendState::OP_REV_SUBTRACT)
    {
      if (ps.colclip_hw)
      {
        desc.blend = MakeBlend(false, HWBlendState::OP_ADD, kOne, kOne, kOne, kZero, 0);
      }
      else
      {
        A = B;
        B = Zero;
        ps.round_inv = 1;
      }
    }
    else if (ps.pabe)
    {
      desc.blend.src_factor = kOne;
      desc.blend.dst_factor = HWBlendState::SRC1_COLOR;
    }
    if (ps.pabe)
      ps.no_color1 = 0;
    ps.blend_a = A;
    ps.blend_b = B;
    ps.blend_d = D;
  }
  else if (clamp_cand)
  {
    // The shader computes the source part and clamps it; the device adds or subtracts Cd x C.
    if (ps.dither)
    {
      const bool adjust = (A == Cs && B == Cd) || (A == Cd && B == Cs);
      ps.dither = adjust;
      ps.dither_adjust = adjust;
    }
    bool keep_no_color1 = false;
    if (hw1)
    {
      if (B == D && (as_over_one || (dst_min > 128 && ad) || af_over_one))
      {
        ps.blend_hw = 1;
        dst = HWBlendState::SRC1_COLOR;
        op = HWBlendState::OP_SUBTRACT;
      }
      else if (D == A)
      {
        ps.blend_hw = 2;
      }
      A = Cs;
      B = D = Zero;
    }
    else if (F & kMixCsPlus)
    {
      A = D = Cs;
      B = Zero;
      ps.blend_hw = 3;
      dst = HWBlendState::SRC1_COLOR;
      ps.no_color1 = 0;
      keep_no_color1 = true;
    }
    else if (F & kMixCsMinus)
    {
      A = Zero;
      B = D = Cs;
    }
    if (!keep_no_color1 && ReadsSecondColour(dst))
      ps.no_color1 = 0;
    ps.blend_a = A;
    ps.blend_b = B;
    ps.blend_d = D;
    desc.blend = MakeBlend(af, op, kOne, dst, kOne, kZero, static_cast<uint8_t>(fix));
    ps.blend_mix = op == HWBlendState::OP_REV_SUBTRACT ? 2 : 1;
    if (op == HWBlendState::OP_REV_SUBTRACT)
      ps.round_inv = 1;
  }
  else
  {
    desc.blend = {};
    if (a_masked && (F & kNoCd))
      desc.require_one_barrier = true;
    else if (needs_cd && !barriers)
      desc.require_one_barrier = true;
    else if (needs_cd)
      desc.require_full_barrier = true;
  }

  // 22. A full barrier serves the destination-alpha test too.
  if (date[2] && desc.require_full_barrier &&
      (features.texture_barrier || (features.copy_barrier && !no_overlap)))
  {
    date[1] = 1;
    date[2] = 0;
  }
}
