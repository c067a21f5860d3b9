#pragma once

#include "vemux/GS/Renderers/Common/GSTexture.h"

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <memory>
#include <vector>

typedef struct VmaAllocation_T* VmaAllocation;

// One 2D image of the Vulkan device with its memory, its view over all levels, the layout all
// levels are in between operations, and the framebuffers that render into it. Every barrier on a
// texture goes through the layout transitions here. GS thread only.
class GSTextureVK final : public GSTexture
{
public:
  enum class Layout : uint32_t
  {
    Undefined,
    Preinitialized,
    ColorAttachment,
    DepthStencilAttachment,
    ShaderReadOnly,
    ClearDst,
    TransferSrc,
    TransferDst,
    TransferSelf,
    PresentSrc,
    FeedbackLoop,
    ReadWriteImage,
    ComputeReadWriteImage,
    General,
  };

  ~GSTextureVK() override;

  // Null (logged) when the image, its memory or its view cannot be made.
  static std::unique_ptr<GSTextureVK> Create(GSTextureUsage usage, GSTextureFormat format, uint32_t width,
                                             uint32_t height, uint32_t levels);
  // Makes a view of an image owned elsewhere; destroying the texture leaves the image.
  static std::unique_ptr<GSTextureVK> Adopt(VkImage image, GSTextureUsage usage, GSTextureFormat format,
                                            uint32_t width, uint32_t height, uint32_t levels, VkFormat vk_format);
  // A framebuffer without attachments for a pass without attachments; null on failure.
  static VkFramebuffer CreateEmptyFramebuffer(uint32_t width, uint32_t height);

  // Releases the framebuffers, the view and an owned image; with `defer`, once the command
  // buffer being recorded has completed.
  void Destroy(bool defer);

  uint64_t GetUIHandle() const override;
  // `layer` is the mip level written.
  bool Upload(const GSRect& rect, const void* data, uint32_t pitch, int layer = 0) override;
  bool MapForWrite(Map& map, const GSRect* rect = nullptr, int layer = 0) override;
  void UnmapWrite() override;
  void BuildMipmaps() override;
  bool IsInStorageState() const override;

  VkImage GetImage() const { return m_image; }
  VkImageView GetView() const { return m_view; }
  VkFormat GetNativeFormat() const { return m_vk_format; }
  Layout GetLayout() const { return m_layout; }
  VkImageLayout GetVkLayout() const;
  // The fence counter of the last command buffer that sampled or rendered the texture.
  uint64_t GetUseFenceCounter() const { return m_use_fence_counter; }
  void SetUseFenceCounter(uint64_t counter) { m_use_fence_counter = counter; }
  bool OwnsImage() const { return m_allocation != nullptr; }
  VmaAllocation GetAllocation() const { return m_allocation; }
  size_t GetFramebufferCount() const { return m_framebuffers.size(); }

  // One image barrier for the levels, also when the layouts are equal.
  void TransitionSubresources(VkCommandBuffer command_buffer, uint32_t first_level, uint32_t num_levels,
                              Layout old_layout, Layout new_layout) const;
  // All levels; nothing when the texture is there already.
  void TransitionToLayout(VkCommandBuffer command_buffer, Layout new_layout);
  void TransitionToLayoutNow(Layout new_layout);
  // Records a layout a render pass moved the image to, without a barrier.
  void SetLayout(Layout layout) { m_layout = layout; }

  // The framebuffer rendering into this texture together with `other` (a depth texture, or
  // null), made on first request; both textures list it, so destroying either destroys it.
  VkFramebuffer GetLinkedFramebuffer(GSTextureVK* other, bool feedback_loop, bool depth_sampling);
  VkFramebuffer GetFramebuffer(bool feedback_loop) { return GetLinkedFramebuffer(nullptr, feedback_loop, false); }

  // Records the pending clear of a render or depth target.
  void CommitClear(VkCommandBuffer command_buffer);
  // Ends the device's render pass and records the clear, when one is pending.
  void CommitPendingClear();

  // Copies rows of a buffer into a region of one level.
  void CopyFromBuffer(VkCommandBuffer command_buffer, uint32_t level, uint32_t x, uint32_t y, uint32_t width,
                      uint32_t height, uint32_t buffer_height, uint32_t row_length, VkBuffer buffer,
                      uint32_t buffer_offset);

private:
  struct FramebufferEntry
  {
    bool depth_sampling;
    bool feedback_loop;
    VkFramebuffer framebuffer;
    GSTextureVK* other;
  };

  GSTextureVK(GSTextureUsage usage, GSTextureFormat format, uint32_t width, uint32_t height, uint32_t levels,
              VkImage image, VmaAllocation allocation, VkImageView view, VkFormat vk_format);

  // The upload command buffer unless the texture is a target or was used by the command buffer
  // being recorded; then the render pass ends and the draw command buffer is used.
  VkCommandBuffer GetCommandBufferForUpdate();
  // Reserves upload ring space, submitting once when the ring is full; false when even that
  // does not make room.
  bool ReserveUploadSpace(uint32_t size);
  VkBuffer AllocateUploadStagingBuffer(const void* data, uint32_t pitch, uint32_t upload_pitch,
                                       uint32_t height) const;
  void CopyTextureDataForUpload(void* dst, const void* src, uint32_t pitch, uint32_t upload_pitch,
                                uint32_t height) const;
  // Records the copy of an upload into the level and leaves the texture ready for sampling.
  void UpdateFromBuffer(VkCommandBuffer command_buffer, uint32_t level, const GSRect& rect, uint32_t block_width,
                        uint32_t row_length, VkBuffer buffer, uint32_t buffer_offset);

  VkImage m_image = VK_NULL_HANDLE;
  VmaAllocation m_allocation = nullptr;
  VkImageView m_view = VK_NULL_HANDLE;
  VkFormat m_vk_format = VK_FORMAT_UNDEFINED;
  Layout m_layout = Layout::Undefined;
  uint64_t m_use_fence_counter = 0;
  int32_t m_map_level = 0x7FFFFFFF;
  int32_t m_map_area[4] = {};
  std::vector<FramebufferEntry> m_framebuffers;
};
