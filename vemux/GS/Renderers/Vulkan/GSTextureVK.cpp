#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"

#include "common/Assertions.h"
#include "common/Logger.h"
#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/GS/Renderers/Vulkan/VKBuilders.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKMappedBuffer.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"

#include <algorithm>
#include <cstring>

namespace {

// Render and depth targets this large get memory of their own.
constexpr uint32_t kDedicatedMinWidth = 512;
constexpr uint32_t kDedicatedMinHeight = 448;

uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
  return (value + alignment - 1) / alignment * alignment;
}

GSDeviceVK& Device()
{
  return *GSDeviceVK::GetInstance();
}

// The access and stages of one side of a layout transition.
struct BarrierSide
{
  VkAccessFlags access;
  VkPipelineStageFlags stages;
};

BarrierSide SideOf(GSTextureVK::Layout layout, bool depth, bool old_side)
{
  using Layout = GSTextureVK::Layout;
  switch (layout)
  {
    case Layout::Undefined:
      return {0, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT};
    case Layout::Preinitialized:
      return old_side ? BarrierSide{VK_ACCESS_HOST_WRITE_BIT, VK_PIPELINE_STAGE_HOST_BIT} :
                        BarrierSide{0, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT};
    case Layout::ColorAttachment:
      return {VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
              VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};
    case Layout::DepthStencilAttachment:
      return {VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
              VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT};
    case Layout::ShaderReadOnly:
      return {VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
    case Layout::ClearDst:
    case Layout::TransferDst:
      return {VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
    case Layout::TransferSrc:
      return {VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
    case Layout::TransferSelf:
      return {VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
    case Layout::PresentSrc:
      return {0, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT};
    case Layout::FeedbackLoop:
    {
      const VkAccessFlags read = Device().UseFeedbackLoopLayout() ? VK_ACCESS_SHADER_READ_BIT :
                                                                      VK_ACCESS_INPUT_ATTACHMENT_READ_BIT;
      if (depth)
        return {VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | read,
                VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                  VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
      return {VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | read,
              VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
    }
    case Layout::ReadWriteImage:
      return {VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
    case Layout::ComputeReadWriteImage:
      return {VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
    default:
      // General and anything else: nothing to wait for as the old layout, nothing to block as
      // the new one.
      return old_side ? BarrierSide{0, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT} :
                        BarrierSide{0, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT};
  }
}

VkImageLayout VkLayoutOf(GSTextureVK::Layout layout)
{
  using Layout = GSTextureVK::Layout;
  switch (layout)
  {
    case Layout::Undefined: return VK_IMAGE_LAYOUT_UNDEFINED;
    case Layout::Preinitialized: return VK_IMAGE_LAYOUT_PREINITIALIZED;
    case Layout::ColorAttachment: return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    case Layout::DepthStencilAttachment: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    case Layout::ShaderReadOnly: return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    case Layout::ClearDst:
    case Layout::TransferDst: return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    case Layout::TransferSrc: return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    case Layout::PresentSrc: return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    case Layout::FeedbackLoop:
      return Device().UseFeedbackLoopLayout() ? VK_IMAGE_LAYOUT_ATTACHMENT_FEEDBACK_LOOP_OPTIMAL_EXT :
                                                VK_IMAGE_LAYOUT_GENERAL;
    default: return VK_IMAGE_LAYOUT_GENERAL;
  }
}

} // namespace

GSTextureVK::GSTextureVK(GSTextureUsage usage, GSTextureFormat format, uint32_t width, uint32_t height,
                         uint32_t levels, VkImage image, VmaAllocation allocation, VkImageView view,
                         VkFormat vk_format)
  : m_image(image), m_allocation(allocation), m_view(view), m_vk_format(vk_format)
{
  m_width = static_cast<int32_t>(width);
  m_height = static_cast<int32_t>(height);
  m_mipmap_levels = static_cast<int32_t>(levels);
  m_usage = usage;
  m_format = format;
}

GSTextureVK::~GSTextureVK()
{
  Destroy(true);
}

std::unique_ptr<GSTextureVK> GSTextureVK::Create(GSTextureUsage usage, GSTextureFormat format, uint32_t width,
                                                 uint32_t height, uint32_t levels)
{
  GSDeviceVK& device = Device();
  const VkFormat vk_format = device.NativeFormatOf(format);

  VkImageCreateInfo image_info = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  image_info.imageType = VK_IMAGE_TYPE_2D;
  image_info.format = vk_format;
  image_info.extent = {width, height, 1};
  image_info.mipLevels = levels;
  image_info.arrayLayers = 1;
  image_info.samples = VK_SAMPLE_COUNT_1_BIT;
  image_info.tiling = VK_IMAGE_TILING_OPTIMAL;
  image_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  image_info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  image_info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  if (GSUsageHas(usage, GSTextureUsage::RenderTarget))
    image_info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if (GSUsageHas(usage, GSTextureUsage::Feedback))
  {
    image_info.usage |= device.UseFeedbackLoopLayout() ? VK_IMAGE_USAGE_ATTACHMENT_FEEDBACK_LOOP_BIT_EXT :
                                                         VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
  }
  if (GSUsageHas(usage, GSTextureUsage::DepthStencil))
    image_info.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  if (GSUsageHas(usage, GSTextureUsage::Storage))
    image_info.usage |= VK_IMAGE_USAGE_STORAGE_BIT;

  VmaAllocationCreateInfo allocation_info = {};
  allocation_info.flags = VMA_ALLOCATION_CREATE_WITHIN_BUDGET_BIT;
  allocation_info.usage = VMA_MEMORY_USAGE_GPU_ONLY;
  allocation_info.requiredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  const bool target = GSUsageHas(usage, GSTextureUsage::DepthStencil | GSTextureUsage::RenderTarget);
  const bool dedicated = target && width >= kDedicatedMinWidth && height >= kDedicatedMinHeight;
  if (dedicated)
    allocation_info.flags |= VMA_ALLOCATION_CREATE_DEDICATED_MEMORY_BIT;

  VkImage image = VK_NULL_HANDLE;
  VmaAllocation allocation = nullptr;
  VkResult res = vmaCreateImage(device.GetAllocator(), &image_info, &allocation_info, &image, &allocation, nullptr);
  if (res != VK_SUCCESS && dedicated)
  {
    allocation_info.flags &= ~VMA_ALLOCATION_CREATE_DEDICATED_MEMORY_BIT;
    res = vmaCreateImage(device.GetAllocator(), &image_info, &allocation_info, &image, &allocation, nullptr);
  }
  if (res == VK_ERROR_OUT_OF_DEVICE_MEMORY)
  {
    LogVerbose("Failed to allocate device memory for %ux%u texture", width, height);
    return nullptr;
  }
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("Create", res, "vmaCreateImage failed: ");
    return nullptr;
  }

  VkImageViewCreateInfo view_info = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  view_info.image = image;
  view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
  view_info.format = vk_format;
  // R8 textures hold alpha (or a single channel read as alpha).
  if (format == GSTextureFormat::UNorm8)
    view_info.components = {VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO,
                            VK_COMPONENT_SWIZZLE_R};
  view_info.subresourceRange = {static_cast<VkImageAspectFlags>(GSUsageHas(usage, GSTextureUsage::DepthStencil) ?
                                                                  VK_IMAGE_ASPECT_DEPTH_BIT :
                                                                  VK_IMAGE_ASPECT_COLOR_BIT),
                                0, levels, 0, 1};
  VkImageView view = VK_NULL_HANDLE;
  res = vkCreateImageView(device.GetDevice(), &view_info, nullptr, &view);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("Create", res, "vkCreateImageView failed: ");
    vmaDestroyImage(device.GetAllocator(), image, allocation);
    return nullptr;
  }

  return std::unique_ptr<GSTextureVK>(
    new GSTextureVK(usage, format, width, height, levels, image, allocation, view, vk_format));
}

std::unique_ptr<GSTextureVK> GSTextureVK::Adopt(VkImage image, GSTextureUsage usage, GSTextureFormat format,
                                                uint32_t width, uint32_t height, uint32_t levels, VkFormat vk_format)
{
  VkImageViewCreateInfo view_info = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  view_info.image = image;
  view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
  view_info.format = vk_format;
  view_info.subresourceRange = {static_cast<VkImageAspectFlags>(GSUsageHas(usage, GSTextureUsage::DepthStencil) ?
                                                                  VK_IMAGE_ASPECT_DEPTH_BIT :
                                                                  VK_IMAGE_ASPECT_COLOR_BIT),
                                0, levels, 0, 1};
  VkImageView view = VK_NULL_HANDLE;
  const VkResult res = vkCreateImageView(Device().GetDevice(), &view_info, nullptr, &view);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("Adopt", res, "vkCreateImageView failed: ");
    return nullptr;
  }
  return std::unique_ptr<GSTextureVK>(
    new GSTextureVK(usage, format, width, height, levels, image, nullptr, view, vk_format));
}

VkFramebuffer GSTextureVK::CreateEmptyFramebuffer(uint32_t width, uint32_t height)
{
  GSDeviceVK& device = Device();
  const VkRenderPass render_pass =
    device.GetRenderPass(VK_FORMAT_UNDEFINED, VK_FORMAT_UNDEFINED, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                         VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                         VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                         VK_ATTACHMENT_STORE_OP_DONT_CARE);
  if (render_pass == VK_NULL_HANDLE)
    return VK_NULL_HANDLE;
  VKFramebufferBuilder fbb;
  fbb.SetRenderPass(render_pass);
  fbb.SetSize(width, height, 1);
  return fbb.Create(device.GetDevice());
}

void GSTextureVK::Destroy(bool defer)
{
  GSDeviceVK* const device = GSDeviceVK::GetInstance();
  if (!device)
    return;
  device->UnbindTexture(this);

  if (IsRenderTargetOrDepthStencil())
  {
    for (const FramebufferEntry& entry : m_framebuffers)
    {
      if (entry.other)
      {
        std::vector<FramebufferEntry>& theirs = entry.other->m_framebuffers;
        const auto back = std::find_if(theirs.begin(), theirs.end(),
                                       [this](const FramebufferEntry& e) { return e.other == this; });
        if (back != theirs.end())
          theirs.erase(back);
      }
      if (defer)
        device->DeferFramebufferDestruction(entry.framebuffer);
      else
        vkDestroyFramebuffer(device->GetDevice(), entry.framebuffer, nullptr);
    }
    m_framebuffers.clear();
  }

  if (m_view != VK_NULL_HANDLE)
  {
    if (defer)
      device->DeferImageViewDestruction(m_view);
    else
      vkDestroyImageView(device->GetDevice(), m_view, nullptr);
    m_view = VK_NULL_HANDLE;
  }

  // An adopted image belongs to whoever handed it over.
  if (m_allocation)
  {
    if (defer)
      device->DeferImageDestruction(m_image, m_allocation);
    else
      vmaDestroyImage(device->GetAllocator(), m_image, m_allocation);
    m_allocation = nullptr;
  }
  m_image = VK_NULL_HANDLE;
}

uint64_t GSTextureVK::GetUIHandle() const
{
  return reinterpret_cast<uint64_t>(this);
}

bool GSTextureVK::IsInStorageState() const
{
  return m_layout == Layout::ReadWriteImage;
}

VkImageLayout GSTextureVK::GetVkLayout() const
{
  return VkLayoutOf(m_layout);
}

void GSTextureVK::TransitionSubresources(VkCommandBuffer command_buffer, uint32_t first_level, uint32_t num_levels,
                                         Layout old_layout, Layout new_layout) const
{
  // Storage access is made visible to the colour attachment before anything else.
  if (old_layout == Layout::ReadWriteImage && new_layout != Layout::ColorAttachment &&
      new_layout != Layout::ReadWriteImage)
  {
    TransitionSubresources(command_buffer, first_level, num_levels, Layout::ReadWriteImage,
                           Layout::ColorAttachment);
    old_layout = Layout::ColorAttachment;
  }

  const bool depth = IsDepthStencil();
  VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
  if (depth)
  {
    aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
    if (Device().Features().stencil_buffer)
      aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
  }

  const BarrierSide src = SideOf(old_layout, depth, true);
  const BarrierSide dst = SideOf(new_layout, depth, false);
  VkPipelineStageFlags src_stages = src.stages;
  if (new_layout == Layout::PresentSrc)
    src_stages = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;

  VkImageMemoryBarrier barrier = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
  barrier.srcAccessMask = src.access;
  barrier.dstAccessMask = dst.access;
  barrier.oldLayout = VkLayoutOf(old_layout);
  barrier.newLayout = VkLayoutOf(new_layout);
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = m_image;
  barrier.subresourceRange = {aspect, first_level, num_levels, 0, 1};
  vkCmdPipelineBarrier(command_buffer, src_stages, dst.stages, 0, 0, nullptr, 0, nullptr, 1, &barrier);

  if (IsRenderTargetOrDepthStencil() &&
      (old_layout == Layout::ReadWriteImage || new_layout == Layout::ReadWriteImage))
  {
    g_gs_perf_counters.counters[GSPerfCounters::kBarriers] += 1;
    g_gs_perf_counters.counters[GSPerfCounters::kBarriersROV] += 1;
  }
}

void GSTextureVK::TransitionToLayout(VkCommandBuffer command_buffer, Layout new_layout)
{
  if (m_layout == new_layout)
    return;
  TransitionSubresources(command_buffer, 0, static_cast<uint32_t>(m_mipmap_levels), m_layout, new_layout);
  m_layout = new_layout;
}

void GSTextureVK::TransitionToLayoutNow(Layout new_layout)
{
  TransitionToLayout(Device().CurrentCommandBuffer(), new_layout);
}

VkFramebuffer GSTextureVK::GetLinkedFramebuffer(GSTextureVK* other, bool feedback_loop, bool depth_sampling)
{
  if (m_usage == GSTextureUsage::Sampled)
  {
    ReportAssertionFailure(__FILE__, __LINE__, "GSTextureVK::GetLinkedFramebuffer", "Texture is a render target");
    return VK_NULL_HANDLE;
  }

  for (const FramebufferEntry& entry : m_framebuffers)
  {
    if (entry.other == other && entry.feedback_loop == feedback_loop && entry.depth_sampling == depth_sampling)
      return entry.framebuffer;
  }

  GSDeviceVK& device = Device();
  const bool depth = IsDepthStencil();
  const VkFormat color_format = depth ? VK_FORMAT_UNDEFINED : m_vk_format;
  const VkFormat depth_format = depth ? m_vk_format : other ? other->m_vk_format : VK_FORMAT_UNDEFINED;
  const VkRenderPass render_pass =
    device.GetRenderPass(color_format, depth_format, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
                         VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                         VK_ATTACHMENT_STORE_OP_DONT_CARE, feedback_loop, depth_sampling);
  if (render_pass == VK_NULL_HANDLE)
    return VK_NULL_HANDLE;

  VKFramebufferBuilder fbb;
  fbb.AddAttachment(m_view);
  if (other)
    fbb.AddAttachment(other->m_view);
  fbb.SetRenderPass(render_pass);
  fbb.SetSize(static_cast<uint32_t>(m_width), static_cast<uint32_t>(m_height), 1);
  const VkFramebuffer framebuffer = fbb.Create(device.GetDevice());
  if (framebuffer == VK_NULL_HANDLE)
    return VK_NULL_HANDLE;

  m_framebuffers.push_back({depth_sampling, feedback_loop, framebuffer, other});
  if (other)
    other->m_framebuffers.push_back({depth_sampling, feedback_loop, framebuffer, this});
  return framebuffer;
}

void GSTextureVK::CommitClear(VkCommandBuffer command_buffer)
{
  TransitionToLayout(command_buffer, Layout::ClearDst);

  if (IsDepthStencil())
  {
    const VkClearDepthStencilValue value = {GetClearDepth(), 0};
    const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
    vkCmdClearDepthStencilImage(command_buffer, m_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
  }
  else if (GSUsageHas(m_usage, GSTextureUsage::RenderTarget))
  {
    VkClearColorValue value = {};
    const uint32_t color = GetClearColor();
    if (m_format == GSTextureFormat::Float32)
    {
      value.uint32[0] = color; // the float's bits
    }
    else
    {
      for (int i = 0; i < 4; i++)
        value.float32[i] = static_cast<float>((color >> (8 * i)) & 0xFF) / 255.0f;
    }
    const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(command_buffer, m_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
  }
  else
  {
    ReportAssertionFailure(__FILE__, __LINE__, "GSTextureVK::CommitClear", "Illegal texture type for clear.");
    return;
  }
  SetState(State::Dirty);
}

void GSTextureVK::CommitPendingClear()
{
  if (GetState() != State::Cleared)
    return;
  GSDeviceVK& device = Device();
  device.EndRenderPass();
  CommitClear(device.CurrentCommandBuffer());
}

VkCommandBuffer GSTextureVK::GetCommandBufferForUpdate()
{
  GSDeviceVK& device = Device();
  if (m_usage != GSTextureUsage::Sampled || m_use_fence_counter == device.CurrentFenceCounter())
  {
    device.EndRenderPass();
    return device.CurrentCommandBuffer();
  }
  // Runs before the draw command buffer of the same submission, so the render pass stays open.
  return device.UploadCommandBuffer();
}

void GSTextureVK::CopyTextureDataForUpload(void* dst, const void* src, uint32_t pitch, uint32_t upload_pitch,
                                           uint32_t height) const
{
  const uint32_t block_width = GetTexelBlockWidth();
  const uint32_t rows = (height + block_width - 1) / block_width;
  if (pitch == upload_pitch)
  {
    std::memcpy(dst, src, size_t{pitch} * rows);
    return;
  }
  const uint32_t row_bytes = std::min(pitch, upload_pitch);
  auto* out = static_cast<uint8_t*>(dst);
  auto* in = static_cast<const uint8_t*>(src);
  for (uint32_t row = 0; row < rows; row++)
    std::memcpy(out + size_t{row} * upload_pitch, in + size_t{row} * pitch, row_bytes);
}

VkBuffer GSTextureVK::AllocateUploadStagingBuffer(const void* data, uint32_t pitch, uint32_t upload_pitch,
                                                  uint32_t height) const
{
  GSDeviceVK& device = Device();
  const size_t size = GetUploadByteSize(height, upload_pitch);

  Vulkan::MappedBuffer made;
  const VkResult res = Vulkan::CreateMappedBuffer(device.GetAllocator(), size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                                  VMA_MEMORY_USAGE_CPU_TO_GPU, 0, &made);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("AllocateUploadStagingBuffer", res,
                            "(AllocateUploadStagingBuffer) vmaCreateBuffer() failed: ");
    return VK_NULL_HANDLE;
  }

  // It dies once the command buffer being recorded, which copies from it, has completed.
  device.DeferBufferDestruction(made.buffer, made.allocation);
  CopyTextureDataForUpload(made.mapped, data, pitch, upload_pitch, height);
  vmaFlushAllocation(device.GetAllocator(), made.allocation, 0, size);
  return made.buffer;
}

bool GSTextureVK::ReserveUploadSpace(uint32_t size)
{
  GSDeviceVK& device = Device();
  VKStreamBuffer& buffer = device.GetTextureUploadBuffer();
  const uint32_t alignment = static_cast<uint32_t>(device.GetDeviceLimits().optimalBufferCopyOffsetAlignment);
  if (buffer.ReserveMemory(size, alignment))
    return true;
  if (device.IsInPresentRenderPass())
    device.ExecuteCommandBufferInPresent(false, "While waiting for %u bytes in texture upload buffer", size);
  else
    device.ExecuteCommandBufferFormatted(false, "While waiting for %u bytes in texture upload buffer", size);
  return buffer.ReserveMemory(size, alignment);
}

void GSTextureVK::CopyFromBuffer(VkCommandBuffer command_buffer, uint32_t level, uint32_t x, uint32_t y,
                                 uint32_t width, uint32_t height, uint32_t buffer_height, uint32_t row_length,
                                 VkBuffer buffer, uint32_t buffer_offset)
{
  const Layout old_layout = m_layout;
  if (old_layout == Layout::Undefined)
    TransitionToLayout(command_buffer, Layout::TransferDst);
  else if (old_layout != Layout::TransferDst)
    TransitionSubresources(command_buffer, level, 1, old_layout, Layout::TransferDst);

  const VkBufferImageCopy region = {buffer_offset,
                                    row_length,
                                    buffer_height,
                                    {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1},
                                    {static_cast<int32_t>(x), static_cast<int32_t>(y), 0},
                                    {width, height, 1}};
  vkCmdCopyBufferToImage(command_buffer, buffer, m_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);

  if (old_layout != Layout::Undefined && old_layout != Layout::TransferDst)
    TransitionSubresources(command_buffer, level, 1, Layout::TransferDst, old_layout);
}

void GSTextureVK::UpdateFromBuffer(VkCommandBuffer command_buffer, uint32_t level, const GSRect& rect,
                                   uint32_t block_width, uint32_t row_length, VkBuffer buffer,
                                   uint32_t buffer_offset)
{
  if (m_layout == Layout::Undefined)
    TransitionToLayout(command_buffer, Layout::TransferDst);

  const uint32_t width = static_cast<uint32_t>(rect.right - rect.left);
  const uint32_t height = static_cast<uint32_t>(rect.bottom - rect.top);
  if (GSUsageHas(m_usage, GSTextureUsage::RenderTarget))
  {
    // A whole-texture upload replaces what a pending clear would have written; a partial one
    // lands on top of it. A target that holds contents keeps them around the rectangle.
    if (rect.left == 0 && rect.top == 0 && width == static_cast<uint32_t>(m_width) &&
        height == static_cast<uint32_t>(m_height))
      SetState(State::Dirty);
    else if (GetState() == State::Cleared)
      CommitClear(command_buffer);
  }

  CopyFromBuffer(command_buffer, level, static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top), width,
                 height, AlignUp(height, block_width), row_length, buffer, buffer_offset);

  TransitionToLayout(command_buffer, Layout::ShaderReadOnly);
  if (m_usage == GSTextureUsage::Sampled && level == 0)
    SetMipmapsPending(true);
}

bool GSTextureVK::Upload(const GSRect& rect, const void* data, uint32_t pitch, int layer)
{
  if (layer < 0 || layer >= m_mipmap_levels)
    return false;
  g_gs_perf_counters.counters[GSPerfCounters::kTextureUploads] += 1;

  GSDeviceVK& device = Device();
  const uint32_t height = static_cast<uint32_t>(rect.bottom - rect.top);
  const uint32_t upload_pitch =
    AlignUp(pitch, static_cast<uint32_t>(device.GetDeviceLimits().optimalBufferCopyRowPitchAlignment));
  const uint32_t size = static_cast<uint32_t>(GetUploadByteSize(height, upload_pitch));

  VKStreamBuffer& ring = device.GetTextureUploadBuffer();
  VkBuffer buffer;
  uint32_t buffer_offset;
  if (size > ring.GetCurrentSize() / 2)
  {
    buffer = AllocateUploadStagingBuffer(data, pitch, upload_pitch, height);
    if (buffer == VK_NULL_HANDLE)
      return false;
    buffer_offset = 0;
  }
  else
  {
    if (!ReserveUploadSpace(size))
    {
      LogError("Failed to reserve texture upload memory (%u bytes).", size);
      return false;
    }
    buffer = ring.GetBuffer();
    buffer_offset = ring.GetCurrentOffset();
    CopyTextureDataForUpload(ring.GetCurrentHostPointer(), data, pitch, upload_pitch, height);
    ring.CommitMemory(size);
  }

  UpdateFromBuffer(GetCommandBufferForUpdate(), static_cast<uint32_t>(layer), rect, GetTexelBlockWidth(),
                   TexelsForPitch(upload_pitch), buffer, buffer_offset);
  return true;
}

bool GSTextureVK::MapForWrite(Map& map, const GSRect* rect, int layer)
{
  if (layer < 0 || layer >= m_mipmap_levels || IsBlockCompressed())
    return false;

  GSDeviceVK& device = Device();
  const GSRect area = rect ? *rect : GSRect{0, 0, m_width, m_height};
  m_map_area[0] = area.left;
  m_map_area[1] = area.top;
  m_map_area[2] = area.right;
  m_map_area[3] = area.bottom;
  m_map_level = layer;

  const uint32_t pitch =
    AlignUp(GetRowBytes(static_cast<uint32_t>(area.right - area.left)),
            static_cast<uint32_t>(device.GetDeviceLimits().optimalBufferCopyRowPitchAlignment));
  const uint32_t size = static_cast<uint32_t>(GetUploadByteSize(static_cast<uint32_t>(area.bottom - area.top), pitch));
  map.pitch = pitch;

  // Upload uses a staging buffer only above half the ring; a map has no such fallback.
  VKStreamBuffer& ring = device.GetTextureUploadBuffer();
  if (size >= ring.GetCurrentSize() / 2)
    return false;
  if (!ReserveUploadSpace(size))
  {
    ReportAssertionFailure(__FILE__, __LINE__, "GSTextureVK::Map", "Failed to reserve texture upload memory");
    return false;
  }
  map.bits = ring.GetCurrentHostPointer();
  return true;
}

void GSTextureVK::UnmapWrite()
{
  g_gs_perf_counters.counters[GSPerfCounters::kTextureUploads] += 1;

  GSDeviceVK& device = Device();
  const GSRect area = {m_map_area[0], m_map_area[1], m_map_area[2], m_map_area[3]};
  const uint32_t pitch =
    AlignUp(GetRowBytes(static_cast<uint32_t>(area.right - area.left)),
            static_cast<uint32_t>(device.GetDeviceLimits().optimalBufferCopyRowPitchAlignment));
  const uint32_t size = static_cast<uint32_t>(GetUploadByteSize(static_cast<uint32_t>(area.bottom - area.top), pitch));

  VKStreamBuffer& ring = device.GetTextureUploadBuffer();
  const uint32_t offset = ring.GetCurrentOffset();
  ring.CommitMemory(size);
  UpdateFromBuffer(GetCommandBufferForUpdate(), static_cast<uint32_t>(m_map_level), area, 1, TexelsForPitch(pitch),
                   ring.GetBuffer(), offset);
}

void GSTextureVK::BuildMipmaps()
{
  const VkCommandBuffer command_buffer = GetCommandBufferForUpdate();
  if (m_layout == Layout::Undefined)
    TransitionToLayout(command_buffer, Layout::TransferSrc);

  const uint32_t width = static_cast<uint32_t>(m_width);
  const uint32_t height = static_cast<uint32_t>(m_height);
  for (uint32_t level = 0; level + 1 < static_cast<uint32_t>(m_mipmap_levels); level++)
  {
    TransitionSubresources(command_buffer, level, 1, m_layout, Layout::TransferSrc);
    TransitionSubresources(command_buffer, level + 1, 1, m_layout, Layout::TransferDst);

    const VkImageBlit blit = {
      {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1},
      {{0, 0, 0},
       {static_cast<int32_t>(std::max(1u, width >> level)), static_cast<int32_t>(std::max(1u, height >> level)), 1}},
      {VK_IMAGE_ASPECT_COLOR_BIT, level + 1, 0, 1},
      {{0, 0, 0},
       {static_cast<int32_t>(std::max(1u, width >> (level + 1))),
        static_cast<int32_t>(std::max(1u, height >> (level + 1))), 1}}};
    vkCmdBlitImage(command_buffer, m_image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, m_image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);

    TransitionSubresources(command_buffer, level, 1, Layout::TransferSrc, m_layout);
    TransitionSubresources(command_buffer, level + 1, 1, Layout::TransferDst, m_layout);
  }
}
