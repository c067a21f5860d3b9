#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Logger.h"
#include "vemux/GS/Renderers/Common/WindowInfo.h"
#include "vemux/GS/Renderers/Vulkan/VKExtensionChooser.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"

#include <algorithm>
#include <dlfcn.h>

namespace {

// The program's version 2.8.2 in Vulkan's packing.
constexpr uint32_t kProgramVersion = (2u << 22) | (8u << 12) | 2u;
constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";

} // namespace

bool GSDeviceVK::SelectInstanceExtensions(std::vector<const char*>* extension_list, const WindowInfo& wi,
                                          VKOptionalExtensions* oe, bool enable_debug_utils)
{
  uint32_t count = 0;
  const VkResult res = vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("SelectInstanceExtensions", res, "vkEnumerateInstanceExtensionProperties failed: ");
    return false;
  }
  if (count == 0)
  {
    LogError("VK: No extensions supported by instance.");
    return false;
  }

  std::vector<VkExtensionProperties> available(count);
  vkEnumerateInstanceExtensionProperties(nullptr, &count, available.data());
  available.resize(std::min<size_t>(available.size(), count));
  return ChooseInstanceExtensions(available, extension_list, wi, oe, enable_debug_utils);
}

bool GSDeviceVK::ChooseInstanceExtensions(const std::vector<VkExtensionProperties>& available,
                                          std::vector<const char*>* extension_list, const WindowInfo& wi,
                                          VKOptionalExtensions* oe, bool enable_debug_utils)
{
  VKExtensionChooser chooser(available, extension_list);

  // The platform's native windows are X11 windows.
  const bool surfaceless = wi.type == WindowInfo::Type::Surfaceless;
  if (!surfaceless && !(chooser.Require("VK_KHR_surface") && chooser.Require("VK_KHR_xlib_surface")))
    return false;

  if (enable_debug_utils)
  {
    if (!chooser.EnableIfOffered("VK_EXT_debug_utils"))
      LogWarning("VK: Debug report requested, but extension is not available.");
  }

  // The device finishes the swap-chain maintenance decision.
  // Without a surface the KHR flag stays as it was.
  oe->swapchain_maintenance1 = !surfaceless;
  if (surfaceless)
    return true;
  if (chooser.EnableIfOffered("VK_KHR_surface_maintenance1"))
    oe->swapchain_maintenance1_khr = true;
  else
    oe->swapchain_maintenance1_khr = !chooser.EnableIfOffered("VK_EXT_surface_maintenance1");

  // This one extends VK_KHR_surface and is invalid without it.
  chooser.EnableIfOffered("VK_KHR_get_surface_capabilities2");
  return true;
}

VkInstance GSDeviceVK::CreateVulkanInstance(const WindowInfo& wi, VKOptionalExtensions* oe, bool enable_debug_utils,
                                            bool enable_validation_layer)
{
  std::vector<const char*> extensions;
  if (!SelectInstanceExtensions(&extensions, wi, oe, enable_debug_utils))
    return VK_NULL_HANDLE;

  VkApplicationInfo app_info = {VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app_info.pApplicationName = "VEMUX";
  app_info.applicationVersion = kProgramVersion;
  app_info.pEngineName = "VEMUX";
  app_info.engineVersion = kProgramVersion;
  app_info.apiVersion = VK_API_VERSION_1_1;

  VkInstanceCreateInfo create_info = {VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  create_info.pApplicationInfo = &app_info;
  create_info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  create_info.ppEnabledExtensionNames = extensions.data();
  if (enable_validation_layer)
  {
    create_info.enabledLayerCount = 1;
    create_info.ppEnabledLayerNames = &kValidationLayer;
  }

  VkInstance instance = VK_NULL_HANDLE;
  const VkResult res = vkCreateInstance(&create_info, nullptr, &instance);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("CreateVulkanInstance", res, "vkCreateInstance failed: ");
    return VK_NULL_HANDLE;
  }
#ifdef VEMUX_SANITIZER_BUILD
  // Mesa's software driver keeps an allocation it never frees in a global (its processor topology
  // on some processors). Unloaded with the instance, the leak checker reports it from a module it can
  // no longer name, so sanitizer builds keep the driver loaded for the life of the process.
  dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
  return instance;
}
