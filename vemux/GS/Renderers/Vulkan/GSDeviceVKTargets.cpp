#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Common/GSHWDrawDesc.h"
#include "vemux/GS/Renderers/Vulkan/GSDownloadTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"

#include "common/Logger.h"

#include <cstring>

namespace {

bool SameRect(const GSRect& a, const GSRect& b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A clear value as the attachment reads it: depth and R32F targets take the float, colour
// targets the packed RGBA8 colour.
VkClearValue ClearValueOf(const GSTexture* texture)
{
  VkClearValue value = {};
  if (texture->IsDepthStencil())
  {
    value.depthStencil = {texture->GetClearDepth(), 0};
  }
  else if (texture->GetFormat() == GSTextureFormat::Float32)
  {
    value.color.float32[0] = texture->GetClearDepth();
  }
  else
  {
    const uint32_t color = texture->GetClearColor();
    for (int i = 0; i < 4; i++)
      value.color.float32[i] = static_cast<float>((color >> (8 * i)) & 0xFF) / 255.0f;
  }
  return value;
}

} // namespace

GSTexture* GSDeviceVK::CreateBackendTexture(GSTextureUsage usage, int32_t width, int32_t height, int32_t levels,
                                            GSTextureFormat format)
{
  std::unique_ptr<GSTextureVK> texture = GSTextureVK::Create(usage, format, width, height, levels);
  if (!texture)
  {
    // Released pool textures free their memory once the GPU is done with them.
    ClearTexturePools();
    ExecuteCommandBufferWithReason(true, "Couldn't allocate texture.");
    texture = GSTextureVK::Create(usage, format, width, height, levels);
  }
  return texture.release();
}

std::unique_ptr<GSDownloadTexture> GSDeviceVK::NewDownloadTexture(uint32_t width, uint32_t height,
                                                                  GSTextureFormat format)
{
  return GSDownloadTextureVK::Create(width, height, format);
}

void GSDeviceVK::SetRenderTargets(GSTextureVK* rt, GSTextureVK* ds, const GSRect& scissor, uint8_t feedback_loop,
                                  GSSize size)
{
  const bool same_binding = m_current_framebuffer != VK_NULL_HANDLE && m_current_render_target == rt &&
                            m_current_depth_target == ds && m_current_framebuffer_feedback_loop == feedback_loop;
  if (same_binding)
  {
    if (IsInRenderPass())
    {
      // NVIDIA drivers are slow to clear attachments inside a pass: a pending clear ends the pass
      // and becomes the next pass's load operation instead.
      if (m_device_properties.vendorID == kVendorNVIDIA)
      {
        for (GSTextureVK* target : {rt, ds})
        {
          if (!target)
            continue;
          if (target->GetState() == GSTexture::State::Cleared)
          {
            EndRenderPass();
            target->TransitionSubresources(m_current_command_buffer, 0, 1, target->GetLayout(), target->GetLayout());
          }
          else if (target->GetState() == GSTexture::State::Invalidated)
          {
            target->SetState(GSTexture::State::Dirty);
          }
        }
      }
      else
      {
        // Pending clears are applied inside the open pass.
        VkClearAttachment attachments[2];
        uint32_t count = 0;
        if (rt && rt->GetState() == GSTexture::State::Cleared)
          attachments[count++] = {VK_IMAGE_ASPECT_COLOR_BIT, 0, ClearValueOf(rt)};
        if (ds && ds->GetState() == GSTexture::State::Cleared)
          attachments[count++] = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, ClearValueOf(ds)};
        if (count > 0)
        {
          const GSTextureVK* sized = rt ? rt : ds;
          const VkClearRect rect = {
            {{0, 0}, {static_cast<uint32_t>(sized->GetWidth()), static_cast<uint32_t>(sized->GetHeight())}}, 0, 1};
          vkCmdClearAttachments(m_current_command_buffer, count, attachments, 1, &rect);
        }
        for (GSTextureVK* target : {rt, ds})
        {
          if (target && target->GetState() != GSTexture::State::Dirty)
            target->SetState(GSTexture::State::Dirty);
        }
      }
    }
  }
  else
  {
    EndRenderPass();
    if (rt)
      m_current_framebuffer =
        rt->GetLinkedFramebuffer(ds, (feedback_loop & FeedbackLoopFlag_ReadAndWriteRT) != 0,
                                 (feedback_loop & (FeedbackLoopFlag_ReadDS | FeedbackLoopFlag_ReadAndWriteDS)) != 0);
    else if (ds)
      m_current_framebuffer = ds->GetFramebuffer(false);
    else
      m_current_framebuffer = m_null_framebuffer;
    m_current_render_target = rt;
    m_current_depth_target = ds;
    m_current_framebuffer_feedback_loop = feedback_loop;
  }

