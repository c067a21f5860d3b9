// Ordering for draws whose shader reads the frame or depth buffer: texture barriers between
// batches of primitives that do not overlap, or rasterizer-ordered views where the device has
// them, with the target textures in the form the choice needs.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"

using namespace GSBlendSel;

bool GSRendererHW::ShaderTestsDepth(const GSHWDrawDesc::PixelShaderKey& ps)
{
  return ps.ztst == GSTestCode::ZtstGequal || ps.ztst == GSTestCode::ZtstGreater || (ps.afail & 3) == 1 ||
         ps.aa1 == 3;
}

bool GSRendererHW::ShaderReadsColour(const GSHWDrawDesc::PixelShaderKey& ps)
{
  const bool blend_reads = (ps.blend_a != Cs || ps.blend_b != Cs || ps.blend_d != Cs) &&
                           (ps.blend_a == Cd || ps.blend_b == Cd || ps.blend_d == Cd || ps.blend_c == Ad);
  return blend_reads || (ps.blend_c == Ad && ps.a_masked) || ps.date >= 5 || ps.fbmask || ps.tex_is_fb ||
         ps.afail == 2 || ps.afail == 3 || ps.afail == 5;
}

void GSRendererHW::ChooseRasterizerOrderedViews(GSTextureCache::Target* rt, GSTextureCache::Target* ds)
{
  GSHWDrawDesc& desc = m_draw_desc;
  const GSDevice::FeatureSupport& f = g_active_gs_device->Features();
  if (!g_gs_active_options.HWROV || !f.rasterizer_ordered_views || f.framebuffer_fetch)
    return;
  if (rt && rt->texture == desc.source_texture && !desc.ps.tex_is_fb)
    return;
  if (ds && ds->texture == desc.source_texture)
    return;

  const bool colour_possible = rt && desc.colormask != 0;
  const bool depth_writes = ds && GSDepthIsWritten(m_draw_regs.TEST, m_draw_regs.ZBUF);
  bool colour_reads = false, depth_reads = false;
  if (desc.require_full_barrier)
  {
    colour_reads = ShaderReadsColour(desc.ps);
    depth_reads = ShaderTestsDepth(desc.ps);
  }
  const GSHWDrawDesc::AlphaSecondPass& second = desc.alpha_second_pass;
  const bool second_full = second.enable && second.require_full_barrier;
  if (second_full)
  {
    colour_reads = colour_reads || ShaderReadsColour(second.ps);
    depth_reads = depth_reads || ShaderTestsDepth(second.ps);
  }
  const bool any_full = desc.require_full_barrier || second_full;
  const bool colour_in_rov = rt && rt->texture->IsInStorageState();
  const bool depth_in_rov = ds && GSUsageHas(ds->texture->GetUsage(), GSTextureUsage::Storage);
  const bool want_colour = colour_in_rov || (colour_possible && colour_reads);
  const bool want_depth = (depth_writes && depth_reads) || depth_in_rov;

  bool c, d;
  if (!rt || !ds || want_colour == want_depth)
  {
    c = want_colour;
    d = want_depth;
  }
  else if (want_depth)
  {
    c = d = true;
  }
  else if (ShaderTestsDepth(desc.ps))
  {
    c = d = true;
  }
  else
  {
    const GIFRegTEST test = m_draw_regs.TEST;
    const bool colour_only = (desc.ps.atst == 0 || desc.ps.afail != 0) && desc.ps.scanmsk == 0 && desc.ps.date == 0 &&
                             !desc.ps.zclamp && !desc.ps.zfloor &&
                             !(test.ATE && (test.AFAIL == GSTestCode::AfailFbOnly ||
                                            test.AFAIL == GSTestCode::AfailRgbOnly)) &&
                             !test.DATE && desc.ps.rov_depth != 1;
    c = true;
    d = !colour_only;
  }

  uint32_t batches = 1;
  if (any_full)
  {
    if (!batch_sizes.empty())
    {
      batches = static_cast<uint32_t>(batch_sizes.size());
    }
    else
    {
      uint32_t limit = 2;
      BuildOverlapBatches(false, false, 1.0f, &limit);
      batches = limit;
    }
  }
  if (colour_in_rov || depth_in_rov || ((c || d) && batches >= 2))
    SwitchToRasterizerOrderedViews(c, d);
}

