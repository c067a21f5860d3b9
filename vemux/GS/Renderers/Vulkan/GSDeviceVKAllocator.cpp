#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"

#include <vk_mem_alloc.h>

bool GSDeviceVK::ComputeDebugHeapLimits(const VkPhysicalDeviceMemoryProperties& memory,
                                        std::array<VkDeviceSize, VK_MAX_MEMORY_HEAPS>* limits)
{
  limits->fill(VK_WHOLE_SIZE);
  bool any_limited = false;
  constexpr VkMemoryPropertyFlags kUploadHeap =
    VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
  for (uint32_t i = 0; i < memory.memoryTypeCount; i++)
  {
    const VkMemoryType& type = memory.memoryTypes[i];
    if ((type.propertyFlags & kUploadHeap) != kUploadHeap)
      continue;
    // Small device-local host-visible heaps (the PCI window of a discrete GPU) fill up quickly,
    // and the debug device's own allocations would then fail there first.
    const VkDeviceSize size = memory.memoryHeaps[type.heapIndex].size;
    if (size <= 0x1FFFFFFF && (*limits)[type.heapIndex] == VK_WHOLE_SIZE)
    {
      LogWarning("VK: Disabling allocation from upload heap #%u (%.2f MB) due to debug device.", type.heapIndex,
                 static_cast<double>(static_cast<float>(size) / 1048576.0f));
      (*limits)[type.heapIndex] = 0;
      any_limited = true;
    }
  }
  return any_limited;
}

bool GSDeviceVK::CreateAllocator()
{
  VmaVulkanFunctions functions = {};
  functions.vkGetInstanceProcAddr = vkGetInstanceProcAddr;
  functions.vkGetDeviceProcAddr = vkGetDeviceProcAddr;

  VmaAllocatorCreateInfo ci = {};
  ci.flags = VMA_ALLOCATOR_CREATE_EXTERNALLY_SYNCHRONIZED_BIT;
  if (m_optional_extensions.memory_budget)
    ci.flags |= VMA_ALLOCATOR_CREATE_EXT_MEMORY_BUDGET_BIT;
  ci.physicalDevice = m_physical_device;
  ci.device = m_device;
  ci.instance = m_instance;
  ci.vulkanApiVersion = VK_API_VERSION_1_1;
  ci.pVulkanFunctions = &functions;

  // Read again here: the option applies even when the instance fell back to a non-debug one.
  std::array<VkDeviceSize, VK_MAX_MEMORY_HEAPS> heap_limits;
  if (g_gs_active_options.UseDebugDevice)
  {
    VkPhysicalDeviceMemoryProperties memory = {};
    vkGetPhysicalDeviceMemoryProperties(m_physical_device, &memory);
    if (ComputeDebugHeapLimits(memory, &heap_limits))
      ci.pHeapSizeLimit = heap_limits.data();
  }

  const VkResult res = vmaCreateAllocator(&ci, &m_allocator);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("CreateAllocator", res, "vmaCreateAllocator failed: ");
    m_allocator = nullptr;
    return false;
  }
  return true;
}
