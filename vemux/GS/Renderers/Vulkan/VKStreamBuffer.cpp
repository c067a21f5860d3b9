#include "vemux/GS/Renderers/Vulkan/VKStreamBuffer.h"

#include "common/Assertions.h"
#include "common/Logger.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/GS/Renderers/Vulkan/VKMappedBuffer.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"

namespace {

uint32_t AlignOffset(uint32_t value, uint32_t alignment)
{
  return (value + alignment - 1) / alignment * alignment;
}

} // namespace

VKStreamBuffer::VKStreamBuffer() = default;

VKStreamBuffer::~VKStreamBuffer()
{
  if (m_buffer != VK_NULL_HANDLE)
    Destroy(true);
}

bool VKStreamBuffer::Create(VkBufferUsageFlags usage, uint32_t size)
{
  GSDeviceVK* const device = GSDeviceVK::GetInstance();

  Vulkan::MappedBuffer made;
  const VkResult res = Vulkan::CreateMappedBuffer(device->GetAllocator(), size, usage, VMA_MEMORY_USAGE_CPU_TO_GPU,
                                                  VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, &made);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("Create", res, "vkCreateBuffer failed: ");
    return false;
  }

  if (m_buffer != VK_NULL_HANDLE)
    Destroy(true);
  m_size = size;
  m_current_offset = 0;
  m_current_gpu_position = 0;
  m_current_space = 0;
  m_tracked_fences.clear();
  m_allocation = made.allocation;
  m_buffer = made.buffer;
  m_host_pointer = static_cast<uint8_t*>(made.mapped);
  return true;
}

void VKStreamBuffer::Destroy(bool defer)
{
  if (m_buffer != VK_NULL_HANDLE)
  {
    GSDeviceVK* const device = GSDeviceVK::GetInstance();
    if (defer)
      device->DeferBufferDestruction(m_buffer, m_allocation);
    else
      vmaDestroyBuffer(device->GetAllocator(), m_buffer, m_allocation);
  }
  m_size = 0;
  m_current_offset = 0;
  m_current_gpu_position = 0;
  m_tracked_fences.clear();
  m_allocation = nullptr;
  m_buffer = VK_NULL_HANDLE;
  m_host_pointer = nullptr;
}

bool VKStreamBuffer::ReserveMemory(uint32_t num_bytes, uint32_t alignment)
{
  // The bytes plus the largest gap the alignment may add, counted wide so that a huge request
  // cannot wrap around into a small one.
  const uint64_t required_wide = static_cast<uint64_t>(num_bytes) + alignment;
  if (required_wide > m_size)
  {
    LogError("Attempting to allocate %u bytes from a %u byte stream buffer", num_bytes, m_size);
    ReportAssertionFailure(__FILE__, __LINE__, "VKStreamBuffer::ReserveMemory", "Stream buffer overflow");
    return false;
  }
  const uint32_t required = static_cast<uint32_t>(required_wide);

  ReleaseCompletedSpace();

  const uint32_t offset = m_current_offset;
  const uint32_t gpu_position = m_current_gpu_position;
  const uint32_t aligned = AlignOffset(offset, alignment);
  if (offset >= gpu_position)
  {
    // Ahead of the GPU (or level with it): room up to the end, else before the GPU's position.
    if (m_size - offset >= required)
    {
      m_current_offset = aligned;
      m_current_space = m_size - aligned;
      return true;
    }
    if (required < gpu_position)
    {
      // Offset 0 needs no alignment. One byte stays free so equal offsets mean an empty ring.
      m_current_offset = 0;
      m_current_space = gpu_position - 1;
      return true;
    }
  }
  else if (required < gpu_position - offset)
  {
    // Wrapped and behind the GPU: room up to its position, keeping one byte free.
    m_current_offset = aligned;
    m_current_space = gpu_position - aligned - 1;
    return true;
  }

  if (!WaitForSpace(required))
    return false;

  const uint32_t realigned = AlignOffset(m_current_offset, alignment);
  m_current_space -= realigned - m_current_offset;
  m_current_offset = realigned;
  return true;
}

void VKStreamBuffer::CommitMemory(uint32_t final_num_bytes)
{
  vmaFlushAllocation(GSDeviceVK::GetInstance()->GetAllocator(), m_allocation, m_current_offset, final_num_bytes);
  m_current_offset += final_num_bytes;
  m_current_space -= final_num_bytes;
  RecordFencePosition();
}

void VKStreamBuffer::ReleaseCompletedSpace()
{
  const uint64_t completed = GSDeviceVK::GetInstance()->CompletedFenceCounter();
  size_t removed = 0;
  while (removed < m_tracked_fences.size() && m_tracked_fences[removed].first <= completed)
  {
    m_current_gpu_position = m_tracked_fences[removed].second;
    removed++;
  }
  m_tracked_fences.erase(m_tracked_fences.begin(), m_tracked_fences.begin() + removed);

  // The GPU caught up with the writer: everything is free.
  if (removed > 0 && m_current_offset == m_current_gpu_position)
  {
    m_current_offset = 0;
    m_current_gpu_position = 0;
    m_current_space = m_size;
  }
}

bool VKStreamBuffer::WaitForSpace(uint32_t num_bytes)
{
  const uint32_t offset = m_current_offset;
  for (auto it = m_tracked_fences.begin(); it != m_tracked_fences.end(); ++it)
  {
    const uint32_t fence_offset = it->second;
    uint32_t new_offset, new_space, new_gpu_position;
    if (fence_offset == offset)
    {
      new_offset = 0;
      new_space = m_size;
      new_gpu_position = 0;
    }
    else if (fence_offset > offset)
    {
      if (fence_offset - offset <= num_bytes)
        continue;
      new_offset = offset;
      new_space = fence_offset - offset - 1;
      new_gpu_position = fence_offset;
    }
    else if (m_size - offset >= num_bytes)
    {
      new_offset = offset;
      new_space = m_size - offset;
      new_gpu_position = fence_offset;
    }
    else if (fence_offset > num_bytes)
    {
      new_offset = 0;
      new_space = fence_offset - 1;
      new_gpu_position = fence_offset;
    }
    else
    {
      continue;
    }

    // Waiting cannot free what the command buffer being recorded holds: it must be submitted.
    GSDeviceVK* const device = GSDeviceVK::GetInstance();
    if (it->first == device->CurrentFenceCounter())
      return false;
    device->WaitForCounter(it->first);

    if (offset == fence_offset)
      m_tracked_fences.clear();
    else
      m_tracked_fences.erase(m_tracked_fences.begin(), it + 1);
    m_current_offset = new_offset;
    m_current_space = new_space;
    m_current_gpu_position = new_gpu_position;
    return true;
  }
  return false;
}

void VKStreamBuffer::RecordFencePosition()
{
  const uint64_t counter = GSDeviceVK::GetInstance()->CurrentFenceCounter();
  if (!m_tracked_fences.empty() && m_tracked_fences.back().first == counter)
    m_tracked_fences.back().second = m_current_offset;
  else
    m_tracked_fences.emplace_back(counter, m_current_offset);
}
