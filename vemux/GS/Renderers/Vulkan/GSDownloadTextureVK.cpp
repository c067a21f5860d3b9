#include "vemux/GS/Renderers/Vulkan/GSDownloadTextureVK.h"

#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKMappedBuffer.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"


namespace {

uint32_t RowPitchAlignment(const GSDeviceVK& device)
{
  return static_cast<uint32_t>(device.GetDeviceLimits().optimalBufferCopyRowPitchAlignment);
}

// The bytes a copy of `extent` covers: every row but the last at the full pitch.
VkDeviceSize CopiedBytes(const GSDownloadTexture::CopyExtent& extent, uint32_t pitch)
{
  return extent.rows == 0 ? 0 : VkDeviceSize{extent.rows - 1} * pitch + extent.row_bytes;
}

} // namespace

GSDownloadTextureVK::GSDownloadTextureVK(uint32_t width, uint32_t height, GSTextureFormat format,
                                         VmaAllocation allocation, VkBuffer buffer, uint32_t buffer_size,
                                         const uint8_t* map_pointer)
  : GSDownloadTexture(width, height, format), m_allocation(allocation), m_buffer(buffer), m_buffer_size(buffer_size)
{
  m_map_pointer = map_pointer;
}

GSDownloadTextureVK::~GSDownloadTextureVK()
{
  if (GSDeviceVK* device = GSDeviceVK::GetInstance())
    device->DeferBufferDestruction(m_buffer, m_allocation);
}

std::unique_ptr<GSDownloadTextureVK> GSDownloadTextureVK::Create(uint32_t width, uint32_t height,
                                                                 GSTextureFormat format)
{
  GSDeviceVK& device = *GSDeviceVK::GetInstance();
  const size_t size = ComputeBufferSize(width, height, format, RowPitchAlignment(device));

  Vulkan::MappedBuffer made;
  const VkResult res = Vulkan::CreateMappedBuffer(device.GetAllocator(), size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                                  VMA_MEMORY_USAGE_GPU_TO_CPU, VK_MEMORY_PROPERTY_HOST_CACHED_BIT,
                                                  &made);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("Create", res, "vmaCreateBuffer() failed: ");
    return nullptr;
  }
  return std::unique_ptr<GSDownloadTextureVK>(new GSDownloadTextureVK(
    width, height, format, made.allocation, made.buffer, static_cast<uint32_t>(size), static_cast<uint8_t*>(made.mapped)));
}

void GSDownloadTextureVK::ReadFromTexture(const GSRect& dst_rect, GSTexture* source, const GSRect& src_rect,
                                          uint32_t level, bool use_transfer_pitch)
{
  GSDeviceVK& device = *GSDeviceVK::GetInstance();
  GSTextureVK* const texture = static_cast<GSTextureVK*>(source);

  const uint32_t row_width =
    use_transfer_pitch ? static_cast<uint32_t>(dst_rect.right - dst_rect.left) : m_width;
  m_current_pitch = ComputeAlignedPitch(row_width, RowPitchAlignment(device));
  const CopyExtent extent = ComputeCopyExtent(dst_rect);
  g_gs_perf_counters.counters[GSPerfCounters::kReadbacks] += 1;

  device.EndRenderPass();
  const VkCommandBuffer command_buffer = device.CurrentCommandBuffer();
  if (texture->GetState() == GSTexture::State::Cleared)
    texture->CommitClear(command_buffer);

  const GSTextureVK::Layout old_layout = texture->GetLayout();
  if (old_layout == GSTextureVK::Layout::Undefined)
    texture->TransitionToLayout(command_buffer, GSTextureVK::Layout::TransferSrc);
  else if (old_layout != GSTextureVK::Layout::TransferSrc)
    texture->TransitionSubresources(command_buffer, level, 1, old_layout, GSTextureVK::Layout::TransferSrc);

  const VkBufferImageCopy region = {
    extent.offset,
    GSTexture::TexelsForPitchOfFormat(m_format, m_current_pitch),
    0,
    {static_cast<VkImageAspectFlags>(texture->IsDepthStencil() ? VK_IMAGE_ASPECT_DEPTH_BIT :
                                                                 VK_IMAGE_ASPECT_COLOR_BIT),
     level, 0, 1},
    {src_rect.left, src_rect.top, 0},
    {static_cast<uint32_t>(src_rect.right - src_rect.left), static_cast<uint32_t>(src_rect.bottom - src_rect.top),
     1}};
  vkCmdCopyImageToBuffer(command_buffer, texture->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, m_buffer, 1,
                         &region);

  // Every copied row must become visible to the host, not only the first.
  VkBufferMemoryBarrier barrier = {VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
  barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.buffer = m_buffer;
  barrier.offset = extent.offset;
  barrier.size = CopiedBytes(extent, m_current_pitch);
  vkCmdPipelineBarrier(command_buffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1,
                       &barrier, 0, nullptr);

  if (old_layout != GSTextureVK::Layout::Undefined && old_layout != GSTextureVK::Layout::TransferSrc)
    texture->TransitionSubresources(command_buffer, level, 1, GSTextureVK::Layout::TransferSrc, old_layout);

  m_copy_fence_counter = device.CurrentFenceCounter();
  m_needs_cache_invalidate = true;
  m_needs_flush = true;
}

bool GSDownloadTextureVK::MapForRead(const GSRect& rect)
{
  if (m_needs_cache_invalidate)
  {
    const CopyExtent extent = ComputeCopyExtent(rect);
    vmaInvalidateAllocation(GSDeviceVK::GetInstance()->GetAllocator(), m_allocation, extent.offset,
                            CopiedBytes(extent, m_current_pitch));
    m_needs_cache_invalidate = false;
  }
  return true;
}

void GSDownloadTextureVK::UnmapRead()
{
}

void GSDownloadTextureVK::WaitForCopy()
{
  if (!m_needs_flush)
    return;
  m_needs_flush = false;

  GSDeviceVK& device = *GSDeviceVK::GetInstance();
  if (device.CompletedFenceCounter() >= m_copy_fence_counter)
    return;
  if (m_copy_fence_counter == device.CurrentFenceCounter())
  {
    if (device.IsInRenderPass())
      device.EndRenderPass();
    device.ExecuteCommandBufferForReadback();
  }
  else
  {
    device.WaitForCounter(m_copy_fence_counter);
  }
}
