#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Common/GSHWDrawDesc.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"

namespace {

using ColClip = GSHWDrawDesc::ColClipMode;

GSRectF Normalized(const GSRect& r, GSSize size)
{
  const float w = static_cast<float>(size.width);
  const float h = static_cast<float>(size.height);
  return {static_cast<float>(r.left) / w, static_cast<float>(r.top) / h, static_cast<float>(r.right) / w,
          static_cast<float>(r.bottom) / h};
}

GSRectF AsFloat(const GSRect& r)
{
  return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
          static_cast<float>(r.bottom)};
}

GSSize SizeOf(const GSTexture* texture)
{
  return {texture->GetWidth(), texture->GetHeight()};
}

} // namespace

void GSDeviceVK::SetupDATEStencil(GSTextureVK* rt, GSTextureVK* ds, GSHWDrawDesc::DestinationAlphaTest datm,
                                  const GSRect& drawarea)
{
  g_gs_perf_counters.counters[GSPerfCounters::kTextureCopies] += 1;
  const GSSize size = SizeOf(ds);
  UtilityVertex vertices[4];
  MakeUtilityQuad(vertices, Normalized(drawarea, size), AsFloat(drawarea), size);

  EndRenderPass();
  SetUtilityTexture(rt, m_point_sampler);
  SetRenderTargets(nullptr, ds, drawarea);
  if (!IASetVertexBuffer(vertices, sizeof(UtilityVertex), 4))
    return;

  static constexpr ShaderConvert kDATMShaders[4] = {ShaderConvert::DATM_0, ShaderConvert::DATM_1,
                                                    ShaderConvert::DATM_0_RTA_CORRECTION,
                                                    ShaderConvert::DATM_1_RTA_CORRECTION};
  SetPipeline(GetConvertPipeline(GSConvertKey(kDATMShaders[static_cast<uint32_t>(datm) & 3], 0xF)));

  // The stencil starts at zero; the shader discards every pixel whose alpha bit fails the test.
  VkClearValue clear = {};
  clear.depthStencil = {0.0f, 0};
  BeginTFXRenderPass(m_date_setup_render_pass, drawarea, &clear, 1);
  ApplyUtilityBindings();
  g_gs_perf_counters.counters[GSPerfCounters::kDrawCalls] += 1;
  vkCmdDraw(m_current_command_buffer, 4, 1, m_vertex.start, 0);
  EndRenderPass();
}

GSTextureVK* GSDeviceVK::SetupPrimitiveIDDATE(GSHWDrawDesc& desc)
{
  g_gs_perf_counters.counters[GSPerfCounters::kTextureCopies] += 1;
  GSTextureVK* const rt = static_cast<GSTextureVK*>(desc.render_target);
  GSTextureVK* const ds = static_cast<GSTextureVK*>(desc.depth_target);
  GSTextureVK* const image = static_cast<GSTextureVK*>(
    GetRenderTarget(rt->GetWidth(), rt->GetHeight(), GSTextureFormat::PrimID, false, true));
  if (!image)
    return nullptr;

  EndRenderPass();
  SetUtilityTexture(rt, m_point_sampler);
  SetRenderTargets(image, ds, desc.drawarea);

  if (ds && ds->GetState() == GSTexture::State::Cleared)
  {
    VkClearValue clears[2] = {};
    clears[1].depthStencil = {ds->GetClearDepth(), 1};
    ds->SetState(GSTexture::State::Dirty);
    BeginTFXRenderPass(m_date_image_setup_render_passes[1][1], {0, 0, image->GetWidth(), image->GetHeight()},
                       clears, 2);
  }
  else
  {
    if (ds)
      ds->SetState(GSTexture::State::Dirty);
    BeginTFXRenderPass(m_date_image_setup_render_passes[ds != nullptr][0], desc.drawarea, nullptr, 0);
  }

  // Where the destination alpha already fails, nothing may draw; elsewhere any primitive may.
  const GSSize size = SizeOf(rt);
  SetPipeline(GetPrimIDSetupPipeline(ds != nullptr, static_cast<uint32_t>(desc.datm) & 3));
  DrawUtilityQuad(Normalized(desc.drawarea, size), AsFloat(desc.drawarea), size);

  // The draw's own primitives then record, per pixel, the first one that turns the test.
  SetTFXTexture(3, nullptr);
  if (UploadHWDrawData(desc))
  {
    HWPipelineKey key;
    BuildHWPipelineKey(desc, &key);
    key.depth.zwe = 0;
    key.colormask = 0;
    key.blend = {};
    key.rt = 1;
    key.color_feedback = 0;
    key.depth_sampled = 0;
    key.depth_feedback = 0;
    key.ps.blend_a = 0;
    key.ps.blend_b = 0;
    key.ps.blend_c = 0;
    key.ps.blend_d = 0;
    key.ps.no_color = 0;
    key.ps.no_color1 = 1;
    if (BindTFXPipeline(key))
      DrawHWRange(desc.vs.expand, 0, m_index.count);
  }
  EndRenderPass();

  desc.ps.date = 3;
  desc.alpha_second_pass.ps.date = 3;

  image->TransitionToLayoutNow(GSTextureVK::Layout::ShaderReadOnly);
  image->SetUseFenceCounter(CurrentFenceCounter());
  SetTFXTexture(3, image);
  return image;
}

