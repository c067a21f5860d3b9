// A stand-in for the Vulkan loader module with the loader's file name, for the tests of the entry
// point tables. Its module-level functions do nothing useful; the two get-proc-address functions
// answer every name with a harmless function except the names hidden through
// vemux_fake_vulkan_hide. Built twice: once complete, once without vkEnumerateInstanceVersion.
#include <vulkan/vulkan_core.h>

#include <set>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::set<std::string>& HiddenNames()
{
  static std::set<std::string> names;
  return names;
}

void VKAPI_CALL AnyEntry() {}

PFN_vkVoidFunction VKAPI_CALL GetDeviceProcAddr(VkDevice, const char* name)
{
  return HiddenNames().count(name) ? nullptr : reinterpret_cast<PFN_vkVoidFunction>(&AnyEntry);
}

} // namespace

FAKE_EXPORT void vemux_fake_vulkan_hide(const char* name);
void vemux_fake_vulkan_hide(const char* name)
{
  HiddenNames().insert(name);
}

FAKE_EXPORT VkResult VKAPI_CALL vkCreateInstance(const VkInstanceCreateInfo*, const VkAllocationCallbacks*,
                                                 VkInstance*)
{
  return VK_ERROR_INITIALIZATION_FAILED;
}

FAKE_EXPORT PFN_vkVoidFunction VKAPI_CALL vkGetInstanceProcAddr(VkInstance, const char* name)
{
  if (HiddenNames().count(name))
    return nullptr;
  if (std::string(name) == "vkGetDeviceProcAddr")
    return reinterpret_cast<PFN_vkVoidFunction>(&GetDeviceProcAddr);
  return reinterpret_cast<PFN_vkVoidFunction>(&AnyEntry);
}

FAKE_EXPORT VkResult VKAPI_CALL vkEnumerateInstanceExtensionProperties(const char*, uint32_t* count,
                                                                       VkExtensionProperties*)
{
  *count = 0;
  return VK_SUCCESS;
}

FAKE_EXPORT VkResult VKAPI_CALL vkEnumerateInstanceLayerProperties(uint32_t* count, VkLayerProperties*)
{
  *count = 0;
  return VK_SUCCESS;
}

#ifndef VEMUX_FAKE_WITHOUT_ENUMERATE_VERSION
FAKE_EXPORT VkResult VKAPI_CALL vkEnumerateInstanceVersion(uint32_t* version)
{
  *version = VK_API_VERSION_1_1;
  return VK_SUCCESS;
}
#endif

FAKE_EXPORT void VKAPI_CALL vkDestroyInstance(VkInstance, const VkAllocationCallbacks*) {}
