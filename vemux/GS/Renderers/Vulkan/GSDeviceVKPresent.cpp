#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Assertions.h"
#include "common/Logger.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"
#include "vemux/GS/Renderers/Vulkan/VKSwapChain.h"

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
  const VkResult res = vkQueuePresentKHR(m_present_queue, &info);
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
