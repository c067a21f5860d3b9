#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKBuilders.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/Host/HostServices.h"

#include <cstring>

bool GSDeviceVK::UsesAA1Expansion() const
{
  return m_features.vs_expand && m_features.texture_barrier && g_gs_active_options.HWAA1;
}

VkFormat GSDeviceVK::DepthFormat() const
{
  return m_features.stencil_buffer ? VK_FORMAT_D32_SFLOAT_S8_UINT : VK_FORMAT_D32_SFLOAT;
}

bool GSDeviceVK::CreateDummyTexture()
{
  // The command buffer being recorded may still refer to the old placeholder.
  if (m_null_texture)
  {
    m_null_texture->Destroy(true);
    m_null_texture.reset();
  }

  m_null_texture = GSTextureVK::Create(GSTextureUsage::RenderTarget | GSTextureUsage::Feedback |
                                         GSTextureUsage::Storage,
                                       GSTextureFormat::Color, 1, 1, 1);
  if (!m_null_texture)
    return false;

  const VkCommandBuffer cmdbuf = CurrentCommandBuffer();
  m_null_texture->TransitionToLayout(cmdbuf, GSTextureVK::Layout::ClearDst);
  const VkClearColorValue transparent_black = {};
  const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdClearColorImage(cmdbuf, m_null_texture->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &transparent_black,
                       1, &range);
  m_null_texture->TransitionToLayout(cmdbuf, GSTextureVK::Layout::General);
  return true;
}

bool GSDeviceVK::CreatePipelineLayouts()
{
  VKDescriptorSetLayoutBuilder dslb;
  VKPipelineLayoutBuilder plb;

  dslb.UsePushDescriptors();
  dslb.AddBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT);
  if ((m_utility_ds_layout = dslb.Create(m_device)) == VK_NULL_HANDLE)
    return false;

  plb.AddPushConstantRange(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, kUtilityPushConstantSize);
  plb.AddSetLayout(m_utility_ds_layout);
  if ((m_utility_pipeline_layout = plb.Create(m_device)) == VK_NULL_HANDLE)
    return false;

  dslb.AddBinding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1,
                  VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_GEOMETRY_BIT);
  dslb.AddBinding(1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, VK_SHADER_STAGE_FRAGMENT_BIT);
  if (m_features.vs_expand)
  {
    dslb.AddBinding(2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT);
    plb.AddPushConstantRange(VK_SHADER_STAGE_VERTEX_BIT, 0, 16);
  }
  if (UsesAA1Expansion())
    dslb.AddBinding(3, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT);
  if ((m_tfx_ubo_ds_layout = dslb.Create(m_device)) == VK_NULL_HANDLE)
    return false;

  // Feedback reads go through input attachments unless the feedback-loop layout lets the shader
  // sample the attachment itself.
  const VkDescriptorType feedback_type = (m_features.texture_barrier && !UseFeedbackLoopLayout())
                                           ? VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT
                                           : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  dslb.UsePushDescriptors();
  dslb.AddBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT);
  dslb.AddBinding(1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT);
  dslb.AddBinding(2, feedback_type, 1, VK_SHADER_STAGE_FRAGMENT_BIT);
  dslb.AddBinding(3, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT);
  dslb.AddBinding(4, feedback_type, 1, VK_SHADER_STAGE_FRAGMENT_BIT);
  dslb.AddBinding(5, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT);
  dslb.AddBinding(6, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT);
  if ((m_tfx_texture_ds_layout = dslb.Create(m_device)) == VK_NULL_HANDLE)
    return false;

  plb.AddSetLayout(m_tfx_ubo_ds_layout);
  plb.AddSetLayout(m_tfx_texture_ds_layout);
  m_tfx_pipeline_layout = plb.Create(m_device);
  return m_tfx_pipeline_layout != VK_NULL_HANDLE;
}

