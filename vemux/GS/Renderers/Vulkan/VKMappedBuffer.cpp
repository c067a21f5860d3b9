#include "vemux/GS/Renderers/Vulkan/VKMappedBuffer.h"

VkResult Vulkan::CreateMappedBuffer(VmaAllocator allocator, VkDeviceSize size, VkBufferUsageFlags usage,
                                    VmaMemoryUsage memory_usage, VkMemoryPropertyFlags preferred_flags,
                                    MappedBuffer* out)
{
  VkBufferCreateInfo buffer_info = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  buffer_info.size = size;
  buffer_info.usage = usage;
  buffer_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  VmaAllocationCreateInfo allocation_info = {};
  allocation_info.flags = VMA_ALLOCATION_CREATE_MAPPED_BIT;
  allocation_info.usage = memory_usage;
  allocation_info.preferredFlags = preferred_flags;

  MappedBuffer made;
  VmaAllocationInfo mapping = {};
  const VkResult res =
    vmaCreateBuffer(allocator, &buffer_info, &allocation_info, &made.buffer, &made.allocation, &mapping);
  if (res != VK_SUCCESS)
  {
    *out = {};
    return res;
  }
  made.mapped = mapping.pMappedData;
  *out = made;
  return res;
}
