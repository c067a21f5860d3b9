#pragma once

#include <vulkan/vulkan_core.h>

class Error;

// The Vulkan entry points the back end calls, each a process-wide pointer named as the function
// it holds. The module-level ones come straight from the loader module, the instance-level ones
// through vkGetInstanceProcAddr once an instance exists. All are null while not loaded.
#define VEMUX_VK_MODULE_FUNCTIONS(X) \
  X(vkCreateInstance)                \
  X(vkGetInstanceProcAddr)           \
  X(vkEnumerateInstanceExtensionProperties) \
  X(vkEnumerateInstanceLayerProperties) \
  X(vkEnumerateInstanceVersion)      \
  X(vkDestroyInstance)

#define VEMUX_VK_INSTANCE_FUNCTIONS(X) \
  X(vkEnumeratePhysicalDevices)        \
  X(vkGetPhysicalDeviceProperties)     \
  X(vkEnumerateDeviceExtensionProperties)

#define VEMUX_VK_DECLARE_FUNCTION(name) extern PFN_##name name;
VEMUX_VK_MODULE_FUNCTIONS(VEMUX_VK_DECLARE_FUNCTION)
VEMUX_VK_INSTANCE_FUNCTIONS(VEMUX_VK_DECLARE_FUNCTION)
#undef VEMUX_VK_DECLARE_FUNCTION

namespace Vulkan {

// Loads the loader module and its module-level entry points. The error receives the module
// loader's text when neither file name loads.
bool LoadVulkanLibrary(Error* error);
// Fills the instance-level entry points; false when a required one is missing.
bool LoadInstanceFunctionTable(VkInstance instance);
bool IsVulkanModuleLoaded();
// Clears every entry point, then unloads the module.
void UnloadVulkanModule();
void ClearFunctionTables();

} // namespace Vulkan
