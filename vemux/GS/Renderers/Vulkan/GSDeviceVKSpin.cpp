#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/HostPlatform.h"
#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"
#include "vemux/GS/Renderers/Vulkan/VKShaderCache.h"
#include "vemux/Host/Host.h"

#include <vk_mem_alloc.h>

#include <algorithm>

namespace {

// Keeps the GPU busy for `cycles` dependent reads; the final store keeps the loop from being
// removed. spin[0] is 0, so every read is of element 0.
constexpr const char* kSpinShader = R"(#version 460 core
layout(std430, set = 0, binding = 0) buffer SpinBuffer
{
  uint spin[];
};
layout(push_constant) uniform constants
{
  uint cycles;
};
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;
void main()
{
  uint value = spin[0];
  for (uint i = 0; i < cycles; i++)
    value = spin[value];
  spin[0] = value;
}
)";

// Spins stay active for this many presented frames after a readback.
constexpr uint32_t kSpinFrames = 30;
// Timestamp queries of spin slot j: 6 + 2j (start) and 7 + 2j (end).
constexpr uint32_t kSpinQueryBase = 6;

} // namespace

bool GSDeviceVK::InitSpinResources()
{
  if (!m_spin_supported)
    return true;

  const auto fail = [](VkResult res, const char* message) {
    Vulkan::LogVulkanResult("InitSpinResources", res, "%s", message);
    return false;
  };

  const VkDescriptorSetLayoutBinding binding = {0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT,
                                                nullptr};
  VkDescriptorSetLayoutCreateInfo set_layout_info = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  set_layout_info.bindingCount = 1;
  set_layout_info.pBindings = &binding;
  VkResult res = vkCreateDescriptorSetLayout(m_device, &set_layout_info, nullptr, &m_spin_ds_layout);
  if (res != VK_SUCCESS)
    return fail(res, "vkCreateDescriptorSetLayout failed: ");

  const VkPushConstantRange push_constants = {VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(uint32_t)};
  VkPipelineLayoutCreateInfo layout_info = {VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  layout_info.setLayoutCount = 1;
  layout_info.pSetLayouts = &m_spin_ds_layout;
  layout_info.pushConstantRangeCount = 1;
  layout_info.pPushConstantRanges = &push_constants;
  res = vkCreatePipelineLayout(m_device, &layout_info, nullptr, &m_spin_pipeline_layout);
  if (res != VK_SUCCESS)
    return fail(res, "vkCreatePipelineLayout failed: ");

  const VkShaderModule module = g_vulkan_shader_cache->GetComputeShader(kSpinShader);
  if (module == VK_NULL_HANDLE)
    return false;
  VkComputePipelineCreateInfo pipeline_info = {VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  pipeline_info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  pipeline_info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  pipeline_info.stage.module = module;
  pipeline_info.stage.pName = "main";
  pipeline_info.layout = m_spin_pipeline_layout;
  res = vkCreateComputePipelines(m_device, VK_NULL_HANDLE, 1, &pipeline_info, nullptr, &m_spin_pipeline);
  vkDestroyShaderModule(m_device, module, nullptr);
  if (res != VK_SUCCESS)
  {
    m_spin_pipeline = VK_NULL_HANDLE;
    return fail(res, "vkCreateComputePipelines failed: ");
  }

  VkBufferCreateInfo buffer_info = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  buffer_info.size = sizeof(uint32_t);
  buffer_info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  VmaAllocationCreateInfo allocation_info = {};
  allocation_info.usage = VMA_MEMORY_USAGE_GPU_ONLY;
  res = vmaCreateBuffer(m_allocator, &buffer_info, &allocation_info, &m_spin_buffer, &m_spin_buffer_allocation,
                        nullptr);
  if (res != VK_SUCCESS)
  {
    m_spin_buffer = VK_NULL_HANDLE;
    m_spin_buffer_allocation = nullptr;
    return fail(res, "vmaCreateBuffer failed: ");
  }

  VkDescriptorSetAllocateInfo set_info = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  set_info.descriptorPool = m_global_descriptor_pool;
  set_info.descriptorSetCount = 1;
  set_info.pSetLayouts = &m_spin_ds_layout;
  res = vkAllocateDescriptorSets(m_device, &set_info, &m_spin_descriptor_set);
  if (res != VK_SUCCESS)
  {
    m_spin_descriptor_set = VK_NULL_HANDLE;
    return fail(res, "vkAllocateDescriptorSets failed: ");
  }
  const VkDescriptorBufferInfo buffer_descriptor = {m_spin_buffer, 0, VK_WHOLE_SIZE};
  VkWriteDescriptorSet write = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  write.dstSet = m_spin_descriptor_set;
  write.dstBinding = 0;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  write.pBufferInfo = &buffer_descriptor;
  vkUpdateDescriptorSets(m_device, 1, &write, 0, nullptr);

  for (SpinSlot& slot : m_spin_slots)
  {
    VkCommandPoolCreateInfo pool_info = {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pool_info.queueFamilyIndex = m_spin_queue_family_index;
    res = vkCreateCommandPool(m_device, &pool_info, nullptr, &slot.command_pool);
    if (res != VK_SUCCESS)
    {
      slot.command_pool = VK_NULL_HANDLE;
      return fail(res, "vkCreateCommandPool failed: ");
    }
    VkCommandBufferAllocateInfo buffer_alloc = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    buffer_alloc.commandPool = slot.command_pool;
    buffer_alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    buffer_alloc.commandBufferCount = 1;
    res = vkAllocateCommandBuffers(m_device, &buffer_alloc, &slot.command_buffer);
    if (res != VK_SUCCESS)
    {
      slot.command_buffer = VK_NULL_HANDLE;
      return fail(res, "vkAllocateCommandBuffers failed: ");
    }
    VkFenceCreateInfo fence_info = {VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    fence_info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    res = vkCreateFence(m_device, &fence_info, nullptr, &slot.fence);
    if (res != VK_SUCCESS)
    {
      slot.fence = VK_NULL_HANDLE;
      return fail(res, "vkCreateFence failed: ");
    }
    if (!m_spin_queue_is_graphics_queue)
    {
      VkSemaphoreCreateInfo semaphore_info = {VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
      res = vkCreateSemaphore(m_device, &semaphore_info, nullptr, &slot.semaphore);
      if (res != VK_SUCCESS)
      {
        slot.semaphore = VK_NULL_HANDLE;
        return fail(res, "vkCreateSemaphore failed: ");
      }
    }
  }
  return true;
}

void GSDeviceVK::DestroySpinResources()
{
  if (m_spin_buffer != VK_NULL_HANDLE)
    vmaDestroyBuffer(m_allocator, m_spin_buffer, m_spin_buffer_allocation);
  m_spin_buffer = VK_NULL_HANDLE;
  m_spin_buffer_allocation = nullptr;
  if (m_spin_pipeline != VK_NULL_HANDLE)
    vkDestroyPipeline(m_device, m_spin_pipeline, nullptr);
  m_spin_pipeline = VK_NULL_HANDLE;
  if (m_spin_pipeline_layout != VK_NULL_HANDLE)
    vkDestroyPipelineLayout(m_device, m_spin_pipeline_layout, nullptr);
  m_spin_pipeline_layout = VK_NULL_HANDLE;
  if (m_spin_ds_layout != VK_NULL_HANDLE)
    vkDestroyDescriptorSetLayout(m_device, m_spin_ds_layout, nullptr);
  m_spin_ds_layout = VK_NULL_HANDLE;
  if (m_spin_descriptor_set != VK_NULL_HANDLE)
    vkFreeDescriptorSets(m_device, m_global_descriptor_pool, 1, &m_spin_descriptor_set);
  m_spin_descriptor_set = VK_NULL_HANDLE;
  for (SpinSlot& slot : m_spin_slots)
  {
    if (slot.semaphore != VK_NULL_HANDLE)
      vkDestroySemaphore(m_device, slot.semaphore, nullptr);
    if (slot.fence != VK_NULL_HANDLE)
      vkDestroyFence(m_device, slot.fence, nullptr);
    if (slot.command_buffer != VK_NULL_HANDLE)
      vkFreeCommandBuffers(m_device, slot.command_pool, 1, &slot.command_buffer);
    if (slot.command_pool != VK_NULL_HANDLE)
      vkDestroyCommandPool(m_device, slot.command_pool, nullptr);
    slot = SpinSlot();
  }
}

uint32_t GSDeviceVK::PlanSpinCycles(double rate, uint32_t suggested, bool calibrated_timestamps)
{
  // Spin only when the expected wait exceeds 200 us plus the overhead of submitting a spin
  // (400 us, 200 us with calibrated timestamps), for the wait minus that overhead, at most 16 ms.
  uint32_t overhead = static_cast<uint32_t>(400000.0 * rate);
  if (calibrated_timestamps)
    overhead >>= 1;
  const uint32_t threshold = static_cast<uint32_t>(200000.0 * rate) + overhead;
  const uint32_t maximum = std::max(static_cast<uint32_t>(16000000.0 * rate), 1024u);
  return suggested > threshold ? std::min(maximum, suggested - overhead) : 0;
}

void GSDeviceVK::SubmitSpinCommand(uint32_t index, uint32_t cycles)
{
  SpinSlot& slot = m_spin_slots[index];
  VkResult res = vkResetFences(m_device, 1, &slot.fence);
  if (res != VK_SUCCESS)
    Vulkan::LogVulkanResult("SubmitSpinCommand", res, "vkResetFences failed: ");
  res = vkResetCommandPool(m_device, slot.command_pool, 0);
  if (res != VK_SUCCESS)
    Vulkan::LogVulkanResult("SubmitSpinCommand", res, "vkResetCommandPool failed: ");
  VkCommandBufferBeginInfo begin = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  const VkCommandBuffer cmdbuf = slot.command_buffer;
  res = vkBeginCommandBuffer(cmdbuf, &begin);
  if (res != VK_SUCCESS)
    Vulkan::LogVulkanResult("SubmitSpinCommand", res, "vkBeginCommandBuffer failed: ");

  if (!m_spin_buffer_initialized)
  {
    vkCmdFillBuffer(cmdbuf, m_spin_buffer, 0, VK_WHOLE_SIZE, 0);
    VkBufferMemoryBarrier barrier = {VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    barrier.srcQueueFamilyIndex = m_spin_queue_family_index;
    barrier.dstQueueFamilyIndex = m_spin_queue_family_index;
    barrier.buffer = m_spin_buffer;
    barrier.offset = 0;
    barrier.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(cmdbuf, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr,
                         1, &barrier, 0, nullptr);
    m_spin_buffer_initialized = true;
  }

  // On the graphics queue itself the spin starts once the work submitted before it is done.
  if (m_spin_queue_is_graphics_queue)
  {
    vkCmdPipelineBarrier(cmdbuf, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0,
                         nullptr, 0, nullptr, 0, nullptr);
  }

  const uint32_t query = kSpinQueryBase + 2 * index;
  vkCmdResetQueryPool(cmdbuf, m_timestamp_query_pool, query, 2);
  vkCmdWriteTimestamp(cmdbuf, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, m_timestamp_query_pool, query);
  vkCmdPushConstants(cmdbuf, m_spin_pipeline_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(cycles), &cycles);
  vkCmdBindPipeline(cmdbuf, VK_PIPELINE_BIND_POINT_COMPUTE, m_spin_pipeline);
  vkCmdBindDescriptorSets(cmdbuf, VK_PIPELINE_BIND_POINT_COMPUTE, m_spin_pipeline_layout, 0, 1,
                          &m_spin_descriptor_set, 0, nullptr);
  vkCmdDispatch(cmdbuf, 1, 1, 1);
  vkCmdWriteTimestamp(cmdbuf, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, m_timestamp_query_pool, query + 1);
  res = vkEndCommandBuffer(cmdbuf);
  if (res != VK_SUCCESS)
    Vulkan::LogVulkanResult("SubmitSpinCommand", res, "vkEndCommandBuffer failed: ");

  VkSubmitInfo submit = {VK_STRUCTURE_TYPE_SUBMIT_INFO};
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &cmdbuf;
  const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
  if (!m_spin_queue_is_graphics_queue)
  {
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &slot.semaphore;
    submit.pWaitDstStageMask = &wait_stage;
  }
  vkQueueSubmit(m_spin_queue, 1, &submit, slot.fence);
  slot.pending = true;
  slot.cycles = cycles;
}

void GSDeviceVK::WaitForSpinCompletion(uint32_t index)
{
  SpinSlot& slot = m_spin_slots[index];
  if (!slot.pending)
    return;
  const VkResult res = vkWaitForFences(m_device, 1, &slot.fence, VK_TRUE, UINT64_MAX);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("WaitForSpinCompletion", res, "vkWaitForFences failed: ");
    m_device_is_lost = true;
    return;
  }
  slot.pending = false;
  SpinCommandCompleted(index);
}

void GSDeviceVK::PollSpinCompletion()
{
  for (uint32_t index = 0; index < kNumCommandBuffers; index++)
  {
    SpinSlot& slot = m_spin_slots[index];
    if (slot.pending && vkGetFenceStatus(m_device, slot.fence) == VK_SUCCESS)
    {
      slot.pending = false;
      SpinCommandCompleted(index);
    }
  }
}

void GSDeviceVK::SpinCommandCompleted(uint32_t index)
{
  uint64_t timestamps[2] = {};
  const VkResult res =
    vkGetQueryPoolResults(m_device, m_timestamp_query_pool, kSpinQueryBase + 2 * index, 2, sizeof(timestamps),
                          timestamps, sizeof(uint64_t), VK_QUERY_RESULT_64_BIT);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("SpinCommandCompleted", res, "vkGetQueryPoolResults failed: ");
    return;
  }
  const double offset = m_optional_extensions.calibrated_timestamps ? m_calibration_offset_ns : 0.0;
  const double begin = static_cast<double>(timestamps[0]) * m_timestamp_period_ns + offset;
  const double end = static_cast<double>(timestamps[1]) * m_timestamp_period_ns + offset;
  m_spin_planner.UpdateSpinRate(m_spin_slots[index].cycles, PlannerTime(begin), PlannerTime(end));
}

void GSDeviceVK::CalibrateSpinTimestamp()
{
  if (!m_optional_extensions.calibrated_timestamps)
    return;
  const CalibratedTimestampsFunction get =
    m_get_calibrated_timestamps ? m_get_calibrated_timestamps : vkGetCalibratedTimestampsEXT;
  if (!get)
    return;

  const VkCalibratedTimestampInfoEXT infos[2] = {
    {VK_STRUCTURE_TYPE_CALIBRATED_TIMESTAMP_INFO_EXT, nullptr, VK_TIME_DOMAIN_DEVICE_EXT},
    {VK_STRUCTURE_TYPE_CALIBRATED_TIMESTAMP_INFO_EXT, nullptr, m_calibrated_timestamp_host_domain},
  };
  uint64_t timestamps[2] = {};
  uint64_t deviation = 0;
  for (int attempt = 0; attempt < 4; attempt++)
  {
    const VkResult res = get(m_device, 2, infos, timestamps, &deviation);
    if (res != VK_SUCCESS)
    {
      Vulkan::LogVulkanResult("CalibrateSpinTimestamp", res, "vkGetCalibratedTimestampsEXT failed: ");
      return;
    }
    if (deviation <= 99999)
      break;
  }
  if (deviation > 99999)
  {
    LogWarning("vkGetCalibratedTimestampsEXT returned high max deviation of %lluus",
               static_cast<unsigned long long>(deviation / 1000));
  }
  m_calibration_offset_ns = static_cast<double>(timestamps[1]) * m_host_ns_per_tick -
                            static_cast<double>(timestamps[0]) * m_timestamp_period_ns;
}

void GSDeviceVK::ExecuteCommandBufferForReadback()
{
  EndRenderPass();
  SubmitAndRestart(g_gs_active_options.HWSpinCPUForReadbacks ? kSpinThenWait : kWait);
  if (!m_spin_supported || !g_gs_active_options.HWSpinGPUForReadbacks)
    return;
  m_spin_timer = kSpinFrames;
  m_spin_planner.MarkSync();
  if (!m_optional_extensions.calibrated_timestamps && !m_warned_no_calibrated_timestamps)
  {
    QueueKeyedOSDMessage("GSDeviceVK_NoCalibratedTimestamps",
                         Host::LookupTranslationAsString("GS", "Spin GPU During Readbacks is enabled, but calibrated "
                                                               "timestamps are unavailable.  This might be really "
                                                               "slow."),
                         10.0f);
    m_warned_no_calibrated_timestamps = true;
  }
}

bool GSDeviceVK::EnableGPUTiming(bool enabled)
{
  m_gpu_timing_enabled = enabled && m_gpu_timing_supported;
  return !enabled || m_gpu_timing_supported;
}

float GSDeviceVK::TakeAccumulatedGPUTime()
{
  const float time = m_accumulated_gpu_time;
  m_accumulated_gpu_time = 0.0f;
  return time;
}

bool GSDeviceVK::EnableShaderStats(bool enabled)
{
  m_shader_stats_enabled = enabled && m_pipeline_stats_supported;
  return !enabled || m_pipeline_stats_supported;
}

GSDevice::ShaderStats GSDeviceVK::TakeShaderStats()
{
  const ShaderStats stats = {m_accumulated_shader_stats[0], m_accumulated_shader_stats[1]};
  m_accumulated_shader_stats = {};
  return stats;
}