void GSRendererHW::SwitchToRasterizerOrderedViews(bool for_color, bool for_depth)
{
  GSHWDrawDesc& desc = m_draw_desc;
  GSHWDrawDesc::PixelShaderKey& ps = desc.ps;
  const GIFRegTEST test = m_draw_regs.TEST;
  const bool depth_writes = GSDepthIsWritten(test, m_draw_regs.ZBUF);
  if (for_depth)
  {
    desc.depth = {};
    desc.depth.ztst = GSTestCode::ZtstAlways;
    ps.rov_depth = depth_writes ? 1 : 2;
    if (test.ZTE && (test.ZTST == GSTestCode::ZtstGequal || test.ZTST == GSTestCode::ZtstGreater))
      ps.ztst = test.ZTST;
  }
  if (!for_color)
  {
    desc.require_one_barrier = desc.require_full_barrier = false;
    return;
  }

  if (desc.colormask & 0xF)
  {
    for (int c = 0; c < 4; c++)
    {
      const int32_t keep = (desc.colormask & (1 << c)) ? 0 : 255;
      desc.cb_ps.FbMask[c] = ps.fbmask ? (desc.cb_ps.FbMask[c] | keep) : keep;
    }
  }
  else
  {
    ps.no_color = 1;
  }

  if (desc.blend.enable || desc.blend_multi_pass.enable || ps.blend_a != Cs || ps.blend_b != Cs ||
      ps.blend_d != Cs)
  {
    const uint8_t bits = m_blend_saved_alpha_bits;
    ps.blend_a = bits & 3;
    ps.blend_b = (bits >> 2) & 3;
    ps.blend_c = (bits >> 4) & 3;
    ps.blend_d = (bits >> 6) & 3;
    ps.blend_hw = 0;
    ps.a_masked = 0;
    ps.blend_mix = 0;
    if (ps.blend_c == Fix)
      desc.cb_ps.TA_MaxDepth_Af[3] = static_cast<float>(m_blend_saved_fix) / 128.0f;
    desc.blend = {};
    desc.blend_multi_pass = {};
    ps.round_inv = 0;
    ps.no_color1 = 1;
  }
  if (ps.dither)
    ps.dither_adjust = 0;

  using DestinationAlpha = GSHWDrawDesc::DestinationAlphaMode;
  if (desc.destination_alpha != DestinationAlpha::Off && desc.destination_alpha != DestinationAlpha::Full)
  {
    desc.destination_alpha = DestinationAlpha::Full;
    desc.datm = GSHWDrawDesc::DestinationAlphaTest::DATM0;
    desc.depth.date = 0;
    desc.depth.date_one = 0;
    ps.date = 5 + test.DATM;
  }
  if (ps.colclip_hw)
  {
    ps.colclip_hw = 0;
    ps.colclip = 1;
    desc.colclip_mode = g_active_gs_device->GetColorClipTexture() ? GSHWDrawDesc::ColClipMode::ResolveBefore
                                                                  : GSHWDrawDesc::ColClipMode::Off;
  }
  if (active_env->PABE.PABE && SourceAlphaRange().min < 128 &&
      (ps.blend_a != Cs || ps.blend_b != Cs || ps.blend_d != Cs))
  {
    ps.pabe = 1;
  }
  if (test.ATE && desc.alpha_test_mode != 1)
  {
    desc.alpha_test_mode = 2;
    uint32_t code = 0;
    AlphaTestToShader(test.ATST, static_cast<uint8_t>(test.AREF), false, &code, &desc.cb_ps.FogColor_AREF[3]);
    ps.atst = code;
    ps.afail = (test.AFAIL == GSTestCode::AfailRgbOnly && depth_writes) ? 5 : test.AFAIL;
    if (desc.alpha_second_pass.enable)
    {
      desc.alpha_second_pass = {};
      desc.alpha_second_pass.colormask = 0x0F;
    }
  }
  ps.rov_color = 1;
  desc.require_one_barrier = desc.require_full_barrier = false;
}

