#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Assertions.h"
#include "common/Logger.h"
#include "common/TextUtil.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSFullFrameHooks.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/DX11/GSPresentPacer.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"
#include "vemux/GS/Renderers/Vulkan/VKSwapChain.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<GSDeviceVK::WindowResizeListener> s_window_resize_listener{nullptr};

// The swap chain's pass without its colour load op: colour stored, no depth, stencil not cared for.
constexpr VKRenderPassKey kSwapChainPassBits = 0x1800000;

// The overlay's vertex as Dear ImGui lays it out: position, texture coordinate, packed colour.
constexpr uint32_t kImGuiVertexSize = 20;
static_assert(sizeof(ImDrawVert) == kImGuiVertexSize);

} // namespace

void GSDeviceVK::SetWindowResizeListener(WindowResizeListener listener)
{
  s_window_resize_listener.store(listener);
}

void GSDeviceVK::AdoptSwapChainWindow()
{
  m_window_info = m_swap_chain->GetWindowInfo();
  m_window_size = {static_cast<int32_t>(m_window_info.surface_width), static_cast<int32_t>(m_window_info.surface_height)};
}

bool GSDeviceVK::HasSwapChainSurface() const
{
  return m_swap_chain != nullptr;
}

void GSDeviceVK::PresentSwapChainImage(VKSwapChain* swap_chain)
{
  // An acquire the thread may still be making would race with the present.
  swap_chain->ResetImageAcquireResult();

  VkPresentInfoKHR info = {VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
  info.waitSemaphoreCount = 1;
  info.pWaitSemaphores = &swap_chain->GetCurrentSemaphores().rendering_finished;
  info.swapchainCount = 1;
  info.pSwapchains = swap_chain->GetSwapChainPtr();
  info.pImageIndices = swap_chain->GetCurrentImageIndexPtr();

  // Presents are numbered and traced through the process's pacer, never paced.
  GSPresentPacer& pacer = GSPresentPacer::Instance();
  pacer.ConfigureOnce();
  const uint64_t index = pacer.WaitForTarget(false, pacer.Now());
  const VkResult res = vkQueuePresentKHR(m_present_queue, &info);
  pacer.RecordPresent(index, GSPresentFrameStatistics{});
  if (res == VK_SUCCESS || res == VK_SUBOPTIMAL_KHR)
  {
    g_vk_present_succeeded = true;
    swap_chain->StartAcquireNextImage();
  }
  else if (res == VK_ERROR_OUT_OF_DATE_KHR)
  {
    m_resize_swap_chain = true;
  }
  else
  {
    Vulkan::LogVulkanResult("SubmitCommandBuffer", res, "vkQueuePresentKHR failed: ");
  }
}

GSDevice::PresentResult GSDeviceVK::BeginPresent(bool frame_skip)
{
  EndRenderPass();
  if (frame_skip || m_device_is_lost)
    return m_device_is_lost ? PresentResult::DeviceLost : PresentResult::FrameSkipped;

  if (!m_swap_chain)
  {
    SubmitAndRestart(kNoWait);
    return PresentResult::FrameSkipped;
  }

  // The frame's statistics end before the present pass.
  CommandBufferSlot& slot = m_frame_resources[m_current_frame];
  if (slot.stats_query_state == 1)
  {
    slot.stats_query_state = 2;
    vkCmdEndQuery(m_current_command_buffer, m_pipeline_stats_query_pool, m_current_frame);
  }

  VkResult res = VK_SUCCESS;
  bool resize = m_resize_swap_chain;
  if (resize)
  {
    m_swap_chain->ReleaseCurrentImage();
  }
  else
  {
    res = m_swap_chain->AcquireNextImage();
    if (res != VK_SUCCESS)
    {
      m_swap_chain->ReleaseCurrentImage();
      if (res == VK_SUBOPTIMAL_KHR || res == VK_ERROR_OUT_OF_DATE_KHR)
      {
        resize = true;
      }
      else if (res == VK_ERROR_SURFACE_LOST_KHR)
      {
        LogWarning("VK: Surface lost, attempting to recreate");
        if (!m_swap_chain->RecreateSurface(m_window_info))
        {
          LogError("VK: Failed to recreate surface after loss");
          ExecuteCommandBuffer(false);
          return PresentResult::FrameSkipped;
        }
        res = m_swap_chain->AcquireNextImage();
      }
      else
      {
        Vulkan::LogVulkanResult("BeginPresent", res, "vkAcquireNextImageKHR() failed: ");
      }
    }
  }

  if (resize)
  {
    const float scale = m_window_info.surface_scale;
    m_resize_swap_chain = false;
    const WindowInfo& wi = m_swap_chain->GetWindowInfo();
    if (wi.surface_width != 0 || wi.surface_height != 0)
    {
      WaitForDeviceIdle();
      if (m_swap_chain->ResizeSwapChain(0, 0, scale))
        AdoptSwapChainWindow();
      else
        LogError("VK: Failed to resize swap chain. Next present will fail.");
    }
    if (const WindowResizeListener listener = s_window_resize_listener.load())
      listener();
    res = m_swap_chain->AcquireNextImage();
  }

  if (res != VK_SUCCESS && res != VK_SUBOPTIMAL_KHR)
  {
    SubmitAndRestart(kNoWait);
    return PresentResult::FrameSkipped;
  }

  // The image's contents are not kept between presents.
  GSTextureVK* const image = m_swap_chain->GetCurrentTexture();
  const VkCommandBuffer command_buffer = m_current_command_buffer;
  image->SetLayout(GSTextureVK::Layout::Undefined);
  image->TransitionToLayout(command_buffer, GSTextureVK::Layout::ColorAttachment);
  if (m_current)
    static_cast<GSTextureVK*>(m_current)->TransitionToLayout(command_buffer, GSTextureVK::Layout::ShaderReadOnly);
  if (!BeginSwapChainPass(VK_ATTACHMENT_LOAD_OP_CLEAR))
    return PresentResult::FrameSkipped;

  m_in_present_render_pass = true;
  return PresentResult::OK;
}

bool GSDeviceVK::BeginSwapChainPass(VkAttachmentLoadOp load_op)
{
  GSTextureVK* const image = m_swap_chain->GetCurrentTexture();
  const VkFramebuffer framebuffer = image->GetFramebuffer(false);
  if (framebuffer == VK_NULL_HANDLE)
    return false;

  const VkCommandBuffer command_buffer = m_current_command_buffer;
  const uint32_t width = static_cast<uint32_t>(image->GetWidth());
  const uint32_t height = static_cast<uint32_t>(image->GetHeight());
  VkRenderPassBeginInfo begin = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  begin.renderPass = GetRenderPassForKey(static_cast<VKRenderPassKey>(image->GetNativeFormat()) | kSwapChainPassBits |
                                         static_cast<VKRenderPassKey>(load_op) << 16);
  begin.framebuffer = framebuffer;
  begin.renderArea = {{0, 0}, {width, height}};
  const VkClearValue black = {{{0.0f, 0.0f, 0.0f, 1.0f}}};
  if (load_op == VK_ATTACHMENT_LOAD_OP_CLEAR)
  {
    begin.clearValueCount = 1;
    begin.pClearValues = &black;
  }
  vkCmdBeginRenderPass(command_buffer, &begin, VK_SUBPASS_CONTENTS_INLINE);

  const VkViewport viewport = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
  const VkRect2D scissor = {{0, 0}, {width, height}};
  vkCmdSetViewport(command_buffer, 0, 1, &viewport);
  vkCmdSetScissor(command_buffer, 0, 1, &scissor);
  return true;
}

void GSDeviceVK::ExecuteCommandBufferInPresent(bool wait, const char* format, ...)
{
  va_list ap;
  va_start(ap, format);
  const std::string reason = TextUtil::FormatToStringV(format, ap);
  va_end(ap);
  LogWarning("VK: Executing command buffer due to '%s'", reason.c_str());

  // The swap chain's pass is not the tracked one: it is ended by hand and begun again, loading
  // what was drawn, on the new command buffer.
  vkCmdEndRenderPass(m_current_command_buffer);
  EndRenderPass();
  SubmitAndRestart(!wait ? kNoWait : g_gs_active_options.HWSpinCPUForReadbacks ? kSpinThenWait : kWait);
  BeginSwapChainPass(VK_ATTACHMENT_LOAD_OP_LOAD);
}

void GSDeviceVK::EndPresent()
{
  RenderImGui();

  const VkCommandBuffer command_buffer = m_current_command_buffer;
  vkCmdEndRenderPass(command_buffer);
  m_in_present_render_pass = false;
  m_swap_chain->GetCurrentTexture()->TransitionToLayout(command_buffer, GSTextureVK::Layout::PresentSrc);
  g_gs_perf_counters.counters[GSPerfCounters::kRenderPasses] += 1;

  SubmitCommandBuffer(m_swap_chain.get());
  if (g_vk_present_succeeded)
    GSCountPresent();

  ActivateCommandBuffer((m_current_frame + 1) % kNumCommandBuffers);
  InvalidateCachedState();
}

void GSDeviceVK::RenderImGui()
{
  if (!ImGui::GetCurrentContext())
    return;
  ImGui::Render();
  const ImDrawData* const draw_data = ImGui::GetDrawData();
  if (!draw_data || draw_data->CmdListsCount == 0)
    return;

  UpdateImGuiTextures();

  const float transform[4] = {2.0f / static_cast<float>(m_window_size.width),
                              2.0f / static_cast<float>(m_window_size.height), -1.0f, -1.0f};
  PushUtilityConstants(transform, sizeof(transform));
  SetPipeline(m_imgui_pipeline);
  if (m_utility_sampler != m_linear_sampler)
  {
    m_utility_sampler = m_linear_sampler;
    m_dirty_flags |= DIRTY_FLAG_UTILITY_TEXTURE;
  }
  // The present pass set the viewport and scissor; they stay until a command sets its scissor.
  m_dirty_flags &= ~static_cast<uint32_t>(DIRTY_FLAG_VIEWPORT | DIRTY_FLAG_SCISSOR);

  for (const ImDrawList* list : draw_data->CmdLists)
  {
    const uint32_t vertex_bytes = static_cast<uint32_t>(list->VtxBuffer.Size) * kImGuiVertexSize;
    if (!m_vertex_stream_buffer.ReserveMemory(vertex_bytes, kImGuiVertexSize))
    {
      LogWarning("VK: Skipping ImGui draw because of no vertex buffer space");
      return;
    }
    const uint32_t base_vertex = m_vertex_stream_buffer.GetCurrentOffset() / kImGuiVertexSize;
    std::copy(list->VtxBuffer.begin(), list->VtxBuffer.end(),
              reinterpret_cast<ImDrawVert*>(m_vertex_stream_buffer.GetCurrentHostPointer()));
    m_vertex_stream_buffer.CommitMemory(vertex_bytes);

    static_assert(sizeof(ImDrawIdx) == sizeof(uint16_t));
    if (!UploadIndices(list->IdxBuffer.Data, static_cast<uint32_t>(list->IdxBuffer.Size)))
      return;
    const uint32_t first_index = m_index.start;

    for (const ImDrawCmd& cmd : list->CmdBuffer)
    {
      if (cmd.ClipRect.z <= cmd.ClipRect.x || cmd.ClipRect.w <= cmd.ClipRect.y)
        continue;

      const GSRect scissor = {std::max(static_cast<int32_t>(cmd.ClipRect.x), 0),
                              std::max(static_cast<int32_t>(cmd.ClipRect.y), 0),
                              std::max(static_cast<int32_t>(cmd.ClipRect.z), 0),
                              std::max(static_cast<int32_t>(cmd.ClipRect.w), 0)};
      if (m_scissor.left != scissor.left || m_scissor.top != scissor.top || m_scissor.right != scissor.right ||
          m_scissor.bottom != scissor.bottom)
      {
        m_scissor = scissor;
        m_dirty_flags |= DIRTY_FLAG_SCISSOR;
      }

      GSTextureVK* const texture = reinterpret_cast<GSTextureVK*>(static_cast<uintptr_t>(cmd.GetTexID()));
      if (texture)
      {
        texture->CommitPendingClear();
        texture->TransitionToLayoutNow(GSTextureVK::Layout::ShaderReadOnly);
        texture->SetUseFenceCounter(CurrentFenceCounter());
        if (m_utility_texture != texture || m_utility_sampler != m_linear_sampler)
        {
          m_utility_texture = texture;
          m_utility_sampler = m_linear_sampler;
          m_dirty_flags |= DIRTY_FLAG_UTILITY_TEXTURE;
        }
      }

      ApplyUtilityBindings();
      vkCmdDrawIndexed(m_current_command_buffer, cmd.ElemCount, 1, cmd.IdxOffset + first_index,
                       static_cast<int32_t>(cmd.VtxOffset + base_vertex), 0);
    }
    g_gs_perf_counters.counters[GSPerfCounters::kDrawCalls] += static_cast<double>(list->CmdBuffer.Size);
  }
}

void GSDeviceVK::SetVSyncMode(GSVSyncMode mode, bool allow_present_throttle)
{
  m_allow_present_throttle = allow_present_throttle;
  if (!m_swap_chain)
  {
    m_vsync_mode = mode;
    return;
  }

  // The surface may not offer the mode asked for; the mode becomes what it offers.
  const std::optional<VkPresentModeKHR> present_mode = VKSwapChain::SelectPresentMode(m_swap_chain->GetSurface(), &mode);
  if (!present_mode)
  {
    LogError("Ignoring vsync mode change.");
    return;
  }
  if (mode == m_vsync_mode)
    return;

  m_vsync_mode = mode;
  WaitForDeviceIdle();
  if (!m_swap_chain->SetPresentMode(*present_mode))
  {
    ReportAssertionFailure("vemux/GS/Renderers/Vulkan/GSDeviceVK", __LINE__, "virtual GSDeviceVK::SetVSyncMode",
                           "Failed to update swap chain present mode.");
    m_swap_chain.reset();
  }
}

void GSDeviceVK::ResizeWindow(int32_t width, int32_t height, float scale)
{
  m_resize_swap_chain = false;
  const uint32_t new_width = static_cast<uint32_t>(std::max(width, 0));
  const uint32_t new_height = static_cast<uint32_t>(std::max(height, 0));
  if (!m_swap_chain || (m_swap_chain->GetWindowInfo().surface_width == new_width &&
                        m_swap_chain->GetWindowInfo().surface_height == new_height))
  {
    m_window_info.surface_scale = scale;
    return;
  }

  WaitForDeviceIdle();
  if (m_swap_chain->ResizeSwapChain(new_width, new_height, scale))
    AdoptSwapChainWindow();
  else
    LogError("VK: Failed to resize swap chain. Next present will fail.");
}

bool GSDeviceVK::RecreateSurfaceForWindow()
{
  WaitForDeviceIdle();
  m_swap_chain.reset();

  if (!ObtainRenderWindow())
    return false;
  if (m_window_info.type == WindowInfo::Type::Surfaceless)
    return true;

  EndRenderPass();
  SubmitAndRestart(kNoWait);
  WaitForDeviceIdle();

  const VkSurfaceKHR surface = VKSwapChain::CreateVulkanSurface(m_instance, m_physical_device, m_window_info);
  if (surface == VK_NULL_HANDLE)
  {
    LogError("VK: Failed to create new surface for swap chain");
    return false;
  }
  const std::optional<VkPresentModeKHR> present_mode = VKSwapChain::SelectPresentMode(surface, &m_vsync_mode);
  if (!present_mode)
  {
    LogError("VK: Failed to create swap chain");
    VKSwapChain::DestroyVulkanSurface(m_instance, surface);
    return false;
  }
  // A swap chain that cannot be made has destroyed the surface it was given.
  m_swap_chain = VKSwapChain::Create(m_window_info, surface, *present_mode,
                                     OptionalBoolFromTriState(g_gs_active_options.ExclusiveFullscreenControl));
  if (!m_swap_chain)
  {
    LogError("VK: Failed to create swap chain");
    return false;
  }

  AdoptSwapChainWindow();
  PresentBlankFrame();
  InvalidateCachedState();
  return true;
}

void GSDeviceVK::ReleaseSwapChainSurface()
{
  WaitForDeviceIdle();
  m_swap_chain.reset();
}

void GSDeviceVK::PresentBlankFrame()
{
  if (!m_swap_chain)
    return;
  if (m_swap_chain->AcquireNextImage() != VK_SUCCESS)
  {
    LogError("VK: Failed to acquire image for blank frame present");
    return;
  }

  GSTextureVK* const image = m_swap_chain->GetCurrentTexture();
  const VkCommandBuffer command_buffer = m_current_command_buffer;
  image->TransitionToLayout(command_buffer, GSTextureVK::Layout::TransferDst);
  const VkClearColorValue black = {{0.0f, 0.0f, 0.0f, 1.0f}};
  const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdClearColorImage(command_buffer, image->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
  image->TransitionToLayout(command_buffer, GSTextureVK::Layout::PresentSrc);

  SubmitCommandBuffer(m_swap_chain.get());
  ActivateCommandBuffer((m_current_frame + 1) % kNumCommandBuffers);
}

std::string GSDeviceVK::DescribeDriver() const
{
  const uint32_t d = m_device_properties.driverVersion;
  const uint32_t a = m_device_properties.apiVersion;
  char text[1024];
  if (m_optional_extensions.driver_properties)
  {
    const VkConformanceVersion& c = m_device_driver_properties.conformanceVersion;
    std::snprintf(text, sizeof(text),
                  "Driver %u.%u.%u\nVulkan %u.%u.%u\nConformance Version %u.%u.%u.%u\n%s\n%s\n%s", d >> 22,
                  (d >> 12) & 0x3FF, d & 0xFFF, (a >> 22) & 0x7F, (a >> 12) & 0x3FF, a & 0xFFF, c.major, c.minor,
                  c.subminor, c.patch, m_device_driver_properties.driverInfo, m_device_driver_properties.driverName,
                  m_device_properties.deviceName);
  }
  else
  {
    std::snprintf(text, sizeof(text), "Driver %u.%u.%u\nVulkan %u.%u.%u\n%s", d >> 22, (d >> 12) & 0x3FF,
                  d & 0xFFF, (a >> 22) & 0x7F, (a >> 12) & 0x3FF, a & 0xFFF, m_device_properties.deviceName);
  }
  return text;
}