void GSDeviceVK::SetROVTargets(GSTextureVK* color, GSTextureVK* depth, bool color_write, bool depth_write)
{
  GSTextureVK* const dummy = m_null_texture.get();
  GSTextureVK* const old_color = m_tfx_textures[5] != dummy ? m_tfx_textures[5] : nullptr;
  GSTextureVK* const old_depth = m_tfx_textures[6] != dummy ? m_tfx_textures[6] : nullptr;
  if (!color && !depth && !old_color && !old_depth)
    return;

  // The image is read and written by the shader in primitive order; the feedback binding and the
  // texture binding no longer hold it.
  const auto bind = [&](GSTextureVK* image, uint32_t slot, uint32_t feedback_slot, bool write) {
    if (!image)
    {
      SetTFXTexture(slot, dummy);
      return;
    }
    image->CommitPendingClear();
    if (image->GetLayout() != GSTextureVK::Layout::ReadWriteImage)
    {
      EndRenderPass();
      image->TransitionToLayoutNow(GSTextureVK::Layout::ReadWriteImage);
    }
    image->SetUseFenceCounter(CurrentFenceCounter());
    SetTFXTexture(slot, image);
    SetTFXTexture(feedback_slot, dummy);
    if (m_tfx_textures[0] == image)
      SetTFXTexture(0, dummy);
    if (write)
      image->SetState(GSTexture::State::Dirty);
  };
  bind(color, 5, 2, color_write);
  bind(depth, 6, 4, depth_write);

  if (m_device_properties.vendorID == kVendorNVIDIA && IsInRenderPass() &&
      (color != old_color || depth != old_depth))
    EndRenderPass();

  if (g_gs_active_options.HWROVBarriersVK && (color || depth))
  {
    EndRenderPass();
    for (GSTextureVK* image : {color, depth})
    {
      if (image)
        image->TransitionSubresources(m_current_command_buffer, 0, 1, image->GetLayout(), image->GetLayout());
    }
  }
}

bool GSDeviceVK::CreateColorClipTexture(GSHWDrawDesc& desc, GSSize size)
{
  desc.colclip_dirty_rect = desc.drawarea;
  EndRenderPass();
  GSTextureVK* const colclip =
    static_cast<GSTextureVK*>(GetFeedbackTarget(size.width, size.height, GSTextureFormat::ColorClip, false, true));
  if (!colclip)
    return false;
  m_colclip_texture = colclip;

  GSTextureVK* const rt = static_cast<GSTextureVK*>(desc.render_target);
  GSTextureVK* const ds = static_cast<GSTextureVK*>(desc.depth_target);
  switch (rt->GetState())
  {
    case GSTexture::State::Dirty:
      rt->TransitionToLayoutNow(GSTextureVK::Layout::ShaderReadOnly);
      break;
    case GSTexture::State::Cleared:
    {
      colclip->SetState(GSTexture::State::Cleared);
      colclip->SetClearColor(rt->GetClearColor());
      const GSRect& r = desc.drawarea;
      const bool whole = r.left == 0 && r.top == 0 && r.right == rt->GetWidth() && r.bottom == rt->GetHeight();
      // A pass over only the draw area would leave the rest of the depth target uncleared.
      if (ds && ds->GetState() == GSTexture::State::Cleared && !whole)
        ds->CommitClear(m_current_command_buffer);
      break;
    }
    case GSTexture::State::Invalidated:
      break;
  }

  if (desc.require_one_barrier && !m_features.texture_barrier)
  {
    PrepareTFXTexture(rt);
    SetTFXTexture(2, rt);
  }
  return true;
}

