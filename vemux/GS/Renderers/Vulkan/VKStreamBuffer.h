#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <deque>
#include <utility>

typedef struct VmaAllocation_T* VmaAllocation;

// A persistently mapped, host-visible ring buffer through which the CPU hands the GPU per-draw
// data. The CPU writes forward; space the GPU may still read is reused only once the command
// buffer that read it has completed. The buffer never grows: when it is full the CPU waits for
// the GPU, or the caller submits first when the data in the way belongs to the command buffer
// being recorded. Used on the thread that records the open device's command buffers.
class VKStreamBuffer
{
public:
  VKStreamBuffer();
  ~VKStreamBuffer();
  VKStreamBuffer(const VKStreamBuffer&) = delete;
  VKStreamBuffer& operator=(const VKStreamBuffer&) = delete;

  // A previous buffer is released through deferred destruction once the new one exists; on
  // failure the previous one stays in use.
  bool Create(VkBufferUsageFlags usage, uint32_t size);
  void Destroy(bool defer);

  // Makes `num_bytes` writable at GetCurrentHostPointer(), starting at an offset aligned to
  // `alignment` (non-zero). False when the buffer cannot hold the request at all, or when making
  // room needs the command buffer being recorded to be submitted first.
  bool ReserveMemory(uint32_t num_bytes, uint32_t alignment);
  // Flushes what was written (at most what was reserved) and moves past it.
  void CommitMemory(uint32_t final_num_bytes);

  bool IsValid() const { return m_buffer != VK_NULL_HANDLE; }
  VkBuffer GetBuffer() const { return m_buffer; }
  const VkBuffer* GetBufferPtr() const { return &m_buffer; }
  uint8_t* GetHostPointer() const { return m_host_pointer; }
  uint8_t* GetCurrentHostPointer() const { return m_host_pointer + m_current_offset; }
  uint32_t GetCurrentSize() const { return m_size; }
  uint32_t GetCurrentSpace() const { return m_current_space; }
  uint32_t GetCurrentOffset() const { return m_current_offset; }
  uint32_t GetCurrentGPUPosition() const { return m_current_gpu_position; }
  size_t GetTrackedFenceCount() const { return m_tracked_fences.size(); }

private:
  void ReleaseCompletedSpace();
  bool WaitForSpace(uint32_t num_bytes);
  void RecordFencePosition();

  uint32_t m_size = 0;
  uint32_t m_current_offset = 0;
  uint32_t m_current_space = 0;
  uint32_t m_current_gpu_position = 0;

  VmaAllocation m_allocation = nullptr;
  VkBuffer m_buffer = VK_NULL_HANDLE;
  uint8_t* m_host_pointer = nullptr;

  // (fence counter, offset), oldest first: once the command buffer with that counter completed,
  // the GPU has consumed everything before the offset.
  std::deque<std::pair<uint64_t, uint32_t>> m_tracked_fences;
};
