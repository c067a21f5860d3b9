#pragma once

#include "vemux/GS/Renderers/Common/GSDownloadTexture.h"

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <memory>

typedef struct VmaAllocation_T* VmaAllocation;

// A host-readable buffer into which texture regions are copied for the CPU.
class GSDownloadTextureVK final : public GSDownloadTexture
{
public:
  ~GSDownloadTextureVK() override;

  // Null (logged) when the buffer cannot be made.
  static std::unique_ptr<GSDownloadTextureVK> Create(uint32_t width, uint32_t height, GSTextureFormat format);

  void ReadFromTexture(const GSRect& dst_rect, GSTexture* source, const GSRect& src_rect, uint32_t level,
                       bool use_transfer_pitch = true) override;
  bool MapForRead(const GSRect& rect) override;
  void UnmapRead() override;
  void WaitForCopy() override;

  VkBuffer GetBuffer() const { return m_buffer; }
  uint64_t GetCopyFenceCounter() const { return m_copy_fence_counter; }

private:
  GSDownloadTextureVK(uint32_t width, uint32_t height, GSTextureFormat format, VmaAllocation allocation,
                      VkBuffer buffer, uint32_t buffer_size, const uint8_t* map_pointer);

  VmaAllocation m_allocation = nullptr;
  VkBuffer m_buffer = VK_NULL_HANDLE;
  uint64_t m_copy_fence_counter = 0;
  uint32_t m_buffer_size = 0;
  bool m_needs_cache_invalidate = false;
};