void GSDeviceVK::ConvertColorClipTexture(const GSHWDrawDesc& desc, const HWPipelineKey& key)
{
  GSTextureVK* const colclip = static_cast<GSTextureVK*>(m_colclip_texture);
  GSTextureVK* const rt = static_cast<GSTextureVK*>(desc.render_target);
  GSTextureVK* const ds = m_current_depth_target;
  const uint8_t feedback = m_current_framebuffer_feedback_loop;
  const GSSize size = SizeOf(colclip);
  const GSRect whole = {0, 0, size.width, size.height};

  SetRenderTargets(colclip, ds, whole, feedback);
  SetUtilityTexture(rt, m_point_sampler);
  SetPipeline(GetColorClipPipeline(false, key.ds, key.color_feedback));
  const GSRect area = desc.colclip_mode == ColClip::Begin ? whole : desc.drawarea;
  DrawUtilityQuad(Normalized(area, size), AsFloat(area), size);
  SetRenderTargets(colclip, ds, desc.scissor_rect, feedback);
}

void GSDeviceVK::ResolveColorClipTexture(const GSHWDrawDesc& desc, const HWPipelineKey& key,
                                         GSTextureVK* depth_target, bool before_draw)
{
  GSTextureVK* const colclip = static_cast<GSTextureVK*>(m_colclip_texture);
  GSTextureVK* const rt = static_cast<GSTextureVK*>(desc.render_target);
  EndRenderPass();
  colclip->TransitionToLayoutNow(GSTextureVK::Layout::ShaderReadOnly);

  // The resolve pipelines are built without depth sampling, so the pass has none either.
  const GSSize size = SizeOf(rt);
  const GSRect whole = {0, 0, size.width, size.height};
  const bool whole_scissor = before_draw || desc.colclip_mode == ColClip::End;
  GSTextureVK* const ds = key.ds ? depth_target : nullptr;
  SetRenderTargets(rt, ds, whole_scissor ? whole : desc.scissor_rect,
                   key.color_feedback ? FeedbackLoopFlag_ReadAndWriteRT : 0);

  VkClearValue clears[2];
  uint32_t clear_count = 0;
  VkAttachmentLoadOp color_op = VK_ATTACHMENT_LOAD_OP_LOAD;
  if (rt->GetState() == GSTexture::State::Cleared)
  {
    color_op = VK_ATTACHMENT_LOAD_OP_CLEAR;
    clears[clear_count++] = TFXClearValue(rt, false);
    if (ds)
    {
      clears[clear_count] = {};
      clears[clear_count++].depthStencil = {ds->GetClearDepth(), 1};
    }
    rt->SetState(GSTexture::State::Dirty);
  }
  const VkRenderPass render_pass =
    GetTFXRenderPass(true, ds != nullptr, false, 0, key.color_feedback, false, color_op,
                     ds ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_DONT_CARE);
  BeginTFXRenderPass(render_pass, whole, clears, clear_count);

  SetPipeline(GetColorClipPipeline(true, ds != nullptr, key.color_feedback));
  SetUtilityTexture(colclip, m_point_sampler);
  const GSRect& area = desc.colclip_dirty_rect;
  DrawUtilityQuad(Normalized(area, SizeOf(colclip)), AsFloat(area), size);

  ReturnToPool(colclip);
  m_colclip_texture = nullptr;
}
