#include "vemux/GS/Renderers/Vulkan/VKSwapChain.h"

#include "common/Assertions.h"
#include "common/Logger.h"
#include "vemux/GS/Renderers/Common/GSVSyncMode.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKBuilders.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"

#include <algorithm>
#include <cstdlib>

namespace {

GSDeviceVK& ActiveDevice()
{
  return *GSDeviceVK::GetInstance();
}

bool HasPresentMode(const std::vector<VkPresentModeKHR>& modes, VkPresentModeKHR mode)
{
  return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// A surface's list through the count-then-fill call of the query.
template <typename T, typename Query>
VkResult QuerySurfaceList(Query query, VkSurfaceKHR surface, std::vector<T>* list)
{
  const VkPhysicalDevice physical_device = ActiveDevice().GetPhysicalDevice();
  uint32_t count = 0;
  VkResult res = query(physical_device, surface, &count, nullptr);
  list->resize(count);
  if (res == VK_SUCCESS && count > 0)
  {
    res = query(physical_device, surface, &count, list->data());
    list->resize(count);
  }
  return res;
}

VkFormat UnormPartner(VkFormat format)
{
  switch (format)
  {
    case VK_FORMAT_R8_SRGB: return VK_FORMAT_R8_UNORM;
    case VK_FORMAT_R8G8_SRGB: return VK_FORMAT_R8G8_UNORM;
    case VK_FORMAT_R8G8B8_SRGB: return VK_FORMAT_R8G8B8_UNORM;
    case VK_FORMAT_B8G8R8_SRGB: return VK_FORMAT_B8G8R8_UNORM;
    case VK_FORMAT_R8G8B8A8_SRGB: return VK_FORMAT_R8G8B8A8_UNORM;
    case VK_FORMAT_B8G8R8A8_SRGB: return VK_FORMAT_B8G8R8A8_UNORM;
    // The surface leaves the format to the swap chain.
    case VK_FORMAT_UNDEFINED: return VK_FORMAT_R8G8B8A8_UNORM;
    default: return format;
  }
}

} // namespace

VKSwapChain::VKSwapChain(const WindowInfo& wi, VkSurfaceKHR surface, VkPresentModeKHR present_mode,
                         std::optional<bool> exclusive_fullscreen_control)
  : m_window_info(wi), m_surface(surface), m_present_mode(present_mode),
    m_exclusive_fullscreen_control(exclusive_fullscreen_control)
{
}

VKSwapChain::~VKSwapChain()
{
  StopAcquireThread();
  DestroySwapChainImages();
  DestroySwapChain();
  DestroyVulkanSurface(ActiveDevice().GetVulkanInstance(), m_surface);
}

void VKSwapChain::DestroyVulkanSurface(VkInstance instance, VkSurfaceKHR surface)
{
  if (surface != VK_NULL_HANDLE)
    vkDestroySurfaceKHR(instance, surface, nullptr);
}

std::optional<VkPresentModeKHR> VKSwapChain::SelectPresentMode(VkSurfaceKHR surface, GSVSyncMode* vsync_mode)
{
  std::vector<VkPresentModeKHR> modes;
  const VkResult res = QuerySurfaceList(vkGetPhysicalDeviceSurfacePresentModesKHR, surface, &modes);
  if (res != VK_SUCCESS || modes.empty())
  {
    Vulkan::LogVulkanResult("SelectPresentMode", res, "vkGetPhysicalDeviceSurfacePresentModesKHR failed: ");
    return std::nullopt;
  }
  return ChoosePresentMode(modes, vsync_mode);
}

VkPresentModeKHR VKSwapChain::ChoosePresentMode(const std::vector<VkPresentModeKHR>& modes, GSVSyncMode* vsync_mode)
{
  switch (*vsync_mode)
  {
    case GSVSyncMode::FIFO:
      return VK_PRESENT_MODE_FIFO_KHR;

    case GSVSyncMode::Mailbox:
      if (HasPresentMode(modes, VK_PRESENT_MODE_MAILBOX_KHR))
        return VK_PRESENT_MODE_MAILBOX_KHR;
      Logger::WriteText(2, 16, "Mailbox not supported for vsync-mailbox, using FIFO.");
      *vsync_mode = GSVSyncMode::FIFO;
      return VK_PRESENT_MODE_FIFO_KHR;

    default:
      if (HasPresentMode(modes, VK_PRESENT_MODE_IMMEDIATE_KHR))
        return VK_PRESENT_MODE_IMMEDIATE_KHR;
      if (HasPresentMode(modes, VK_PRESENT_MODE_MAILBOX_KHR))
      {
        Logger::WriteText(2, 16, "Immediate not supported for vsync-disabled, using mailbox.");
        *vsync_mode = GSVSyncMode::Mailbox;
        return VK_PRESENT_MODE_MAILBOX_KHR;
      }
      Logger::WriteText(2, 16, "Mailbox not supported for vsync-disabled, using FIFO.");
      *vsync_mode = GSVSyncMode::FIFO;
      return VK_PRESENT_MODE_FIFO_KHR;
  }
}

std::optional<VkSurfaceFormatKHR> VKSwapChain::SelectSurfaceFormat(VkSurfaceKHR surface)
{
  std::vector<VkSurfaceFormatKHR> formats;
  const VkResult res = QuerySurfaceList(vkGetPhysicalDeviceSurfaceFormatsKHR, surface, &formats);
  if (res != VK_SUCCESS || formats.empty())
  {
    Vulkan::LogVulkanResult("SelectSurfaceFormat", res, "vkGetPhysicalDeviceSurfaceFormatsKHR failed: ");
    return std::nullopt;
  }
  return ChooseSurfaceFormat(formats);
}

VkSurfaceFormatKHR VKSwapChain::ChooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats)
{
  return {UnormPartner(formats.front().format), VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
}

uint32_t VKSwapChain::ChooseImageCount(const VkSurfaceCapabilitiesKHR& caps, VkPresentModeKHR present_mode)
{
  const uint32_t wanted = present_mode == VK_PRESENT_MODE_MAILBOX_KHR ? 3 : 2;
  if (caps.maxImageCount != 0 && caps.maxImageCount < wanted)
    return caps.maxImageCount;
  return std::max(wanted, caps.minImageCount);
}

VkExtent2D VKSwapChain::ChooseExtent(const VkSurfaceCapabilitiesKHR& caps, const WindowInfo& wi)
{
  VkExtent2D size = caps.currentExtent;
  if (size.width == UINT32_MAX)
    size = {wi.surface_width, wi.surface_height};
  size.width = std::min(std::max(size.width, caps.minImageExtent.width), caps.maxImageExtent.width);
  size.height = std::min(std::max(size.height, caps.minImageExtent.height), caps.maxImageExtent.height);
  return size;
}

const char* VKSwapChain::PresentModeToString(VkPresentModeKHR mode)
{
  switch (mode)
  {
    case VK_PRESENT_MODE_IMMEDIATE_KHR: return "VK_PRESENT_MODE_IMMEDIATE_KHR";
    case VK_PRESENT_MODE_MAILBOX_KHR: return "VK_PRESENT_MODE_MAILBOX_KHR";
    case VK_PRESENT_MODE_FIFO_KHR: return "VK_PRESENT_MODE_FIFO_KHR";
    case VK_PRESENT_MODE_FIFO_RELAXED_KHR: return "VK_PRESENT_MODE_FIFO_RELAXED_KHR";
    case VK_PRESENT_MODE_SHARED_DEMAND_REFRESH_KHR: return "VK_PRESENT_MODE_SHARED_DEMAND_REFRESH_KHR";
    case VK_PRESENT_MODE_SHARED_CONTINUOUS_REFRESH_KHR: return "VK_PRESENT_MODE_SHARED_CONTINUOUS_REFRESH_KHR";
    default: return "UNKNOWN_VK_PRESENT_MODE";
  }
}

std::unique_ptr<VKSwapChain> VKSwapChain::Create(const WindowInfo& wi, VkSurfaceKHR surface,
                                                 VkPresentModeKHR present_mode,
                                                 std::optional<bool> exclusive_fullscreen_control)
{
  std::unique_ptr<VKSwapChain> swap_chain(
    new VKSwapChain(wi, surface, present_mode, exclusive_fullscreen_control));
  if (!swap_chain->CreateSwapChain())
    return nullptr;
  return swap_chain;
}

VkFormat VKSwapChain::GetTextureFormat() const
{
  return m_images.empty() ? VK_FORMAT_UNDEFINED : m_images.front()->GetNativeFormat();
}

bool VKSwapChain::CreateSwapChain()
{
  GSDeviceVK& device = ActiveDevice();
  const VkPhysicalDevice physical_device = device.GetPhysicalDevice();

  const std::optional<VkSurfaceFormatKHR> surface_format = SelectSurfaceFormat(m_surface);
  if (!surface_format)
    return false;

  VkSurfaceCapabilitiesKHR caps;
  VkResult res = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical_device, m_surface, &caps);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("CreateSwapChain", res, "vkGetPhysicalDeviceSurfaceCapabilitiesKHR failed: ");
    return false;
  }

  const uint32_t image_count = ChooseImageCount(caps, m_present_mode);
  Logger::FormatAndWrite(4, 17, "Creating a swap chain with {} images in present mode {}", image_count,
                         PresentModeToString(m_present_mode));

  const VkExtent2D size = ChooseExtent(caps, m_window_info);
  const VkSurfaceTransformFlagBitsKHR transform =
    (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR :
                                                                          caps.currentTransform;
  const VkCompositeAlphaFlagBitsKHR alpha =
    !(caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) &&
        (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR) ?
      VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR :
      VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;

  constexpr VkImageUsageFlags kUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if ((caps.supportedUsageFlags & kUsage) != kUsage)
  {
    LogError("Vulkan: Swap chain does not support usage as color attachment");
    return false;
  }

  const VKOptionalExtensions& oe = device.GetOptionalExtensions();
  VkSwapchainKHR old_swap_chain = m_swap_chain;
  if (old_swap_chain != VK_NULL_HANDLE && device.GetDeviceProperties().vendorID == 0x1002 &&
      oe.swapchain_maintenance1)
  {
    vkDestroySwapchainKHR(device.GetDevice(), old_swap_chain, nullptr);
    m_swap_chain = old_swap_chain = VK_NULL_HANDLE;
  }

  VkSwapchainCreateInfoKHR info = {VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  info.surface = m_surface;
  info.minImageCount = image_count;
  info.imageFormat = surface_format->format;
  info.imageColorSpace = surface_format->colorSpace;
  info.imageExtent = size;
  info.imageArrayLayers = 1;
  info.imageUsage = kUsage;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  const uint32_t families[2] = {device.GetGraphicsQueueFamilyIndex(), device.GetPresentQueueFamilyIndex()};
  if (families[0] != families[1])
  {
    info.imageSharingMode = VK_SHARING_MODE_CONCURRENT;
    info.queueFamilyIndexCount = 2;
    info.pQueueFamilyIndices = families;
  }
  info.preTransform = transform;
  info.compositeAlpha = alpha;
  info.presentMode = m_present_mode;
  info.clipped = VK_TRUE;
  info.oldSwapchain = old_swap_chain;

  VkSwapchainPresentModesCreateInfoEXT present_modes = {VK_STRUCTURE_TYPE_SWAPCHAIN_PRESENT_MODES_CREATE_INFO_EXT};
  if (oe.swapchain_maintenance1)
  {
    present_modes.presentModeCount = 1;
    present_modes.pPresentModes = &m_present_mode;
    Vulkan::AddPointerToChain(&info, &present_modes);
  }

  // Exclusive full-screen belongs to Win32 surfaces; a native window here has no such mode.
  if (m_exclusive_fullscreen_control.has_value())
    LogError("Exclusive fullscreen control requested, but VK_EXT_full_screen_exclusive is not supported.");

  // The old swap chain is retired even when the new one cannot be made; it stays in place until
  // then, so that a failure leaves it to be destroyed with the rest.
  VkSwapchainKHR new_swap_chain = VK_NULL_HANDLE;
  res = vkCreateSwapchainKHR(device.GetDevice(), &info, nullptr, &new_swap_chain);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("CreateSwapChain", res, "vkCreateSwapchainKHR failed: ");
    return false;
  }
  if (old_swap_chain != VK_NULL_HANDLE)
    vkDestroySwapchainKHR(device.GetDevice(), old_swap_chain, nullptr);
  m_swap_chain = new_swap_chain;
  m_window_info.surface_width = std::max(size.width, 1u);
  m_window_info.surface_height = std::max(size.height, 1u);

  uint32_t count = 0;
  res = vkGetSwapchainImagesKHR(device.GetDevice(), m_swap_chain, &count, nullptr);
  std::vector<VkImage> images(count);
  if (res == VK_SUCCESS)
    res = vkGetSwapchainImagesKHR(device.GetDevice(), m_swap_chain, &count, images.data());
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("CreateSwapChain", res, "vkGetSwapchainImagesKHR failed: ");
    return false;
  }
  images.resize(count);

  m_current_image = 0;
  for (const VkImage image : images)
  {
    std::unique_ptr<GSTextureVK> texture =
      GSTextureVK::Adopt(image, GSTextureUsage::RenderTarget, GSTextureFormat::Color, m_window_info.surface_width,
                         m_window_info.surface_height, 1, surface_format->format);
    if (!texture)
      return false;
    m_images.push_back(std::move(texture));
  }

  return CreateSemaphores();
}