bool GSDeviceVK::CreateRenderPasses()
{
  const VkFormat depth_format = DepthFormat();
  constexpr VkAttachmentLoadOp kDontCare = VK_ATTACHMENT_LOAD_OP_DONT_CARE;

  for (uint32_t rt = 0; rt < 2; rt++)
    for (uint32_t ds = 0; ds < 2; ds++)
      for (uint32_t wide = 0; wide < 2; wide++)
        for (uint32_t stencil = 0; stencil < 2; stencil++)
          for (uint32_t fbl = 0; fbl < 2; fbl++)
            for (uint32_t dsp = 0; dsp < 2; dsp++)
              for (uint32_t opa = 0; opa < 3; opa++)
                for (uint32_t opb = 0; opb < 3; opb++)
                {
                  const VkFormat color = !rt ? VK_FORMAT_UNDEFINED
                                         : wide ? VK_FORMAT_R16G16B16A16_UNORM
                                                : VK_FORMAT_R8G8B8A8_UNORM;
                  const VkAttachmentLoadOp stencil_op =
                    (ds && stencil && m_features.stencil_buffer) ? VK_ATTACHMENT_LOAD_OP_LOAD : kDontCare;
                  VkRenderPass& rp = m_tfx_render_pass[rt][ds][wide][stencil][fbl][dsp][opa][opb];
                  rp = GetRenderPass(
                    color, ds ? depth_format : VK_FORMAT_UNDEFINED,
                    rt ? static_cast<VkAttachmentLoadOp>(opa) : kDontCare,
                    rt ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE,
                    ds ? static_cast<VkAttachmentLoadOp>(opb) : kDontCare,
                    ds ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE, stencil_op,
                    VK_ATTACHMENT_STORE_OP_DONT_CARE, fbl != 0, dsp != 0);
                  if (rp == VK_NULL_HANDLE)
                    return false;
                }

  // The utility passes keep the other attachment's operations at don't care, with the keys every
  // other user of these passes builds.
  const uint32_t depth_bits = static_cast<uint32_t>(depth_format) << 8;
  for (uint32_t op = 0; op < 3; op++)
  {
    m_utility_color_render_pass[op] = GetRenderPassForKey(0x1B00000u | op << 16 | VK_FORMAT_R8G8B8A8_UNORM);
    if (m_utility_color_render_pass[op] == VK_NULL_HANDLE)
      return false;
  }
  for (uint32_t op = 0; op < 3; op++)
  {
    m_utility_depth_render_pass[op] = GetRenderPassForKey(0x1860000u | op << 19 | depth_bits);
    if (m_utility_depth_render_pass[op] == VK_NULL_HANDLE)
      return false;
  }

  // The destination-alpha set-up writes stencil only: it starts cleared and is kept.
  m_date_setup_render_pass =
    GetRenderPassForKey(depth_bits | (m_features.stencil_buffer ? 0x400000u : 0x1800000u));
  return m_date_setup_render_pass != VK_NULL_HANDLE;
}

bool GSDeviceVK::CreateStreamBuffers()
{
  struct StreamBufferSpec
  {
    VKStreamBuffer* buffer;
    VkBufferUsageFlags usage;
    uint32_t size;
    const char* failure;
  };
  const StreamBufferSpec specs[] = {
    {&m_vertex_stream_buffer,
     VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | (m_features.vs_expand ? static_cast<VkBufferUsageFlags>(VK_BUFFER_USAGE_STORAGE_BUFFER_BIT) : 0u),
     kVertexBufferSize, "Failed to allocate vertex buffer"},
    {&m_index_stream_buffer, VK_BUFFER_USAGE_INDEX_BUFFER_BIT, kIndexBufferSize, "Failed to allocate index buffer"},
    {&m_expand_index_stream_buffer, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
     UsesAA1Expansion() ? kExpandIndexBufferSize : 4u, "Failed to allocate expansion index buffer (VS resource)"},
    {&m_vertex_uniform_stream_buffer, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kVertexUniformBufferSize,
     "Failed to allocate vertex uniform buffer"},
    {&m_fragment_uniform_stream_buffer, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kFragmentUniformBufferSize,
     "Failed to allocate fragment uniform buffer"},
    {&m_texture_stream_buffer, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kTextureUploadBufferSize,
     "Failed to allocate texture upload buffer"},
  };
  for (const StreamBufferSpec& spec : specs)
  {
    if (!spec.buffer->Create(spec.usage, spec.size))
    {
      Host::ReportErrorAsync("GS", spec.failure);
      return false;
    }
  }

  static_assert(kSpriteExpandIndexBufferSize == GSDevice::kSpriteExpandIndexCount * sizeof(uint16_t));
  if (!AllocatePreinitializedGPUBuffer(kSpriteExpandIndexBufferSize, &m_sprite_expand_index_buffer,
                                       &m_sprite_expand_index_allocation,
                                       [](void* data) { FillSpriteExpandIndices(static_cast<uint16_t*>(data)); }))
  {
    Host::ReportErrorAsync("GS", "Failed to allocate expansion index buffer");
    return false;
  }

  if (m_index_buffer != m_index_stream_buffer.GetBuffer())
  {
    m_index_buffer = m_index_stream_buffer.GetBuffer();
    m_dirty_flags |= DIRTY_FLAG_INDEX_BUFFER;
  }
  return true;
}

