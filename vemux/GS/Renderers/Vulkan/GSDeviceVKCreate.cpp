#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Error.h"
#include "common/Logger.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"
#include "vemux/GS/Renderers/Vulkan/VKShaderCache.h"
#include "vemux/GS/Renderers/Vulkan/VKSwapChain.h"
#include "vemux/Host/HostServices.h"

#include <algorithm>
#include <bit>

bool g_vk_present_succeeded = false;

namespace {

constexpr const char* kNoVulkanInstance = "Failed to create Vulkan instance. Does your GPU and/or driver support Vulkan?";

} // namespace

GSDeviceVK::GSDeviceVK() = default;

GSDeviceVK::~GSDeviceVK() = default;

void GSDeviceVK::QueueKeyedOSDMessage(std::string_view key, std::string_view text, float seconds)
{
  GSMessages::QueueIconOSDMessage(key, {}, text, seconds);
}

void GSDeviceVK::RaiseDeviceLimits(VkPhysicalDeviceLimits* limits)
{
  limits->minTexelBufferOffsetAlignment = std::max<VkDeviceSize>(limits->minTexelBufferOffsetAlignment, 32);
  limits->minUniformBufferOffsetAlignment = std::max<VkDeviceSize>(limits->minUniformBufferOffsetAlignment, 32);
  limits->optimalBufferCopyOffsetAlignment = std::max<VkDeviceSize>(limits->optimalBufferCopyOffsetAlignment, 32);
  limits->optimalBufferCopyRowPitchAlignment =
    std::bit_ceil(std::max<VkDeviceSize>(limits->optimalBufferCopyRowPitchAlignment, 32));
  limits->bufferImageGranularity = std::max<VkDeviceSize>(limits->bufferImageGranularity, 32);
}

VkBool32 VKAPI_PTR GSDeviceVK::DebugMessengerCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                      VkDebugUtilsMessageTypeFlagsEXT /*types*/,
                                                      const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                      void* /*user_data*/)
{
  const char* id_name = data->pMessageIdName ? data->pMessageIdName : "";
  const char* message = data->pMessage ? data->pMessage : "";
  if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)
    LogError("VK: debug report: (%s) %s", id_name, message);
  else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT)
    LogWarning("VK: debug report: (%s) %s", id_name, message);
  else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT)
    LogInfo("VK: debug report: (%s) %s", id_name, message);
  else
    LogVerbose("VK: debug report: (%s) %s", id_name, message);
  return VK_FALSE;
}

bool GSDeviceVK::EnableDebugUtils()
{
  if (!m_debug_device || m_debug_messenger != VK_NULL_HANDLE || !vkCreateDebugUtilsMessengerEXT ||
      !vkDestroyDebugUtilsMessengerEXT || !vkSubmitDebugUtilsMessageEXT)
    return false;

  VkDebugUtilsMessengerCreateInfoEXT info = {VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
  info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT |
                         VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                         VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                     VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
  info.pfnUserCallback = DebugMessengerCallback;

  const VkResult res = vkCreateDebugUtilsMessengerEXT(m_instance, &info, nullptr, &m_debug_messenger);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("EnableDebugUtils", res, "vkCreateDebugUtilsMessengerEXT failed: ");
    m_debug_messenger = VK_NULL_HANDLE;
    return false;
  }
  return true;
}

size_t GSDeviceVK::ChooseGPU(const GPUList& gpus, const std::string& adapter)
{
  if (adapter.empty() || adapter == GSDefaultAdapterName())
  {
    Logger::FormatAndWrite(3, 10, "{} GPU requested, using first ({})", adapter.empty() ? "No" : "Default",
                           gpus[0].adapter.name);
    return 0;
  }
  for (size_t i = 0; i < gpus.size(); i++)
  {
    Logger::FormatAndWrite(4, 17, "GPU {}: {}", i, gpus[i].adapter.name);
    if (gpus[i].adapter.name == adapter)
      return i;
  }
  Logger::FormatAndWrite(2, 16, "Requested GPU '{}' not found, using first ({})", adapter, gpus[0].adapter.name);
  return 0;
}

