#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Assertions.h"
#include "common/HostPlatform.h"
#include "common/Logger.h"
#include "common/TextUtil.h"
#include "common/Threading.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKMappedBuffer.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"
#include "vemux/GS/Renderers/Vulkan/VKSwapChain.h"

#include <array>
#include <cstdarg>
#include <utility>

namespace {

constexpr uint32_t kTimestampQueryCount = 12;
constexpr VkQueryPipelineStatisticFlags kShaderInvocationStatistics =
  VK_QUERY_PIPELINE_STATISTIC_VERTEX_SHADER_INVOCATIONS_BIT |
  VK_QUERY_PIPELINE_STATISTIC_FRAGMENT_SHADER_INVOCATIONS_BIT;

VkResult BeginOneTimeSubmit(VkCommandBuffer command_buffer)
{
  VkCommandBufferBeginInfo info = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  return vkBeginCommandBuffer(command_buffer, &info);
}

} // namespace

bool GSDeviceVK::CreateCommandBuffers()
{
  for (CommandBufferSlot& slot : m_frame_resources)
  {
    VkCommandPoolCreateInfo pool_info = {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pool_info.queueFamilyIndex = m_graphics_queue_family_index;
    VkResult res = vkCreateCommandPool(m_device, &pool_info, nullptr, &slot.command_pool);
    if (res != VK_SUCCESS)
    {
      Vulkan::LogVulkanResult("CreateCommandBuffers", res, "vkCreateCommandPool failed: ");
      slot.command_pool = VK_NULL_HANDLE;
      return false;
    }

    VkCommandBufferAllocateInfo buffer_info = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    buffer_info.commandPool = slot.command_pool;
    buffer_info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    buffer_info.commandBufferCount = static_cast<uint32_t>(slot.command_buffers.size());
    res = vkAllocateCommandBuffers(m_device, &buffer_info, slot.command_buffers.data());
    if (res != VK_SUCCESS)
    {
      Vulkan::LogVulkanResult("CreateCommandBuffers", res, "vkAllocateCommandBuffers failed: ");
      slot.command_buffers = {};
      return false;
    }

    VkFenceCreateInfo fence_info = {VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    fence_info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    res = vkCreateFence(m_device, &fence_info, nullptr, &slot.fence);
    if (res != VK_SUCCESS)
    {
      Vulkan::LogVulkanResult("CreateCommandBuffers", res, "vkCreateFence failed: ");
      slot.fence = VK_NULL_HANDLE;
      return false;
    }
  }

  ActivateCommandBuffer(0);
  return true;
}

void GSDeviceVK::DestroyCommandBuffers()
{
  for (uint32_t i = 0; i < kNumCommandBuffers; i++)
  {
    CommandBufferSlot& slot = m_frame_resources[i];
    // What waited for these command buffers dies with them.
    for (const std::function<void()>& cleanup : slot.cleanup_resources)
      cleanup();
    slot.cleanup_resources.clear();
    if (slot.fence != VK_NULL_HANDLE)
      vkDestroyFence(m_device, slot.fence, nullptr);
    if (slot.command_pool != VK_NULL_HANDLE)
      vkDestroyCommandPool(m_device, slot.command_pool, nullptr);
    slot = CommandBufferSlot();
  }
  m_current_command_buffer = VK_NULL_HANDLE;
}

void GSDeviceVK::ActivateCommandBuffer(uint32_t index)
{
  CommandBufferSlot& slot = m_frame_resources[index];
  if (slot.fence_counter > m_completed_fence_counter)
    WaitForCommandBufferCompletion(index);

  VkResult res = vkResetFences(m_device, 1, &slot.fence);
  if (res != VK_SUCCESS)
    Vulkan::LogVulkanResult("ActivateCommandBuffer", res, "vkResetFences failed: ");
  slot.submitted = false;
  res = vkResetCommandPool(m_device, slot.command_pool, 0);
  if (res != VK_SUCCESS)
    Vulkan::LogVulkanResult("ActivateCommandBuffer", res, "vkResetCommandPool failed: ");
  const VkCommandBuffer draw_buffer = slot.command_buffers[1];
  res = BeginOneTimeSubmit(draw_buffer);
  if (res != VK_SUCCESS)
    Vulkan::LogVulkanResult("ActivateCommandBuffer", res, "vkBeginCommandBuffer failed: ");

  bool timestamp_written = false;
  if ((m_gpu_timing_enabled || m_spin_timer > 0) && m_timestamp_query_pool != VK_NULL_HANDLE)
  {
    vkCmdResetQueryPool(draw_buffer, m_timestamp_query_pool, index * 2, 2);
    vkCmdWriteTimestamp(draw_buffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, m_timestamp_query_pool, index * 2);
    timestamp_written = true;
  }

  if (slot.stats_query_state == 2)
  {
    slot.stats_query_state = 0;
    uint64_t stats[2] = {};
    res = vkGetQueryPoolResults(m_device, m_pipeline_stats_query_pool, index, 1, sizeof(stats), stats,
                                sizeof(uint64_t), VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
    if (res == VK_SUCCESS)
    {
      m_accumulated_shader_stats[0] += stats[0];
      m_accumulated_shader_stats[1] += stats[1];
    }
    else
    {
      Vulkan::LogVulkanResult("ActivateCommandBuffer", res, "vkGetQueryPoolResults failed: ");
    }
  }
  if (m_shader_stats_enabled && m_pipeline_stats_query_pool != VK_NULL_HANDLE)
  {
    slot.stats_query_state = 1;
    vkCmdResetQueryPool(draw_buffer, m_pipeline_stats_query_pool, index, 1);
    vkCmdBeginQuery(draw_buffer, m_pipeline_stats_query_pool, index, 0);
  }

  slot.fence_counter = m_next_fence_counter++;
  slot.init_buffer_used = false;
  slot.timestamp_written = timestamp_written;
  m_current_frame = index;
  m_current_command_buffer = draw_buffer;

  vmaSetCurrentFrameIndex(m_allocator, static_cast<uint32_t>(m_next_fence_counter));
}

VkCommandBuffer GSDeviceVK::UploadCommandBuffer()
{
  CommandBufferSlot& slot = m_frame_resources[m_current_frame];
  if (!slot.init_buffer_used)
  {
    BeginOneTimeSubmit(slot.command_buffers[0]);
    slot.init_buffer_used = true;
  }
  return slot.command_buffers[0];
}

bool GSDeviceVK::EndCommandBuffer(VkCommandBuffer command_buffer)
{
  const VkResult res = vkEndCommandBuffer(command_buffer);
  if (res == VK_SUCCESS)
    return true;
  Vulkan::LogVulkanResult("SubmitCommandBuffer", res, "vkEndCommandBuffer failed: ");
  ReportAssertionFailure("vemux/GS/Renderers/Vulkan/GSDeviceVK", __LINE__, "GSDeviceVK::SubmitCommandBuffer",
                         "Failed to end command buffer");
  // A command buffer that is still recording is never submitted; what it held is lost.
  m_device_is_lost = true;
  return false;
}

void GSDeviceVK::SubmitCommandBuffer(VKSwapChain* present_swap_chain)
{
  const uint32_t index = m_current_frame;
  CommandBufferSlot& slot = m_frame_resources[index];
  g_vk_present_succeeded = false;

  if (slot.init_buffer_used && !EndCommandBuffer(slot.command_buffers[0]))
    return;

  const VkCommandBuffer draw_buffer = slot.command_buffers[1];
  if ((m_gpu_timing_enabled || m_spin_timer > 0) && slot.timestamp_written)
    vkCmdWriteTimestamp(draw_buffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, m_timestamp_query_pool, index * 2 + 1);
  if (slot.stats_query_state == 1)
  {
    slot.stats_query_state = 2;
    vkCmdEndQuery(draw_buffer, m_pipeline_stats_query_pool, index);
  }
  if (!EndCommandBuffer(draw_buffer))
    return;

  // The readback spin: while readbacks happened in the last frames, the GPU gets compute work
  // that keeps it busy for about as long as the planner expects the next wait to be.
  uint32_t spin_cycles = 0;
  slot.spin_id = -1;
  if (m_spin_timer > 0)
  {
    PollCompletedWork();
    const ReadbackSpinPlanner::Prediction prediction = m_spin_planner.BeginEvent(m_command_buffer_render_passes);
    slot.spin_id = static_cast<int32_t>(prediction.event_id);
    spin_cycles = PlanSpinCycles(m_spin_planner.SpinRate(), prediction.spin_amount,
                                 m_optional_extensions.calibrated_timestamps);
  }
  m_command_buffer_render_passes = 0;
  if (present_swap_chain)
    EndSpinFrame();
  if (spin_cycles > 0)
    WaitForSpinCompletion(index);
  if (m_spin_timer > 0 && m_optional_extensions.calibrated_timestamps)
    slot.submit_time = PlannerTime(static_cast<double>(HostPlatform::CurrentTicks()) * m_host_ns_per_tick);

  VkSubmitInfo submit = {VK_STRUCTURE_TYPE_SUBMIT_INFO};
  submit.commandBufferCount = slot.init_buffer_used ? 2u : 1u;
  submit.pCommandBuffers = slot.init_buffer_used ? &slot.command_buffers[0] : &slot.command_buffers[1];
  // Presenting: rendering waits for the image to be available and signals the present. A spin on
  // its own queue waits for the graphics work through the slot's semaphore.
  const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  std::array<VkSemaphore, 2> signal_semaphores;
  if (present_swap_chain)
  {
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &present_swap_chain->GetCurrentSemaphores().available;
    submit.pWaitDstStageMask = &wait_stage;
    signal_semaphores[submit.signalSemaphoreCount++] = present_swap_chain->GetCurrentSemaphores().rendering_finished;
  }
  if (spin_cycles > 0 && !m_spin_queue_is_graphics_queue)
    signal_semaphores[submit.signalSemaphoreCount++] = m_spin_slots[index].semaphore;
  submit.pSignalSemaphores = signal_semaphores.data();
  const VkResult res = vkQueueSubmit(m_graphics_queue, 1, &submit, slot.fence);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("SubmitCommandBuffer", res, "vkQueueSubmit failed: ");
    m_device_is_lost = true;
    return;
  }
  slot.submitted = true;
  if (spin_cycles > 0)
    SubmitSpinCommand(index, spin_cycles);

  if (present_swap_chain)
    PresentSwapChainImage(present_swap_chain);
}

void GSDeviceVK::EndSpinFrame()
{
  if (!m_spin_supported)
    return;
  m_spin_planner.EndFrame();
  if (m_spin_timer > 0)
    m_spin_timer--;
  m_recalibrate_before_wait = m_optional_extensions.calibrated_timestamps;
}

void GSDeviceVK::SubmitAndRestart(uint32_t wait_mode)
{
  if (m_device_is_lost)
    return;

  const uint32_t index = m_current_frame;
  SubmitCommandBuffer();
  ActivateCommandBuffer((index + 1) % kNumCommandBuffers);
  InvalidateCachedState();

  // A submission that did not happen has nothing to wait for.
  if (wait_mode == kNoWait || !m_frame_resources[index].submitted)
    return;
  if (m_recalibrate_before_wait)
    CalibrateSpinTimestamp();
  if (wait_mode == kSpinThenWait)
  {
    while (vkGetFenceStatus(m_device, m_frame_resources[index].fence) == VK_NOT_READY)
      Threading::SpinForHalfMicrosecond();
  }
  WaitForCommandBufferCompletion(index);
}

void GSDeviceVK::WaitForCommandBufferCompletion(uint32_t index)
{
  CommandBufferSlot& slot = m_frame_resources[index];
  // The fence of a slot whose submission failed never signals; the slots before it may still be
  // running, so nothing completes here.
  if (!slot.submitted)
    return;

  const VkResult res = vkWaitForFences(m_device, 1, &slot.fence, VK_TRUE, UINT64_MAX);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("WaitForCommandBufferCompletion", res, "vkWaitForFences failed: ");
    m_device_is_lost = true;
    return;
  }

  // Slots complete in submission order, up to and including this one.
  const uint64_t counter = slot.fence_counter;
  for (uint32_t i = (m_current_frame + 1) % kNumCommandBuffers; i != m_current_frame;
       i = (i + 1) % kNumCommandBuffers)
  {
    const uint64_t slot_counter = m_frame_resources[i].fence_counter;
    if (slot_counter > counter)
      break;
    if (slot_counter > m_completed_fence_counter)
      CommandBufferCompleted(i);
  }
  m_completed_fence_counter = counter;
}

void GSDeviceVK::WaitForCounter(uint64_t counter)
{
  if (m_completed_fence_counter >= counter)
    return;
  for (uint32_t i = (m_current_frame + 1) % kNumCommandBuffers; i != m_current_frame;
       i = (i + 1) % kNumCommandBuffers)
  {
    if (m_frame_resources[i].fence_counter >= counter)
    {
      WaitForCommandBufferCompletion(i);
      return;
    }
  }
}

void GSDeviceVK::PollCompletedWork()
{
  for (uint32_t i = (m_current_frame + 1) % kNumCommandBuffers; i != m_current_frame;
       i = (i + 1) % kNumCommandBuffers)
  {
    CommandBufferSlot& slot = m_frame_resources[i];
    if (slot.fence_counter <= m_completed_fence_counter)
      continue;
    if (!slot.submitted || vkGetFenceStatus(m_device, slot.fence) != VK_SUCCESS)
      break;
    CommandBufferCompleted(i);
    m_completed_fence_counter = slot.fence_counter;
  }
  PollSpinCompletion();
}

void GSDeviceVK::CommandBufferCompleted(uint32_t index)
{
  CommandBufferSlot& slot = m_frame_resources[index];
  // Callbacks may defer more work; it lands in the current slot, not in this list.
  std::vector<std::function<void()>> cleanup = std::move(slot.cleanup_resources);
  slot.cleanup_resources.clear();
  for (const std::function<void()>& run : cleanup)
    run();

  if ((m_gpu_timing_enabled || slot.spin_id >= 0) && slot.timestamp_written)
  {
    uint64_t timestamps[2] = {};
    const VkResult res = vkGetQueryPoolResults(m_device, m_timestamp_query_pool, index * 2, 2, sizeof(timestamps),
                                               timestamps, sizeof(uint64_t), VK_QUERY_RESULT_64_BIT);
    if (res != VK_SUCCESS)
    {
      Vulkan::LogVulkanResult("CommandBufferCompleted", res, "vkGetQueryPoolResults failed: ");
      return;
    }
    if (timestamps[0] != 0 && m_gpu_timing_enabled)
    {
      m_accumulated_gpu_time += static_cast<float>(static_cast<double>(timestamps[1] - timestamps[0]) *
                                                   m_device_properties.limits.timestampPeriod / 1000000.0);
    }
    if (slot.spin_id >= 0)
    {
      const uint32_t id = static_cast<uint32_t>(slot.spin_id);
      if (m_optional_extensions.calibrated_timestamps && timestamps[1] != 0)
      {
        m_spin_planner.RecordEventTimes(
          id, slot.submit_time,
          PlannerTime(static_cast<double>(timestamps[1]) * m_timestamp_period_ns + m_calibration_offset_ns));
      }
      else if (!m_optional_extensions.calibrated_timestamps && timestamps[0] != 0)
      {
        m_spin_planner.RecordEventTimes(id, PlannerTime(static_cast<double>(timestamps[0]) * m_timestamp_period_ns),
                                        PlannerTime(static_cast<double>(timestamps[1]) * m_timestamp_period_ns));
      }
    }
  }
}

void GSDeviceVK::WaitForDeviceIdle()
{
  vkDeviceWaitIdle(m_device);
}

void GSDeviceVK::DeferCleanup(std::function<void()> cleanup)
{
  m_frame_resources[m_current_frame].cleanup_resources.push_back(std::move(cleanup));
}

void GSDeviceVK::DeferBufferDestruction(VkBuffer buffer, VmaAllocation allocation)
{
  DeferCleanup([allocator = m_allocator, buffer, allocation] { vmaDestroyBuffer(allocator, buffer, allocation); });
}

void GSDeviceVK::DeferFramebufferDestruction(VkFramebuffer framebuffer)
{
  DeferCleanup([device = m_device, framebuffer] { vkDestroyFramebuffer(device, framebuffer, nullptr); });
}

void GSDeviceVK::DeferImageDestruction(VkImage image, VmaAllocation allocation)
{
  DeferCleanup([allocator = m_allocator, image, allocation] { vmaDestroyImage(allocator, image, allocation); });
}

void GSDeviceVK::DeferImageViewDestruction(VkImageView view)
{
  DeferCleanup([device = m_device, view] { vkDestroyImageView(device, view, nullptr); });
}

bool GSDeviceVK::CreateGlobalDescriptorPool()
{
  static constexpr VkDescriptorPoolSize kPoolSizes[] = {
    {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 2},
    {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 3},
  };
  VkDescriptorPoolCreateInfo pool_info = {VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  pool_info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
  pool_info.maxSets = 1024;
  pool_info.poolSizeCount = static_cast<uint32_t>(std::size(kPoolSizes));
  pool_info.pPoolSizes = kPoolSizes;
  VkResult res = vkCreateDescriptorPool(m_device, &pool_info, nullptr, &m_global_descriptor_pool);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("CreateGlobalDescriptorPool", res, "vkCreateDescriptorPool failed: ");
    m_global_descriptor_pool = VK_NULL_HANDLE;
    return false;
  }

  // The readback spin writes its timestamps into the same pool, so the pool also exists when only
  // the spin can use it.
  if (m_gpu_timing_supported || m_spin_supported)
  {
    VkQueryPoolCreateInfo query_info = {VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
    query_info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    query_info.queryCount = kTimestampQueryCount;
    res = vkCreateQueryPool(m_device, &query_info, nullptr, &m_timestamp_query_pool);
    if (res != VK_SUCCESS)
    {
      Vulkan::LogVulkanResult("CreateGlobalDescriptorPool", res, "vkCreateQueryPool failed: ");
      m_timestamp_query_pool = VK_NULL_HANDLE;
      m_gpu_timing_supported = false;
      return false;
    }
  }

  if (m_pipeline_stats_supported)
  {
    VkQueryPoolCreateInfo query_info = {VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
    query_info.queryType = VK_QUERY_TYPE_PIPELINE_STATISTICS;
    query_info.queryCount = kNumCommandBuffers;
    query_info.pipelineStatistics = kShaderInvocationStatistics;
    res = vkCreateQueryPool(m_device, &query_info, nullptr, &m_pipeline_stats_query_pool);
    if (res != VK_SUCCESS)
    {
      Vulkan::LogVulkanResult("CreateGlobalDescriptorPool", res, "vkCreateQueryPool failed: ");
      m_pipeline_stats_query_pool = VK_NULL_HANDLE;
      m_pipeline_stats_supported = false;
      return false;
    }
  }
  return true;
}

bool GSDeviceVK::AllocatePreinitializedGPUBuffer(uint32_t size, VkBuffer* buffer, VmaAllocation* allocation,
                                                 const std::function<void(void*)>& fill)
{
  Vulkan::MappedBuffer staging;
  VkResult res = Vulkan::CreateMappedBuffer(m_allocator, size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                            VMA_MEMORY_USAGE_CPU_ONLY, 0, &staging);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("AllocatePreinitializedGPUBuffer", res,
                            "vmaCreateBuffer() for CPU expand buffer failed: ");
    return false;
  }

  VkBufferCreateInfo gpu_info = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  gpu_info.size = size;
  gpu_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  gpu_info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
  VmaAllocationCreateInfo gpu_alloc = {};
  gpu_alloc.usage = VMA_MEMORY_USAGE_GPU_ONLY;
  gpu_alloc.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  res = vmaCreateBuffer(m_allocator, &gpu_info, &gpu_alloc, buffer, allocation, nullptr);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("AllocatePreinitializedGPUBuffer", res, "vmaCreateBuffer() for expand buffer failed: ");
    vmaDestroyBuffer(m_allocator, staging.buffer, staging.allocation);
    return false;
  }

  fill(staging.mapped);
  vmaFlushAllocation(m_allocator, staging.allocation, 0, size);
  const VkBufferCopy region = {0, 0, size};
  vkCmdCopyBuffer(UploadCommandBuffer(), staging.buffer, *buffer, 1, &region);
  DeferBufferDestruction(staging.buffer, staging.allocation);
  return true;
}

void GSDeviceVK::EndRenderPass()
{
  if (m_current_render_pass == VK_NULL_HANDLE)
    return;
  m_current_render_pass = VK_NULL_HANDLE;
  g_gs_perf_counters.counters[GSPerfCounters::kRenderPasses] += 1;
  vkCmdEndRenderPass(m_current_command_buffer);
}

void GSDeviceVK::ExecuteCommandBuffer(bool wait)
{
  EndRenderPass();
  SubmitAndRestart(!wait ? kNoWait : g_gs_active_options.HWSpinCPUForReadbacks ? kSpinThenWait : kWait);
}

void GSDeviceVK::ExecuteCommandBufferFormatted(bool wait, const char* format, ...)
{
  va_list ap;
  va_start(ap, format);
  const std::string reason = TextUtil::FormatToStringV(format, ap);
  va_end(ap);
  ExecuteCommandBufferWithReason(wait, reason.c_str());
}