void GSRendererHW::MatchTargetTexturesToROV(GSTextureCache::Target* rt, GSTextureCache::Target* ds)
{
  const GSHWDrawDesc& desc = m_draw_desc;
  if (ds && desc.depth_target)
  {
    const GSTextureUsage usage = desc.depth_target->GetUsage();
    if (desc.ps.rov_depth != 0 && !GSUsageHas(usage, GSTextureUsage::Storage))
      RecreateTargetTexture(ds, true);
    else if (desc.ps.rov_depth == 0 && !GSUsageHas(usage, GSTextureUsage::DepthStencil))
      RecreateTargetTexture(ds, false);
  }
  if (rt && desc.render_target && desc.ps.rov_color &&
      !GSUsageHas(desc.render_target->GetUsage(), GSTextureUsage::Storage))
  {
    RecreateTargetTexture(rt, true);
  }
}

void GSRendererHW::RecreateTargetTexture(GSTextureCache::Target* target, bool storage)
{
  GSHWDrawDesc& desc = m_draw_desc;
  GSDevice& device = *g_active_gs_device;
  const bool depth = target->type == GSTextureCache::Target::DepthStencil;
  GSTexture*& slot = depth ? desc.depth_target : desc.render_target;
  GSTexture* old = slot;
  if (!old)
    return;
  const GSSize size = {old->GetWidth(), old->GetHeight()};
  GSTexture* fresh;
  if (depth && storage)
    fresh = device.AllocateFromPoolBySize(GSTextureUsage::RenderTarget | GSTextureUsage::Feedback |
                                            GSTextureUsage::Storage,
                                          size, 1, GSTextureFormat::Float32, false, true);
  else if (depth)
    fresh = device.GetDepthTargetBySize(size, false, true);
  else
    fresh = device.AllocateFromPoolBySize(storage ? GSTextureUsage::RenderTarget | GSTextureUsage::Feedback |
                                                      GSTextureUsage::Storage
                                                  : GSTextureUsage::FeedbackTarget,
                                          size, 1, GSTextureFormat::Color, false, true);
  if (!fresh)
    return;

  switch (old->GetState())
  {
    case GSTexture::State::Dirty:
      device.StretchRectBetweenFormatsFull(old, fresh, false, 32, 32);
      g_gs_perf_counters.counters[GSPerfCounters::kTextureCopiesROV] += 1;
      g_gs_perf_counters.counters[GSPerfCounters::kDrawCallsROV] += 1;
      break;
    case GSTexture::State::Invalidated: device.DiscardTargetContents(fresh); break;
    case GSTexture::State::Cleared:
      if (depth)
        device.QueueDepthClear(fresh, old->GetClearDepth());
      else
        device.QueueTargetClear(fresh, old->GetClearColor());
      break;
  }
  if (target->texture == old)
    target->texture = fresh;
  else
    m_texture_cache->SetTemporaryTexture(fresh);
  slot = fresh;
  device.ReturnToPool(old);
}

void GSRendererHW::FinalizeBarriers(GSTextureCache::Target* rt)
{
  GSHWDrawDesc& desc = m_draw_desc;
  const GSDevice::FeatureSupport& f = g_active_gs_device->Features();
  if (f.framebuffer_fetch)
  {
    if (!(f.depth_feedback && ShaderTestsDepth(desc.ps)))
    {
      // The fetch orders the reads itself; one barrier flag stays as the back end's sign that the
      // shader reads the target, for which it binds the target as an input (and issues no barrier).
      desc.require_one_barrier = desc.require_one_barrier || desc.require_full_barrier;
      desc.require_full_barrier = false;
      return;
    }
  }
  if (!f.texture_barrier && !f.copy_barrier)
  {
    desc.require_full_barrier = false;
    return;
  }
  if (!desc.require_full_barrier)
    return;
  if (prim_overlap == kGSPrimOverlapNone || desc.ps.shuffle || m_shuffle_run_open)
  {
    desc.require_one_barrier = true;
    desc.require_full_barrier = false;
    return;
  }
  if (batch_sizes.empty())
    BuildOverlapBatches(true, f.copy_barrier && !f.texture_barrier, rt ? rt->scale : 1.0f, nullptr);
  desc.batch_prim_counts = &batch_sizes;
  desc.batch_rects = &batch_rects;
}
