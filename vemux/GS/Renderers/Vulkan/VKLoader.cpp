#include "vemux/GS/Renderers/Vulkan/VKLoader.h"

#include "common/Assertions.h"
#include "common/DynamicLibrary.h"
#include "common/Logger.h"

#include <cstdio>
#include <utility>

#define VEMUX_VK_DEFINE_FUNCTION(name, required) PFN_##name name = nullptr;
VEMUX_VK_MODULE_FUNCTIONS(VEMUX_VK_DEFINE_FUNCTION)
VEMUX_VK_INSTANCE_FUNCTIONS(VEMUX_VK_DEFINE_FUNCTION)
VEMUX_VK_DEVICE_FUNCTIONS(VEMUX_VK_DEFINE_FUNCTION)
#undef VEMUX_VK_DEFINE_FUNCTION

namespace {

// Frees the module at process exit if it is still held.
DynamicLibraryHandle s_vulkan_module;

// Stores an entry point; true when there is one.
template <typename Function, typename Address>
bool Store(Function& slot, Address address)
{
  slot = reinterpret_cast<Function>(address);
  return slot != nullptr;
}

void ReportMissingModuleFunction(const char* name)
{
  Logger::FormatAndWrite(1, 12, "Vulkan: Failed to load required module function {}", name);
}

} // namespace

bool Vulkan::LoadVulkanLibrary(Error* error)
{
  if (s_vulkan_module.IsLoaded())
    ReportAssertionFailure(__FILE__, __LINE__, __func__, "Vulkan module is not loaded.");

  // The new handle replaces a held one, so a second load still holds the module only once.
  DynamicLibraryHandle module;
  if (!module.Load(DynamicLibraryHandle::VersionedFileName("vulkan", 1, -1).c_str(), error) &&
      !module.Load(DynamicLibraryHandle::VersionedFileName("vulkan", -1, -1).c_str(), error))
    return false;
  s_vulkan_module = std::move(module);

  // Every entry is fetched, so that one pass reports all the missing ones.
  bool missing = false;
#define VEMUX_VK_LOAD_MODULE_FUNCTION(name, required)  \
  if (!Store(name, s_vulkan_module.FindSymbol(#name))) \
  {                                                    \
    ReportMissingModuleFunction(#name);                \
    missing = true;                                    \
  }
  VEMUX_VK_MODULE_FUNCTIONS(VEMUX_VK_LOAD_MODULE_FUNCTION)
#undef VEMUX_VK_LOAD_MODULE_FUNCTION

  if (missing)
  {
    UnloadVulkanModule();
    return false;
  }
  return true;
}

bool Vulkan::LoadInstanceFunctionTable(VkInstance instance)
{
  bool missing = false;
#define VEMUX_VK_LOAD_INSTANCE_FUNCTION(name, required)                          \
  if (!Store(name, vkGetInstanceProcAddr(instance, #name)) && (required))        \
  {                                                                              \
    std::fprintf(stderr, "Vulkan: Failed to load required instance function %s\n", #name); \
    missing = true;                                                              \
  }
  VEMUX_VK_INSTANCE_FUNCTIONS(VEMUX_VK_LOAD_INSTANCE_FUNCTION)
#undef VEMUX_VK_LOAD_INSTANCE_FUNCTION
  return !missing;
}

bool Vulkan::LoadDeviceFunctionTable(VkDevice device)
{
  bool missing = false;
#define VEMUX_VK_LOAD_DEVICE_FUNCTION(name, required)                          \
  if (!Store(name, vkGetDeviceProcAddr(device, #name)) && (required))          \
  {                                                                            \
    std::fprintf(stderr, "Vulkan: Failed to load required device function %s\n", #name); \
    missing = true;                                                            \
  }
  VEMUX_VK_DEVICE_FUNCTIONS(VEMUX_VK_LOAD_DEVICE_FUNCTION)
#undef VEMUX_VK_LOAD_DEVICE_FUNCTION
  return !missing;
}

bool Vulkan::IsVulkanModuleLoaded()
{
  return s_vulkan_module.IsLoaded();
}

void Vulkan::UnloadVulkanModule()
{
  ClearFunctionTables();
  s_vulkan_module.Unload();
}

void Vulkan::ClearFunctionTables()
{
#define VEMUX_VK_CLEAR_FUNCTION(name, required) name = nullptr;
  VEMUX_VK_MODULE_FUNCTIONS(VEMUX_VK_CLEAR_FUNCTION)
  VEMUX_VK_INSTANCE_FUNCTIONS(VEMUX_VK_CLEAR_FUNCTION)
  VEMUX_VK_DEVICE_FUNCTIONS(VEMUX_VK_CLEAR_FUNCTION)
#undef VEMUX_VK_CLEAR_FUNCTION
}
