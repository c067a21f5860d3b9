#pragma once

#include <vk_mem_alloc.h>

namespace Vulkan {

// A buffer of exclusive use whose memory stays mapped for its whole life.
struct MappedBuffer
{
  VkBuffer buffer = VK_NULL_HANDLE;
  VmaAllocation allocation = nullptr;
  void* mapped = nullptr;
};

// Creates the buffer with memory of the given usage, preferring the given properties. On failure
// the result is returned and `out` is left empty.
VkResult CreateMappedBuffer(VmaAllocator allocator, VkDeviceSize size, VkBufferUsageFlags usage,
                            VmaMemoryUsage memory_usage, VkMemoryPropertyFlags preferred_flags, MappedBuffer* out);

} // namespace Vulkan
