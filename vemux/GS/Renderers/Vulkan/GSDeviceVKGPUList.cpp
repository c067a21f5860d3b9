#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Logger.h"
#include "vemux/GS/Renderers/Common/WindowInfo.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

std::mutex g_vulkan_setup_mutex;

namespace {

// The instance of the open Vulkan device, if any; guarded by g_vulkan_setup_mutex.
VkInstance s_open_instance = VK_NULL_HANDLE;

constexpr const char* kRequiredDeviceExtension = "VK_KHR_push_descriptor";

// Vulkan 1.0.x (or 0.0.x): the major version's low bit and the minor version are the only bits
// that may be set, so only the patch number survives the mask.
bool ClaimsOnlyVulkan10(uint32_t api_version)
{
  return (api_version & 0xFFBFF000u) == 0;
}

void WarnIgnoredGPU(const std::string& text)
{
  Logger::WriteText(3, 16, text);
}

bool NameTaken(const GSDeviceVK::GPUList& list, const std::string& name)
{
  return std::any_of(list.begin(), list.end(),
                     [&name](const GSDeviceVK::GPUListEntry& e) { return e.adapter.name == name; });
}

void ReadDeviceExtensionFacts(VkPhysicalDevice physical_device, GSDeviceVK::GPUFacts* facts)
{
  uint32_t count = 0;
  facts->extensions_result = vkEnumerateDeviceExtensionProperties(physical_device, nullptr, &count, nullptr);
  if (facts->extensions_result != VK_SUCCESS || count == 0)
    return;

  std::vector<VkExtensionProperties> extensions(count);
  vkEnumerateDeviceExtensionProperties(physical_device, nullptr, &count, extensions.data());
  extensions.resize(std::min<size_t>(extensions.size(), count));
  facts->has_push_descriptor =
    std::any_of(extensions.begin(), extensions.end(), [](const VkExtensionProperties& e) {
      return std::strcmp(e.extensionName, kRequiredDeviceExtension) == 0;
    });
}

GSDeviceVK::GPUFacts ReadGPUFacts(VkPhysicalDevice physical_device)
{
  VkPhysicalDeviceProperties properties = {};
  vkGetPhysicalDeviceProperties(physical_device, &properties);

  GSDeviceVK::GPUFacts facts;
  facts.name = properties.deviceName;
  facts.api_version = properties.apiVersion;
  facts.max_image_dimension_2d = properties.limits.maxImageDimension2D;
  facts.max_framebuffer_width = properties.limits.maxFramebufferWidth;
  facts.device_type = properties.deviceType;
  // A GPU rejected for its version is not asked for its extensions.
  if (!ClaimsOnlyVulkan10(facts.api_version))
    ReadDeviceExtensionFacts(physical_device, &facts);
  return facts;
}

} // namespace

void GSDeviceVK::AppendUsableGPU(GPUList* list, VkPhysicalDevice physical_device, const GPUFacts& facts)
{
  if (ClaimsOnlyVulkan10(facts.api_version))
  {
    WarnIgnoredGPU(fmt::format("VK: Ignoring GPU '{}' because it only claims support for Vulkan {}.{}.{}", facts.name,
                               facts.api_version >> 22, 0, facts.api_version & 0xFFF));
    return;
  }
  if (facts.extensions_result != VK_SUCCESS)
  {
    WarnIgnoredGPU(fmt::format("VK: Ignoring GPU '{}' because vkEnumerateInstanceExtensionProperties() failed: {}",
                               facts.name, Vulkan::VkResultToString(facts.extensions_result)));
    return;
  }
  if (!facts.has_push_descriptor)
  {
    WarnIgnoredGPU(fmt::format("VK: Ignoring GPU '{}' because is is missing required extension {}", facts.name,
                               kRequiredDeviceExtension));
    return;
  }

  std::string name = facts.name;
  for (uint32_t n = 2; NameTaken(*list, name); n++)
    name = fmt::format("{} ({})", facts.name, n);

  const uint32_t max_texture_size = std::min(facts.max_image_dimension_2d, facts.max_framebuffer_width);
  list->push_back({physical_device,
                   {std::move(name), {}, max_texture_size, GSUpscaleLimitForTextureSize(max_texture_size)},
                   facts.device_type});
}

GSDeviceVK::GPUList GSDeviceVK::EnumerateGPUs(VkInstance instance)
{
  GPUList gpus;
  uint32_t count = 0;
  VkResult res = vkEnumeratePhysicalDevices(instance, &count, nullptr);
  if ((res != VK_SUCCESS && res != VK_INCOMPLETE) || count == 0)
  {
    Vulkan::LogVulkanResult("EnumerateGPUs", res, "vkEnumeratePhysicalDevices (1) failed: ");
    return gpus;
  }

  std::vector<VkPhysicalDevice> devices(count);
  uint32_t fetched = count;
  res = vkEnumeratePhysicalDevices(instance, &fetched, devices.data());
  if (res == VK_INCOMPLETE)
  {
    LogWarning("VK: First vkEnumeratePhysicalDevices() call returned %zu devices, but second returned %u",
               devices.size(), fetched);
  }
  else if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("EnumerateGPUs", res, "vkEnumeratePhysicalDevices (2) failed: ");
    return gpus;
  }

  devices.resize(std::min<size_t>(devices.size(), fetched));
  gpus.reserve(devices.size());
  for (VkPhysicalDevice device : devices)
    AppendUsableGPU(&gpus, device, ReadGPUFacts(device));
  return gpus;
}

void GSDeviceVK::PublishOpenInstance(VkInstance instance)
{
  s_open_instance = instance;
}

GSDeviceVK::GPUList GSDeviceVK::EnumerateGPUsWithLoader()
{
  std::lock_guard lock(g_vulkan_setup_mutex);
  GPUList gpus;

  if (Vulkan::IsVulkanModuleLoaded())
  {
    // An open device holds the module: list on its instance. Without one (its creation failed
    // before the instance existed) there is nothing to list on, and loading the module again
    // would take it from the device.
    if (s_open_instance != VK_NULL_HANDLE)
      gpus = EnumerateGPUs(s_open_instance);
    return gpus;
  }

  if (!Vulkan::LoadVulkanLibrary(nullptr))
    return gpus;

  WindowInfo surfaceless;
  surfaceless.surface_scale = 1.0f;
  VKOptionalExtensions scratch_extensions;
  if (VkInstance instance = CreateVulkanInstance(surfaceless, &scratch_extensions, false, false))
  {
    if (Vulkan::LoadInstanceFunctionTable(instance))
      gpus = EnumerateGPUs(instance);
    vkDestroyInstance(instance, nullptr);
  }
  Vulkan::UnloadVulkanModule();
  return gpus;
}

std::vector<GSAdapterEntry> GSDeviceVK::GetAdapterList()
{
  std::vector<GSAdapterEntry> adapters;
  for (GPUListEntry& gpu : EnumerateGPUsWithLoader())
    adapters.push_back(std::move(gpu.adapter));
  return adapters;
}
