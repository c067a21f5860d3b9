#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"

#include <vk_mem_alloc.h>

namespace {

template <typename Handle, typename Destroy>
void DestroyHandle(VkDevice device, Handle& handle, Destroy destroy)
{
  if (handle != VK_NULL_HANDLE)
    destroy(device, handle, nullptr);
  handle = VK_NULL_HANDLE;
}

void DestroyPipeline(VkDevice device, VkPipeline& pipeline)
{
  DestroyHandle(device, pipeline, vkDestroyPipeline);
}

} // namespace

void GSDeviceVK::ReleaseDeviceObjects()
{
  if (m_tfx_ubo_descriptor_set != VK_NULL_HANDLE)
  {
    vkFreeDescriptorSets(m_device, m_global_descriptor_pool, 1, &m_tfx_ubo_descriptor_set);
    m_tfx_ubo_descriptor_set = VK_NULL_HANDLE;
  }

  DestroyTFXObjects();
  for (VkPipeline& pipeline : m_interlace)
    DestroyPipeline(m_device, pipeline);
  for (VkPipeline& pipeline : m_merge)
    DestroyPipeline(m_device, pipeline);
  for (VkPipeline& pipeline : m_present)
    DestroyPipeline(m_device, pipeline);
  for (VkPipeline& pipeline : m_convert)
    DestroyPipeline(m_device, pipeline);
  for (auto& by_depth : m_colclip_setup_pipelines)
    for (VkPipeline& pipeline : by_depth)
      DestroyPipeline(m_device, pipeline);
  for (auto& by_depth : m_colclip_finish_pipelines)
    for (VkPipeline& pipeline : by_depth)
      DestroyPipeline(m_device, pipeline);
  for (auto& by_depth : m_date_image_setup_pipelines)
    for (VkPipeline& pipeline : by_depth)
      DestroyPipeline(m_device, pipeline);
  DestroyPipeline(m_device, m_fxaa_pipeline);
  DestroyPipeline(m_device, m_shadeboost_pipeline);
  for (VkPipeline& pipeline : m_cas_pipelines)
    DestroyPipeline(m_device, pipeline);
  DestroyHandle(m_device, m_cas_pipeline_layout, vkDestroyPipelineLayout);
  DestroyHandle(m_device, m_cas_ds_layout, vkDestroyDescriptorSetLayout);
  DestroyPipeline(m_device, m_imgui_pipeline);

  DestroySamplers();

  m_texture_stream_buffer.Destroy(false);
  m_fragment_uniform_stream_buffer.Destroy(false);
  m_vertex_uniform_stream_buffer.Destroy(false);
  m_index_stream_buffer.Destroy(false);
  m_vertex_stream_buffer.Destroy(false);
  m_expand_index_stream_buffer.Destroy(false);
  if (m_sprite_expand_index_buffer != VK_NULL_HANDLE)
    vmaDestroyBuffer(m_allocator, m_sprite_expand_index_buffer, m_sprite_expand_index_allocation);
  m_sprite_expand_index_buffer = VK_NULL_HANDLE;
  m_sprite_expand_index_allocation = nullptr;

  DestroyHandle(m_device, m_tfx_pipeline_layout, vkDestroyPipelineLayout);
  DestroyHandle(m_device, m_tfx_texture_ds_layout, vkDestroyDescriptorSetLayout);
  DestroyHandle(m_device, m_tfx_ubo_ds_layout, vkDestroyDescriptorSetLayout);
  DestroyHandle(m_device, m_utility_pipeline_layout, vkDestroyPipelineLayout);
  DestroyHandle(m_device, m_utility_ds_layout, vkDestroyDescriptorSetLayout);

  DestroyHandle(m_device, m_null_framebuffer, vkDestroyFramebuffer);
  if (m_null_texture)
  {
    m_null_texture->Destroy(false);
    m_null_texture.reset();
  }

  DestroyCommandBuffers();
  DestroyHandle(m_device, m_timestamp_query_pool, vkDestroyQueryPool);
  DestroyHandle(m_device, m_pipeline_stats_query_pool, vkDestroyQueryPool);
  DestroyHandle(m_device, m_global_descriptor_pool, vkDestroyDescriptorPool);

  for (const auto& [key, render_pass] : m_render_pass_cache)
    vkDestroyRenderPass(m_device, render_pass, nullptr);
  m_render_pass_cache.clear();

  if (m_allocator)
  {
    vmaDestroyAllocator(m_allocator);
    m_allocator = nullptr;
  }
}