bool VKSwapChain::CreateSemaphores()
{
  const VkDevice device = ActiveDevice().GetDevice();
  m_current_semaphore = 0;
  const VkSemaphoreCreateInfo info = {VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  for (SemaphorePair& pair : m_semaphores)
  {
    VkResult res = vkCreateSemaphore(device, &info, nullptr, &pair.available);
    if (res == VK_SUCCESS)
    {
      res = vkCreateSemaphore(device, &info, nullptr, &pair.rendering_finished);
      if (res != VK_SUCCESS)
      {
        vkDestroySemaphore(device, pair.available, nullptr);
        pair = {};
      }
    }
    if (res != VK_SUCCESS)
    {
      pair = {};
      Vulkan::LogVulkanResult("CreateSwapChain", res, "vkCreateSemaphore failed: ");
      return false;
    }
  }
  return true;
}

void VKSwapChain::DestroySwapChainImages()
{
  WaitForAcquire();
  // The caller waited for the GPU, so nothing that used the images is still running.
  for (std::unique_ptr<GSTextureVK>& image : m_images)
    image->Destroy(false);
  m_images.clear();

  const VkDevice device = ActiveDevice().GetDevice();
  for (SemaphorePair& pair : m_semaphores)
  {
    if (pair.available != VK_NULL_HANDLE)
      vkDestroySemaphore(device, pair.available, nullptr);
    if (pair.rendering_finished != VK_NULL_HANDLE)
      vkDestroySemaphore(device, pair.rendering_finished, nullptr);
    pair = {};
  }
  m_image_acquire_result.reset();
}

void VKSwapChain::DestroySwapChain()
{
  if (m_swap_chain != VK_NULL_HANDLE)
  {
    vkDestroySwapchainKHR(ActiveDevice().GetDevice(), m_swap_chain, nullptr);
    m_swap_chain = VK_NULL_HANDLE;
  }
  m_window_info.surface_width = 0;
  m_window_info.surface_height = 0;
}

bool VKSwapChain::ResizeSwapChain(uint32_t width, uint32_t height, float scale)
{
  ReleaseCurrentImage();
  DestroySwapChainImages();
  if (width != 0 && height != 0)
  {
    m_window_info.surface_width = width;
    m_window_info.surface_height = height;
  }
  m_window_info.surface_scale = scale;
  if (!CreateSwapChain())
  {
    DestroySwapChainImages();
    DestroySwapChain();
    return false;
  }
  return true;
}

bool VKSwapChain::SetPresentMode(VkPresentModeKHR present_mode)
{
  if (m_present_mode == present_mode)
    return true;
  m_present_mode = present_mode;
  Logger::WriteText(3, 10, "Recreating swap chain to change present mode.");
  ReleaseCurrentImage();
  DestroySwapChainImages();
  if (!CreateSwapChain())
  {
    DestroySwapChainImages();
    DestroySwapChain();
    return false;
  }
  return true;
}

bool VKSwapChain::RecreateSurface(const WindowInfo& new_wi)
{
  GSDeviceVK& device = ActiveDevice();
  DestroySwapChainImages();
  DestroySwapChain();
  DestroyVulkanSurface(device.GetVulkanInstance(), m_surface);
  m_surface = VK_NULL_HANDLE;
  m_window_info = new_wi;
  if (m_window_info.type != WindowInfo::Type::NativeWindow)
    return false;

  m_surface = CreateVulkanSurface(device.GetVulkanInstance(), device.GetPhysicalDevice(), m_window_info);
  if (m_surface == VK_NULL_HANDLE)
    return false;

  VkBool32 supported = VK_FALSE;
  const VkResult res = vkGetPhysicalDeviceSurfaceSupportKHR(device.GetPhysicalDevice(),
                                                            device.GetPresentQueueFamilyIndex(), m_surface, &supported);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("RecreateSurface", res, "vkGetPhysicalDeviceSurfaceSupportKHR failed: ");
    return false;
  }
  if (!supported)
  {
    ReportAssertionFailure(__FILE__, __LINE__, "VKSwapChain::RecreateSurface",
                           "Recreated surface does not support presenting.");
    return false;
  }

  if (!CreateSwapChain())
  {
    DestroySwapChainImages();
    DestroySwapChain();
    return false;
  }
  return true;
}

bool VKSwapChain::IsAsyncAcquireEnabled()
{
  static const bool enabled = [] {
    const char* pacing = std::getenv("ZELT_VEMUX_GS_PRESENT_PACING");
    return !(pacing && pacing[0] == '0');
  }();
  return enabled;
}