  if (!IsInRenderPass())
  {
    if (rt)
    {
      if (feedback_loop & FeedbackLoopFlag_ReadAndWriteRT)
      {
        if (rt->GetState() == GSTexture::State::Cleared && m_device_properties.vendorID == kVendorNVIDIA)
          rt->CommitPendingClear();
        if (rt->GetLayout() != GSTextureVK::Layout::FeedbackLoop)
        {
          m_dirty_flags |= 1u << 2;
          if (m_tfx_textures[0] == rt)
            m_dirty_flags |= 1u << 0;
        }
        rt->TransitionToLayout(m_current_command_buffer, GSTextureVK::Layout::FeedbackLoop);
      }
      else
      {
        rt->TransitionToLayout(m_current_command_buffer, GSTextureVK::Layout::ColorAttachment);
      }
    }
    if (ds)
    {
      if (feedback_loop & FeedbackLoopFlag_ReadAndWriteDS)
      {
        if (ds->GetState() == GSTexture::State::Cleared && m_device_properties.vendorID == kVendorNVIDIA)
          ds->CommitPendingClear();
        if (ds->GetLayout() != GSTextureVK::Layout::FeedbackLoop)
        {
          m_dirty_flags |= 1u << 4;
          if (m_tfx_textures[0] == ds)
            m_dirty_flags |= 1u << 0;
        }
        ds->TransitionToLayout(m_current_command_buffer, GSTextureVK::Layout::FeedbackLoop);
      }
      else if (feedback_loop & FeedbackLoopFlag_ReadDS)
      {
        const GSTextureVK::Layout layout =
          m_features.test_and_sample_depth ? GSTextureVK::Layout::FeedbackLoop : GSTextureVK::Layout::General;
        if (ds->GetLayout() != layout)
          m_dirty_flags |= 1u << 0;
        ds->TransitionToLayout(m_current_command_buffer, layout);
      }
      else
      {
        ds->TransitionToLayout(m_current_command_buffer, GSTextureVK::Layout::DepthStencilAttachment);
      }
    }
  }

  const GSTextureVK* sized = rt ? rt : ds;
  const float width = sized ? static_cast<float>(sized->GetWidth()) : static_cast<float>(size.width);
  const float height = sized ? static_cast<float>(sized->GetHeight()) : static_cast<float>(size.height);
  const VkViewport viewport = {0.0f, 0.0f, width, height, 0.0f, 1.0f};
  if (std::memcmp(&viewport, &m_viewport, sizeof(viewport)) != 0)
  {
    m_viewport = viewport;
    m_dirty_flags |= DIRTY_FLAG_VIEWPORT;
  }
  if (!SameRect(scissor, m_scissor))
  {
    m_scissor = scissor;
    m_dirty_flags |= DIRTY_FLAG_SCISSOR;
  }
}

