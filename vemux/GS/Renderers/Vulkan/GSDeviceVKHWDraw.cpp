#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Assertions.h"
#include "common/Logger.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/Common/GSHWDrawDesc.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"

#include <algorithm>
#include <cstring>

namespace {

using DestinationAlpha = GSHWDrawDesc::DestinationAlphaMode;
using ColClip = GSHWDrawDesc::ColClipMode;

int64_t Area(const GSRect& r)
{
  return static_cast<int64_t>(std::max(0, r.right - r.left)) * std::max(0, r.bottom - r.top);
}

GSRect Intersect(const GSRect& a, const GSRect& b)
{
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

GSRect Union(const GSRect& a, const GSRect& b)
{
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// A target's load operation for a pass that begins now; a cleared or invalidated target holds
// contents afterwards.
VkAttachmentLoadOp TakeLoadOp(GSTextureVK* target)
{
  if (!target)
    return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  const GSTexture::State state = target->GetState();
  target->SetState(GSTexture::State::Dirty);
  if (state == GSTexture::State::Cleared)
    return VK_ATTACHMENT_LOAD_OP_CLEAR;
  if (state == GSTexture::State::Invalidated)
    return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  return VK_ATTACHMENT_LOAD_OP_LOAD;
}

} // namespace

void GSDeviceVK::PrepareTFXTexture(GSTextureVK* texture)
{
  texture->CommitPendingClear();
  if (texture->GetLayout() != GSTextureVK::Layout::ShaderReadOnly)
  {
    EndRenderPass();
    texture->TransitionToLayoutNow(GSTextureVK::Layout::ShaderReadOnly);
    for (uint32_t slot = 0; slot < kNumTFXTextures; slot++)
    {
      if (m_tfx_textures[slot] == texture)
        m_dirty_flags |= 1u << slot;
    }
  }
  texture->SetUseFenceCounter(CurrentFenceCounter());
}

void GSDeviceVK::SetTFXTexture(uint32_t slot, GSTextureVK* texture)
{
  if (!texture)
    texture = m_null_texture.get();
  if (m_tfx_textures[slot] != texture)
  {
    m_tfx_textures[slot] = texture;
    m_dirty_flags |= 1u << slot;
  }
}

GSDeviceVK::TFXDrawState GSDeviceVK::SaveTFXDrawState() const
{
  return {m_tfx_textures, m_tfx_sampler, m_current_pipeline, m_blend_constant_color, m_current_line_width,
          CurrentFenceCounter()};
}

void GSDeviceVK::RestoreTFXDrawState(const TFXDrawState& state)
{
  if (state.fence_counter == CurrentFenceCounter())
    return;
  // The new command buffer uses the textures too: they live until it has completed.
  for (uint32_t slot = 0; slot < kNumTFXTextures; slot++)
  {
    state.textures[slot]->SetUseFenceCounter(CurrentFenceCounter());
    m_tfx_textures[slot] = state.textures[slot];
  }
  m_tfx_sampler = state.sampler;
  m_current_pipeline = state.pipeline;
  m_blend_constant_color = state.blend_constant;
  m_current_line_width = state.line_width;
  m_dirty_flags |= DIRTY_FLAG_TFX_TEXTURES | DIRTY_FLAG_PIPELINE | DIRTY_FLAG_BLEND_CONSTANTS | DIRTY_FLAG_LINE_WIDTH;
}

VkClearValue GSDeviceVK::TFXClearValue(const GSTexture* texture, bool wide)
{
  VkClearValue value = {};
  if (texture->IsDepthStencil())
  {
    value.depthStencil = {texture->GetClearDepth(), 0};
  }
  else if (texture->GetFormat() == GSTextureFormat::Float32 || texture->GetFormat() == GSTextureFormat::PrimID)
  {
    value.color.float32[0] = texture->GetClearDepth();
  }
  else
  {
    const uint32_t color = texture->GetClearColor();
    for (int i = 0; i < 4; i++)
      value.color.float32[i] = static_cast<float>((color >> (8 * i)) & 0xFF) / 255.0f;
    // The colour-clip texture holds 8-bit colour values in 16-bit units.
    if (wide)
    {
      for (int i = 0; i < 3; i++)
        value.color.float32[i] *= 255.0f / 65535.0f;
    }
  }
  return value;
}

void GSDeviceVK::BeginTFXRenderPass(VkRenderPass render_pass, const GSRect& area, const VkClearValue* clears,
                                    uint32_t clear_count)
{
  EndRenderPass();
  m_current_render_pass = render_pass;
  m_current_render_pass_area = area;
  VkRenderPassBeginInfo begin = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  begin.renderPass = render_pass;
  begin.framebuffer = m_current_framebuffer;
  begin.renderArea = {{area.left, area.top},
                      {static_cast<uint32_t>(area.right - area.left), static_cast<uint32_t>(area.bottom - area.top)}};
  begin.clearValueCount = clear_count;
  begin.pClearValues = clear_count ? clears : nullptr;
  if (clear_count == 0)
    m_command_buffer_render_passes++;
  vkCmdBeginRenderPass(m_current_command_buffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
}

bool GSDeviceVK::UploadHWDrawData(const GSHWDrawDesc& desc)
{
  const uint32_t expand = desc.vs.expand;
  if (!IASetVertexBuffer(desc.vertex_data, sizeof(GSDrawVertex), desc.vertex_count,
                         expand == static_cast<uint32_t>(GSHWDrawDesc::VSExpand::Sprite) ? 2 : 1))
    return false;

  switch (static_cast<GSHWDrawDesc::VSExpand>(expand))
  {
    case GSHWDrawDesc::VSExpand::Point:
    case GSHWDrawDesc::VSExpand::Sprite:
      // Groups of four vertices are made into quads by the fixed index pattern.
      m_index.start = 0;
      m_index.count = desc.index_count;
      if (m_index_buffer != m_sprite_expand_index_buffer)
      {
        m_index_buffer = m_sprite_expand_index_buffer;
        m_dirty_flags |= DIRTY_FLAG_INDEX_BUFFER;
      }
      return true;

    case GSHWDrawDesc::VSExpand::TriangleAA1:
    {
      // The shader reads the indices itself; the bound index buffer stays.
      const uint32_t size = desc.index_count * sizeof(uint16_t);
      if (!m_expand_index_stream_buffer.ReserveMemory(size, sizeof(uint16_t)))
      {
        ExecuteCommandBufferWithReason(false, "Uploading bytes to index buffer");
        if (!m_expand_index_stream_buffer.ReserveMemory(size, sizeof(uint16_t)))
        {
          ReportAssertionFailure("vemux/GS/Renderers/Vulkan/GSDeviceVK", __LINE__, "GSDeviceVK::UploadIndices",
                                 "Failed to reserve space for vertices");
          return false;
        }
      }
      m_index.start = m_expand_index_stream_buffer.GetCurrentOffset() / sizeof(uint16_t);
      m_index.count = desc.index_count;
      std::memcpy(m_expand_index_stream_buffer.GetCurrentHostPointer(), desc.index_data, size);
      m_expand_index_stream_buffer.CommitMemory(size);
      return true;
    }

    default:
      return UploadIndices(desc.index_data, desc.index_count);
  }
}

void GSDeviceVK::SendHWDraw(const GSHWDrawDesc& desc, GSTextureVK* color_feedback, GSTextureVK* depth_feedback,
                            bool one_barrier, bool full_barrier)
{
  if (!m_features.texture_barrier)
  {
    DrawPrimitive(desc);
    return;
  }

  // With rasterization-order attachment access the reads of the target are ordered without
  // barriers, and its passes have no self-dependency a barrier could be recorded against.
  if (m_features.framebuffer_fetch)
    one_barrier = full_barrier = false;

  const bool feedback_layout = UseFeedbackLoopLayout();
  const VkCommandBuffer cmdbuf = m_current_command_buffer;
  const uint32_t expand = desc.vs.expand;
  VkImageMemoryBarrier barriers[2];
  VkPipelineStageFlags src_stages[2];
  uint32_t barrier_count = 0;
  if (one_barrier || full_barrier)
  {
    const VkImageLayout layout =
      feedback_layout ? VK_IMAGE_LAYOUT_ATTACHMENT_FEEDBACK_LOOP_OPTIMAL_EXT : VK_IMAGE_LAYOUT_GENERAL;
    const VkAccessFlags dst_access =
      feedback_layout ? VK_ACCESS_SHADER_READ_BIT : VK_ACCESS_INPUT_ATTACHMENT_READ_BIT;
    const auto prepare = [&](GSTextureVK* texture, VkAccessFlags src_access, VkImageAspectFlags aspect,
                             VkPipelineStageFlags stages) {
      VkImageMemoryBarrier& b = barriers[barrier_count];
      b = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
      b.srcAccessMask = src_access;
      b.dstAccessMask = dst_access;
      b.oldLayout = layout;
      b.newLayout = layout;
      b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
      b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
      b.image = texture->GetImage();
      b.subresourceRange = {aspect, 0, 1, 0, 1};
      src_stages[barrier_count++] = stages;
    };
    if (color_feedback)
    {
      prepare(color_feedback, VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
              VK_IMAGE_ASPECT_COLOR_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    }
    if (depth_feedback)
    {
      VkImageAspectFlags aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
      if (m_features.stencil_buffer)
        aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
      prepare(depth_feedback,
              VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, aspect,
              VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT);
    }
  }
  const VkDependencyFlags dependency =
    VK_DEPENDENCY_BY_REGION_BIT | (feedback_layout ? VK_DEPENDENCY_FEEDBACK_LOOP_BIT_EXT : 0);
  const auto issue_barriers = [&]() {
    for (uint32_t i = 0; i < barrier_count; i++)
    {
      vkCmdPipelineBarrier(cmdbuf, src_stages[i], VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, dependency, 0, nullptr, 0,
                           nullptr, 1, &barriers[i]);
    }
  };

  if (full_barrier && desc.batch_prim_counts && !desc.batch_prim_counts->empty())
  {
    const std::vector<uint64_t>& batches = *desc.batch_prim_counts;
    g_gs_perf_counters.counters[GSPerfCounters::kBarriers] += static_cast<double>(barrier_count * batches.size());
    uint32_t first = 0;
    for (const uint64_t batch : batches)
    {
      const uint32_t count = static_cast<uint32_t>(batch) * desc.prim_index_count;
      issue_barriers();
      DrawHWRange(expand, first, count);
      first += count;
    }
    return;
  }

  if (one_barrier || full_barrier)
  {
    g_gs_perf_counters.counters[GSPerfCounters::kBarriers] += barrier_count;
    issue_barriers();
  }
  DrawHWRange(expand, 0, m_index.count);
  if (desc.ps.rov_color || desc.ps.rov_depth)
    g_gs_perf_counters.counters[GSPerfCounters::kDrawCallsROV] += 1;
}

void GSDeviceVK::ExecuteHWDraw(GSHWDrawDesc& desc)
{
  GSTextureVK* const rt = static_cast<GSTextureVK*>(desc.render_target);
  GSTextureVK* const ds = static_cast<GSTextureVK*>(desc.depth_target);
  GSTextureVK* const tex = static_cast<GSTextureVK*>(desc.source_texture);
  GSTextureVK* const pal = static_cast<GSTextureVK*>(desc.palette_texture);
  GSTextureVK* const dummy = m_null_texture.get();

  if (std::memcmp(&desc.cb_vs, &m_vs_cb, sizeof(m_vs_cb)) != 0)
  {
    m_vs_cb = desc.cb_vs;
    m_dirty_flags |= DIRTY_FLAG_VS_CONSTANT_BUFFER;
  }
  if (std::memcmp(&desc.cb_ps, &m_ps_cb, sizeof(m_ps_cb)) != 0)
  {
    m_ps_cb = desc.cb_ps;
    m_dirty_flags |= DIRTY_FLAG_PS_CONSTANT_BUFFER;
  }

  if (tex)
  {
    // A texture that is also a target of the draw keeps the layout the pass gives it.
    if (tex != rt && tex != ds)
      PrepareTFXTexture(tex);
    tex->SetUseFenceCounter(CurrentFenceCounter());
    SetTFXTexture(0, tex);
    if (desc.sampler.Key() != m_tfx_sampler_sel)
    {
      m_tfx_sampler_sel = desc.sampler.Key();
      m_tfx_sampler = GetSampler(m_tfx_sampler_sel);
      m_dirty_flags |= 1u << 0;
    }
  }
  if (pal)
  {
    PrepareTFXTexture(pal);
    SetTFXTexture(1, pal);
  }

  if (desc.blend.constant_enable && desc.blend.constant != m_blend_constant_color)
  {
    m_blend_constant_color = desc.blend.constant;
    m_dirty_flags |= DIRTY_FLAG_BLEND_CONSTANTS;
  }
  if (desc.topology == GSHWDrawDesc::Topology::Line)
  {
    const float width = desc.line_expand ? desc.cb_ps.ScaleFactor[2] : 1.0f;
    if (width != m_current_line_width)
    {
      m_current_line_width = width;
      m_dirty_flags |= DIRTY_FLAG_LINE_WIDTH;
    }
  }

  GSTextureVK* primid_image = nullptr;
  if (desc.destination_alpha == DestinationAlpha::PrimIDTracking)
  {
    GSTexture* const saved_rt = desc.render_target;
    if (m_colclip_texture)
      desc.render_target = m_colclip_texture;
    primid_image = SetupPrimitiveIDDATE(desc);
    desc.render_target = saved_rt;
    if (!primid_image)
    {
      LogWarning("VK: Failed to allocate DATE image, aborting draw.");
      return;
    }
  }

  HWPipelineKey& key = m_pipeline_key;
  BuildHWPipelineKey(desc, &key);

  const bool needs_barrier = desc.require_one_barrier || (desc.require_full_barrier && m_features.texture_barrier);
  const GSTextureVK* const sized = rt ? rt : ds;
  const GSSize size = {sized ? sized->GetWidth() : 0, sized ? sized->GetHeight() : 0};
  GSTextureVK* color_target = desc.ps.rov_color ? nullptr : rt;
  GSTextureVK* depth_target = desc.ps.rov_depth ? nullptr : ds;

  GSTextureVK* colclip = static_cast<GSTextureVK*>(m_colclip_texture);
  if (colclip)
  {
    if (desc.colclip_mode == ColClip::ResolveBefore)
    {
      ResolveColorClipTexture(desc, key, depth_target, true);
      colclip = nullptr;
    }
    else
    {
      key.ps.colclip_hw = 1;
      color_target = colclip;
    }
  }

  if (desc.destination_alpha == DestinationAlpha::Stencil)
  {
    SetupDATEStencil(color_target, depth_target, desc.datm, desc.drawarea);
  }
  else if (desc.destination_alpha == DestinationAlpha::StencilOne && !needs_barrier)
  {
    SetupDATEStencil(color_target, depth_target, desc.datm, desc.drawarea);
    desc.destination_alpha = DestinationAlpha::Stencil;
  }
  else if (desc.destination_alpha == DestinationAlpha::StencilOne)
  {
    // The shader tests the alpha itself; the stencil marks the pixels that pass before the draw
    // (only those can ever pass), and the draw clears each mark as it writes the pixel.
    SetupDATEStencil(color_target, depth_target, desc.datm, desc.drawarea);
  }

  if (key.ps.colclip_hw && !colclip)
  {
    if (!CreateColorClipTexture(desc, size))
    {
      LogWarning("VK: Failed to allocate ColorClip render target, aborting draw.");
      if (primid_image)
        ReturnToPool(primid_image);
      return;
    }
    colclip = static_cast<GSTextureVK*>(m_colclip_texture);
    color_target = colclip;
  }

  if (!tex && (m_tfx_textures[0] == rt || m_tfx_textures[0] == ds))
    SetTFXTexture(0, dummy);

  const bool colclip_convert =
    colclip && (desc.colclip_mode == ColClip::Begin || desc.colclip_mode == ColClip::BeginAndEnd);
  if (colclip_convert)
  {
    EndRenderPass();
  }
  else if (IsInRenderPass())
  {
    // Keep the open pass when the draw renders into one of its targets; the draw then takes the
    // pass's other target and its feedback reads too, so the pipeline stays compatible with it.
    const auto same_size = [](const GSTextureVK* a, const GSTextureVK* b) {
      return a->GetWidth() == b->GetWidth() && a->GetHeight() == b->GetHeight();
    };
    bool matched = false;
    if (color_target && color_target == m_current_render_target)
    {
      matched = true;
      GSTextureVK* const pass_ds = m_current_depth_target;
      if (!depth_target && !desc.ps.rov_depth && pass_ds && pass_ds != tex && same_size(pass_ds, color_target))
      {
        depth_target = pass_ds;
        key.ds = 1;
      }
    }
    else if (depth_target && depth_target == m_current_depth_target)
    {
      matched = true;
      GSTextureVK* const pass_rt = m_current_render_target;
      if (!color_target && !desc.ps.rov_color && pass_rt && pass_rt != tex && same_size(pass_rt, depth_target))
      {
        color_target = pass_rt;
        key.rt = 1;
      }
    }
    if (matched)
    {
      const uint8_t pass_feedback = m_current_framebuffer_feedback_loop;
      if (color_target)
        key.color_feedback |= (pass_feedback & FeedbackLoopFlag_ReadAndWriteRT) != 0;
      if (depth_target)
      {
        key.depth_sampled |= (pass_feedback & FeedbackLoopFlag_ReadDS) != 0;
        key.depth_feedback |= (pass_feedback & FeedbackLoopFlag_ReadAndWriteDS) != 0;
      }
    }
  }

  GSTextureVK* rt_copy = nullptr;
  const auto asp_reads = [&]() {
    return desc.alpha_second_pass.enable && PixelShaderReadsColor(desc.alpha_second_pass.ps);
  };
  if (color_target && desc.require_one_barrier && !m_features.texture_barrier &&
      (PixelShaderReadsColor(desc.ps) || desc.tex_hazard == GSHWDrawDesc::TextureHazard::RT || asp_reads()))
  {
    rt_copy = static_cast<GSTextureVK*>(GetPooledTexture(color_target->GetWidth(), color_target->GetHeight(), 1,
                                                         color_target->GetFormat(), true));
    if (!rt_copy)
    {
      LogWarning("VK: Failed to allocate temp texture for RT copy.");
    }
    else
    {
      EndRenderPass();
      const GSRect whole = {0, 0, color_target->GetWidth(), color_target->GetHeight()};
      const auto copy = [&](const GSRect& r) {
        const GSRect c = Intersect(r, whole);
        CopyTextureRegion(color_target, rt_copy, c, static_cast<uint32_t>(std::max(c.left, 0)),
                          static_cast<uint32_t>(std::max(c.top, 0)));
      };
      if (desc.tex_hazard == GSHWDrawDesc::TextureHazard::NONE)
      {
        copy(desc.drawarea);
      }
      else
      {
        const GSRect both = Union(desc.drawarea, desc.samplearea);
        if (Area(both) > Area(desc.drawarea) + Area(desc.samplearea))
        {
          copy(GetTextureCopyArea(whole, desc.drawarea));
          copy(GetTextureCopyArea(whole, desc.samplearea));
        }
        else
        {
          copy(both);
        }
      }
      PrepareTFXTexture(rt_copy);
      SetTFXTexture(2, rt_copy);
      if (desc.tex_hazard == GSHWDrawDesc::TextureHazard::RT)
        SetTFXTexture(0, rt_copy);
    }
  }

  if (key.color_feedback && color_target)
  {
    color_target->SetUseFenceCounter(CurrentFenceCounter());
    SetTFXTexture(2, color_target);
    if (m_tfx_textures[5] == color_target)
      SetTFXTexture(5, dummy);
  }
  else if (!rt_copy)
  {
    SetTFXTexture(2, dummy);
  }
  if (key.depth_feedback && depth_target)
  {
    depth_target->SetUseFenceCounter(CurrentFenceCounter());
    SetTFXTexture(4, depth_target);
    if (m_tfx_textures[6] == depth_target)
      SetTFXTexture(6, dummy);
  }
  else
  {
    SetTFXTexture(4, dummy);
  }

  SetROVTargets(desc.ps.rov_color ? rt : nullptr, desc.ps.rov_depth ? ds : nullptr, !desc.ps.no_color,
                desc.ps.rov_depth == 1);

  const uint8_t feedback = (key.color_feedback ? FeedbackLoopFlag_ReadAndWriteRT : 0) |
                           (key.depth_sampled ? FeedbackLoopFlag_ReadDS : 0) |
                           (key.depth_feedback ? FeedbackLoopFlag_ReadAndWriteDS : 0);
  SetRenderTargets(color_target, depth_target, desc.scissor_rect, feedback, size);

  if (!IsInRenderPass())
  {
    const VkAttachmentLoadOp color_op = TakeLoadOp(color_target);
    const VkAttachmentLoadOp depth_op = TakeLoadOp(depth_target);
    const VkRenderPass render_pass = GetTFXRenderPass(
      color_target != nullptr, depth_target != nullptr, key.ps.colclip_hw,
      key.depth.date ? 1u : 0u, key.color_feedback,
      key.depth_sampled || key.depth_feedback, color_op, depth_op);
    const GSTextureVK* const target = color_target ? color_target : depth_target;
    GSRect area = {0, 0, target ? target->GetWidth() : size.width, target ? target->GetHeight() : size.height};
    if (key.ps.colclip_hw && depth_op != VK_ATTACHMENT_LOAD_OP_CLEAR && desc.colclip_mode == ColClip::BeginAndEnd)
      area = desc.drawarea;

    VkClearValue clears[2];
    uint32_t clear_count = 0;
    if (color_op == VK_ATTACHMENT_LOAD_OP_CLEAR || depth_op == VK_ATTACHMENT_LOAD_OP_CLEAR)
    {
      if (color_target)
        clears[clear_count++] = TFXClearValue(color_target, key.ps.colclip_hw);
      if (depth_target)
        clears[clear_count++] = TFXClearValue(depth_target, false);
    }
    BeginTFXRenderPass(render_pass, area, clears, clear_count);
  }


  if (colclip_convert && rt->GetState() == GSTexture::State::Dirty)
    ConvertColorClipTexture(desc, key);

  // A submission on the way starts a new command buffer in which the draw's bindings are made again.
  const TFXDrawState state = SaveTFXDrawState();
  bool uploaded = true;
  if (!primid_image || m_colclip_texture)
    uploaded = UploadHWDrawData(desc);
  RestoreTFXDrawState(state);

  if (uploaded)
  {
    GSTextureVK* const color_feedback = key.color_feedback ? color_target : nullptr;
    GSTextureVK* const depth_feedback = key.depth_feedback ? depth_target : nullptr;
    if (BindTFXPipeline(key))
      SendHWDraw(desc, color_feedback, depth_feedback, desc.require_one_barrier, desc.require_full_barrier);

    if (desc.blend_multi_pass.enable)
    {
      const HWBlendState& blend = desc.blend_multi_pass.blend;
      if (blend.constant_enable && blend.constant != m_blend_constant_color)
      {
        m_blend_constant_color = blend.constant;
        m_dirty_flags |= DIRTY_FLAG_BLEND_CONSTANTS;
      }
      key.blend = blend;
      key.ps.no_color1 = desc.blend_multi_pass.no_color1;
      key.ps.blend_hw = desc.blend_multi_pass.blend_hw;
      key.ps.dither = desc.blend_multi_pass.dither;
      if (BindTFXPipeline(key))
        DrawHWRange(desc.vs.expand, 0, m_index.count);
    }

    if (desc.alpha_second_pass.enable)
    {
      const GSHWDrawDesc::AlphaSecondPass& second = desc.alpha_second_pass;
      if (second.ps_aref != desc.cb_ps.FogColor_AREF[3])
      {
        desc.cb_ps.FogColor_AREF[3] = second.ps_aref;
        if (std::memcmp(&desc.cb_ps, &m_ps_cb, sizeof(m_ps_cb)) != 0)
        {
          m_ps_cb = desc.cb_ps;
          m_dirty_flags |= DIRTY_FLAG_PS_CONSTANT_BUFFER;
        }
      }
      // The second pass draws into the same pass: a live colour-clip texture stays its target.
      const uint32_t colclip_hw = key.ps.colclip_hw;
      key.ps = second.ps;
      key.ps.colclip_hw |= colclip_hw;
      key.colormask = second.colormask;
      key.depth = second.depth;
      key.blend = desc.blend;
      if (BindTFXPipeline(key))
        SendHWDraw(desc, color_feedback, depth_feedback, second.require_one_barrier, second.require_full_barrier);
    }
  }

  if (rt_copy)
    ReturnToPool(rt_copy);
  if (primid_image)
    ReturnToPool(primid_image);

  if (m_colclip_texture)
  {
    desc.colclip_dirty_rect = Union(desc.colclip_dirty_rect, desc.drawarea);
    if (desc.colclip_mode == ColClip::End || desc.colclip_mode == ColClip::BeginAndEnd)
      ResolveColorClipTexture(desc, key, depth_target, false);
  }
  desc.colclip_mode = ColClip::Off;
}