bool GSDeviceVK::CreatePersistentDescriptorSets()
{
  VkDescriptorSetAllocateInfo info = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  info.descriptorPool = m_global_descriptor_pool;
  info.descriptorSetCount = 1;
  info.pSetLayouts = &m_tfx_ubo_ds_layout;
  if (vkAllocateDescriptorSets(m_device, &info, &m_tfx_ubo_descriptor_set) != VK_SUCCESS)
  {
    m_tfx_ubo_descriptor_set = VK_NULL_HANDLE;
    return false;
  }

  VKDescriptorSetWriter dsw;
  dsw.AddBuffer(m_tfx_ubo_descriptor_set, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
                m_vertex_uniform_stream_buffer.GetBuffer(), 0, kVSConstantBufferSize);
  dsw.AddBuffer(m_tfx_ubo_descriptor_set, 1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
                m_fragment_uniform_stream_buffer.GetBuffer(), 0, kPSConstantBufferSize);
  if (m_features.vs_expand)
    dsw.AddBuffer(m_tfx_ubo_descriptor_set, 2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, m_vertex_stream_buffer.GetBuffer(),
                  0, kVertexBufferSize);
  if (UsesAA1Expansion())
    dsw.AddBuffer(m_tfx_ubo_descriptor_set, 3, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                  m_expand_index_stream_buffer.GetBuffer(), 0, kExpandIndexBufferSize);
  dsw.Update(m_device);
  return true;
}

void GSDeviceVK::ResetBindingState()
{
  m_point_sampler = GetSampler(0);
  m_linear_sampler = GetSampler(4);
  m_tfx_sampler = m_point_sampler;
  m_tfx_sampler_sel = 0;
  m_utility_sampler = m_point_sampler;
  InvalidateCachedState();
}

void GSDeviceVK::InvalidateCachedState()
{
  m_current_framebuffer = VK_NULL_HANDLE;
  m_current_render_pass = VK_NULL_HANDLE;

  GSTextureVK* const dummy = m_null_texture.get();
  m_tfx_textures.fill(dummy);
  m_utility_texture = dummy;

  m_dirty_flags = DIRTY_FLAG_ALL_AFTER_RESET;
  m_current_pipeline = VK_NULL_HANDLE;
  m_current_pipeline_layout = PipelineLayoutKind::Undefined;
  m_current_render_target = nullptr;
  m_current_depth_target = nullptr;
  m_current_framebuffer_feedback_loop = 0;
  m_current_render_pass_area = {};
  m_viewport = {};
  m_scissor = {};
  m_blend_constant_color = 0;
  m_current_line_width = 0.0f;
  m_last_vs_push_constants = {};

  if (m_vertex_stream_buffer.IsValid())
  {
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(m_current_command_buffer, 0, 1, m_vertex_stream_buffer.GetBufferPtr(), &offset);
  }
}