void GSDeviceVK::BeginRenderPassForTarget(GSTextureVK* target, const GSRect& area, const GSRect& rect,
                                          bool may_discard)
{
  VkAttachmentLoadOp load_op;
  if (may_discard && SameRect(rect, area))
    load_op = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  else if (target->GetState() == GSTexture::State::Cleared)
    load_op = VK_ATTACHMENT_LOAD_OP_CLEAR;
  else if (target->GetState() == GSTexture::State::Invalidated)
    load_op = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  else
    load_op = VK_ATTACHMENT_LOAD_OP_LOAD;
  target->SetState(GSTexture::State::Dirty);

  VkRenderPass render_pass;
  if (target->IsDepthStencil())
    render_pass = m_utility_depth_render_pass[load_op];
  else if (target->GetFormat() == GSTextureFormat::Color)
    render_pass = m_utility_color_render_pass[load_op];
  else
    render_pass = GetRenderPassForKey(static_cast<uint32_t>(target->GetNativeFormat()) |
                                      static_cast<uint32_t>(load_op) << 16 | 0x1B00000u);

  EndRenderPass();
  m_current_render_pass = render_pass;
  m_current_render_pass_area = area;

  VkRenderPassBeginInfo begin = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  begin.renderPass = render_pass;
  begin.framebuffer = m_current_framebuffer;
  begin.renderArea = {{area.left, area.top},
                      {static_cast<uint32_t>(area.right - area.left), static_cast<uint32_t>(area.bottom - area.top)}};
  VkClearValue clear_value = {};
  if (load_op == VK_ATTACHMENT_LOAD_OP_CLEAR)
  {
    clear_value = ClearValueOf(target);
    begin.clearValueCount = 1;
    begin.pClearValues = &clear_value;
  }
  else
  {
    m_command_buffer_render_passes++;
  }
  vkCmdBeginRenderPass(m_current_command_buffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
}

void GSDeviceVK::ExecuteCommandBufferWithReason(bool wait, const char* reason)
{
  LogWarning("VK: Executing command buffer due to '%s'", reason);
  if (!IsInRenderPass())
  {
    ExecuteCommandBuffer(wait);
    return;
  }

  const VkRenderPass render_pass = m_current_render_pass;
  const GSRect area = m_current_render_pass_area;
  const GSRect scissor = m_scissor;
  GSTextureVK* const rt = m_current_render_target;
  GSTextureVK* const ds = m_current_depth_target;
  const uint8_t feedback_loop = m_current_framebuffer_feedback_loop;

  EndRenderPass();
  SubmitAndRestart(!wait ? kNoWait : g_gs_active_options.HWSpinCPUForReadbacks ? kSpinThenWait : kWait);

  SetRenderTargets(rt, ds, scissor, feedback_loop);
  const VkRenderPass continued = RenderPassWithoutClears(render_pass);
  EndRenderPass();
  VkRenderPassBeginInfo begin = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  begin.renderPass = continued;
  begin.framebuffer = m_current_framebuffer;
  begin.renderArea = {{area.left, area.top},
                      {static_cast<uint32_t>(area.right - area.left), static_cast<uint32_t>(area.bottom - area.top)}};
  vkCmdBeginRenderPass(m_current_command_buffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
  m_current_render_pass = continued;
  m_current_render_pass_area = area;
  m_command_buffer_render_passes++;
}

void GSDeviceVK::CopyTextureRegion(GSTexture* source, GSTexture* destination, const GSRect& r, uint32_t dx,
                                   uint32_t dy)
{
  if (r.left >= r.right || r.top >= r.bottom)
    return;

  GSTextureVK* const src = static_cast<GSTextureVK*>(source);
  GSTextureVK* const dst = static_cast<GSTextureVK*>(destination);
  const int32_t w = r.right - r.left;
  const int32_t h = r.bottom - r.top;
  const bool full = SameRect(r, {0, 0, dst->GetWidth(), dst->GetHeight()});

  if (src->GetState() == GSTexture::State::Cleared)
  {
    if (dst->IsRenderTargetOrDepthStencil())
    {
      if (PropagateClearForCopy(src, dst, full))
        return;

      // The copy of a cleared source is a clear of the destination rectangle.
      const bool depth = dst->IsDepthStencil();
      const GSRect whole = {0, 0, dst->GetWidth(), dst->GetHeight()};
      SetRenderTargets(depth ? nullptr : dst, depth ? dst : nullptr, whole);
      BeginRenderPassForTarget(dst, whole,
                               {static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(dx) + w,
                                static_cast<int32_t>(dy) + h},
                               true);
      VkClearAttachment attachment = {};
      attachment.aspectMask = depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
      if (src->IsDepthStencil() || src->GetFormat() == GSTextureFormat::Float32)
      {
        if (depth)
          attachment.clearValue.depthStencil = {src->GetClearDepth(), 0};
        else
          attachment.clearValue.color.float32[0] = src->GetClearDepth();
      }
      else
      {
        const uint32_t color = src->GetClearColor();
        for (int i = 0; i < 4; i++)
          attachment.clearValue.color.float32[i] = static_cast<float>((color >> (8 * i)) & 0xFF) / 255.0f;
      }
      const VkClearRect rect = {
        {{static_cast<int32_t>(dx), static_cast<int32_t>(dy)}, {static_cast<uint32_t>(w), static_cast<uint32_t>(h)}},
        0, 1};
      vkCmdClearAttachments(m_current_command_buffer, 1, &attachment, 1, &rect);
      return;
    }
    src->CommitPendingClear();
  }

  g_gs_perf_counters.counters[GSPerfCounters::kTextureCopies] += 1;
  if (!full && dst->GetState() == GSTexture::State::Cleared)
    dst->CommitPendingClear();

  EndRenderPass();
  src->SetUseFenceCounter(CurrentFenceCounter());
  dst->SetUseFenceCounter(CurrentFenceCounter());
  const bool same = src == dst;
  src->TransitionToLayout(m_current_command_buffer,
                          same ? GSTextureVK::Layout::TransferSelf : GSTextureVK::Layout::TransferSrc);
  dst->TransitionToLayout(m_current_command_buffer,
                          same ? GSTextureVK::Layout::TransferSelf : GSTextureVK::Layout::TransferDst);

  const VkImageAspectFlags src_aspect = src->IsDepthStencil() ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
  const VkImageAspectFlags dst_aspect = dst->IsDepthStencil() ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
  VkImageCopy copy = {};
  copy.srcSubresource = {src_aspect, 0, 0, 1};
  copy.srcOffset = {r.left, r.top, 0};
  copy.dstSubresource = {dst_aspect, 0, 0, 1};
  copy.dstOffset = {static_cast<int32_t>(dx), static_cast<int32_t>(dy), 0};
  copy.extent = {static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1};
  vkCmdCopyImage(m_current_command_buffer, src->GetImage(), src->GetVkLayout(), dst->GetImage(), dst->GetVkLayout(), 1,
                 &copy);
  dst->SetState(GSTexture::State::Dirty);
}

void GSDeviceVK::DrawIndexedRange(uint32_t first_index, uint32_t count, bool vertex_pulling,
                                  uint32_t vertices_per_index)
{
  g_gs_perf_counters.counters[GSPerfCounters::kDrawCalls] += 1;
  const std::array<uint32_t, 4> constants = {m_vertex.start, vertex_pulling ? m_index.start + first_index : 0u, 0u,
                                             0u};
  if (constants != m_last_vs_push_constants)
  {
    m_last_vs_push_constants = constants;
    vkCmdPushConstants(m_current_command_buffer, m_tfx_pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT, 0,
                       sizeof(constants), constants.data());
  }
  if (vertex_pulling)
    vkCmdDraw(m_current_command_buffer, vertices_per_index * count, 1, 0, 0);
  else
    vkCmdDrawIndexed(m_current_command_buffer, count, 1, m_index.start + first_index, 0, 0);
}

void GSDeviceVK::DrawHWRange(uint32_t expand, uint32_t first_index, uint32_t count)
{
  if (expand == 0)
  {
    g_gs_perf_counters.counters[GSPerfCounters::kDrawCalls] += 1;
    vkCmdDrawIndexed(m_current_command_buffer, count, 1, m_index.start + first_index,
                     static_cast<int32_t>(m_vertex.start), 0);
    return;
  }
  // Vertices each index becomes, by expansion: points, lines and sprites make quads, edge
  // antialiased lines quads and triangles thirteen vertices from the indices the shader pulls.
  static constexpr uint32_t kVerticesPerIndex[8] = {1, 4, 4, 2, 4, 13, 1, 1};
  DrawIndexedRange(first_index, count, expand == static_cast<uint32_t>(GSHWDrawDesc::VSExpand::TriangleAA1),
                   kVerticesPerIndex[expand & 7]);
}

void GSDeviceVK::DrawPrimitive(const GSHWDrawDesc& desc)
{
  DrawHWRange(desc.vs.expand, 0, m_index.count);
}