bool GSDeviceVK::CreateInstanceAndDevice()
{
  std::lock_guard lock(g_vulkan_setup_mutex);
  m_debug_device = g_gs_active_options.UseDebugDevice;

  Error error;
  if (!Vulkan::LoadVulkanLibrary(&error))
  {
    Error::PrependText(&error,
                       "Failed to load Vulkan library. Does your GPU and/or driver support Vulkan?\nThe error was:\n");
    Host::ReportErrorAsync("Error", error.description);
    return false;
  }

  if (!ObtainRenderWindow())
    return false;

  m_instance = CreateVulkanInstance(m_window_info, &m_optional_extensions, m_debug_device, m_debug_device);
  if (m_instance == VK_NULL_HANDLE && m_debug_device)
  {
    m_instance = CreateVulkanInstance(m_window_info, &m_optional_extensions, false, false);
    if (m_instance == VK_NULL_HANDLE)
    {
      Host::ReportErrorAsync("Error", kNoVulkanInstance);
      return false;
    }
    Logger::WriteText(1, 12, "VK: validation/debug layers requested but are unavailable. Creating non-debug device.");
    m_debug_device = false;
  }
  PublishOpenInstance(m_instance);

  // Without an instance (and without the debug retry) the table cannot load either.
  if (!Vulkan::LoadInstanceFunctionTable(m_instance))
  {
    Logger::WriteText(1, 12, "Failed to load Vulkan instance functions");
    return false;
  }

  GPUList gpus = EnumerateGPUs(m_instance);
  if (gpus.empty())
  {
    Host::ReportErrorAsync("Error", "No physical devices found. Does your GPU and/or driver support Vulkan?");
    return false;
  }

  const size_t chosen = ChooseGPU(gpus, g_gs_active_options.Adapter);
  m_physical_device = gpus[chosen].physical_device;

  vkGetPhysicalDeviceProperties(m_physical_device, &m_device_properties);
  m_name = m_device_properties.deviceName;
  RaiseDeviceLimits(&m_device_properties.limits);

  EnableDebugUtils();

  VkSurfaceKHR surface = VK_NULL_HANDLE;
  if (m_window_info.type != WindowInfo::Type::Surfaceless)
  {
    surface = VKSwapChain::CreateVulkanSurface(m_instance, m_physical_device, m_window_info);
    if (surface == VK_NULL_HANDLE)
      return false;
  }

  if (!CreateDevice(surface, m_debug_device) || !CreateAllocator() || !CreateGlobalDescriptorPool() ||
      !CreateCommandBuffers())
  {
    VKSwapChain::DestroyVulkanSurface(m_instance, surface);
    return false;
  }
  VKShaderCache::CreateInstance();

  if (surface == VK_NULL_HANDLE)
    return true;

  // A swap chain that cannot be made has destroyed the surface it was given.
  const std::optional<VkPresentModeKHR> present_mode = VKSwapChain::SelectPresentMode(surface, &m_vsync_mode);
  if (present_mode)
  {
    m_swap_chain = VKSwapChain::Create(m_window_info, surface, *present_mode,
                                       OptionalBoolFromTriState(g_gs_active_options.ExclusiveFullscreenControl));
  }
  else
  {
    VKSwapChain::DestroyVulkanSurface(m_instance, surface);
  }
  if (!m_swap_chain)
  {
    Logger::WriteText(1, 12, "Failed to create swap chain");
    return false;
  }

  // The swap chain takes the size the surface has; the display pipelines draw into its images.
  AdoptSwapChainWindow();
  SetDisplayFormat(m_swap_chain->GetTextureFormat());
  PresentBlankFrame();
  return true;
}

void GSDeviceVK::CloseDevice()
{
  std::lock_guard lock(g_vulkan_setup_mutex);

  // Pooled and display textures die first: their images go to deferred destruction, which the
  // final submission below runs.
  GSDevice::CloseDevice();

  EndRenderPass();
  if (m_current_command_buffer != VK_NULL_HANDLE)
  {
    if (!m_device_is_lost)
    {
      SubmitCommandBuffer();
      ActivateCommandBuffer((m_current_frame + 1) % kNumCommandBuffers);
      InvalidateCachedState();
    }
    vkDeviceWaitIdle(m_device);
  }
  m_swap_chain.reset();

  if (m_device != VK_NULL_HANDLE)
  {
    DestroySpinResources();
    ReleaseDeviceObjects();
    VKShaderCache::DestroyInstance();
    vkDestroyDevice(m_device, nullptr);
    m_device = VK_NULL_HANDLE;
  }
  if (m_debug_messenger != VK_NULL_HANDLE)
  {
    vkDestroyDebugUtilsMessengerEXT(m_instance, m_debug_messenger, nullptr);
    m_debug_messenger = VK_NULL_HANDLE;
  }
  if (m_instance != VK_NULL_HANDLE)
  {
    vkDestroyInstance(m_instance, nullptr);
    m_instance = VK_NULL_HANDLE;
  }
  PublishOpenInstance(VK_NULL_HANDLE);
  Vulkan::UnloadVulkanModule();
}
