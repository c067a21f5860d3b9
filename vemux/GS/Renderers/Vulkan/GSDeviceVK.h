#pragma once

#include "vemux/GS/Renderers/Common/GSAdapterEntry.h"

#include <vulkan/vulkan_core.h>

#include <mutex>
#include <string>
#include <vector>

struct WindowInfo;

// Held while a Vulkan device is created or closed and while the GPUs are listed, since the
// listing may load and unload the Vulkan loader module.
extern std::mutex g_vulkan_setup_mutex;

// The optional Vulkan extensions in use. The instance decides only the swap-chain maintenance
// flags.
struct VKOptionalExtensions
{
  bool swapchain_maintenance1 : 1 = false;
  bool swapchain_maintenance1_khr : 1 = false;
};

// The Vulkan GPU device: its instance creation and the listing of the Vulkan GPUs.
class GSDeviceVK
{
public:
  struct GPUListEntry
  {
    VkPhysicalDevice physical_device;
    GSAdapterEntry adapter;
  };
  using GPUList = std::vector<GPUListEntry>;

  // What the listing reads of one physical device.
  struct GPUFacts
  {
    std::string name;
    uint32_t api_version = 0;
    VkResult extensions_result = VK_SUCCESS; // of counting the device extensions
    bool has_push_descriptor = false;
    uint32_t max_image_dimension_2d = 0;
    uint32_t max_framebuffer_width = 0;
  };

  // Asks the loader for the instance extensions and chooses among them.
  static bool SelectInstanceExtensions(std::vector<const char*>* extension_list, const WindowInfo& wi,
                                       VKOptionalExtensions* oe, bool enable_debug_utils);
  // The choice itself: appends the extensions to enable; false when a required one is missing.
  static bool ChooseInstanceExtensions(const std::vector<VkExtensionProperties>& available,
                                       std::vector<const char*>* extension_list, const WindowInfo& wi,
                                       VKOptionalExtensions* oe, bool enable_debug_utils);
  // Needs the module-level entry points. Null on failure.
  static VkInstance CreateVulkanInstance(const WindowInfo& wi, VKOptionalExtensions* oe, bool enable_debug_utils,
                                         bool enable_validation_layer);

  // The usable GPUs of the instance in the driver's order. Needs the instance-level entry points.
  static GPUList EnumerateGPUs(VkInstance instance);
  // The same list, loading the Vulkan module and a temporary instance for the call.
  static GPUList EnumerateGPUsWithLoader();
  // Appends the GPU unless it is unusable (which is logged), named so that no two entries share
  // a name: identical GPUs named N list as N, "N (2)", "N (3)", ...
  static void AppendUsableGPU(GPUList* list, VkPhysicalDevice physical_device, const GPUFacts& facts);
};
