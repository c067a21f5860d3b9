#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Logger.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKBuilders.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKShaderCache.h"

#include <fmt/format.h>

#include <cstring>

namespace {

constexpr VkBlendFactor kBlendFactors[16] = {
  VK_BLEND_FACTOR_SRC_COLOR,       VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
  VK_BLEND_FACTOR_DST_COLOR,       VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
  VK_BLEND_FACTOR_SRC1_COLOR,      VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR,
  VK_BLEND_FACTOR_SRC_ALPHA,       VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
  VK_BLEND_FACTOR_DST_ALPHA,       VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
  VK_BLEND_FACTOR_SRC1_ALPHA,      VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA,
  VK_BLEND_FACTOR_CONSTANT_COLOR,  VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
  VK_BLEND_FACTOR_ONE,             VK_BLEND_FACTOR_ZERO,
};

constexpr VkBlendOp kBlendOps[4] = {VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT,
                                    VK_BLEND_OP_MAX};

// The GS depth tests: never, always, greater or equal, greater.
constexpr VkCompareOp kDepthTests[4] = {VK_COMPARE_OP_NEVER, VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_GREATER_OR_EQUAL,
                                        VK_COMPARE_OP_GREATER};

constexpr VkPrimitiveTopology kTopologies[4] = {VK_PRIMITIVE_TOPOLOGY_POINT_LIST, VK_PRIMITIVE_TOPOLOGY_LINE_LIST,
                                                VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
                                                VK_PRIMITIVE_TOPOLOGY_POINT_LIST};

std::string KeyText(const HWPipelineKey& key)
{
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&key);
  return fmt::format("{:08x} {:08x} {:08x} {:08x} {:08x} {:08x} {:08x}", words[0], words[1], words[2], words[3],
                     words[4], words[5], words[6]);
}

} // namespace

bool GSDeviceVK::PixelShaderReadsColor(const GSHWDrawDesc::PixelShaderKey& ps)
{
  const bool blend_reads = ((ps.blend_a | ps.blend_b | ps.blend_d) != 0 &&
                            ((ps.blend_a | ps.blend_b | ps.blend_c | ps.blend_d) & 1) != 0) ||
                           (ps.a_masked && (ps.blend_c & 1) != 0);
  return ps.fbmask || ps.tex_is_fb || blend_reads || ps.date >= 5 || ps.afail == 2 || ps.afail == 3 ||
         ps.afail == 5;
}

bool GSDeviceVK::PixelShaderReadsDepth(const GSHWDrawDesc::PixelShaderKey& ps)
{
  return ps.ztst == 2 || ps.ztst == 3 || (ps.afail & 3) == 1 || ps.aa1 == 3;
}

HWPipelineKey GSDeviceVK::MakeHWPipelineKey(const GSHWDrawDesc& desc, bool texture_barrier)
{
  HWPipelineKey key;
  key.vs = desc.vs;
  key.ps = desc.ps;
  if (desc.ps.rov_depth != 0)
  {
    key.depth = {};
    key.depth.ztst = 1;
  }
  else
  {
    key.depth = desc.depth;
  }
  if (desc.ps.rov_color)
  {
    key.blend = {};
    key.colormask = 0xF;
  }
  else
  {
    key.blend = desc.blend;
    key.blend.constant = 0;
    key.colormask = desc.colormask;
  }

  key.topology = static_cast<uint32_t>(desc.topology);
  key.rt = desc.render_target && !desc.ps.rov_color;
  key.ds = desc.depth_target && desc.ps.rov_depth == 0;
  key.line_expand = desc.line_expand;

  if (texture_barrier && (desc.require_one_barrier || desc.require_full_barrier))
  {
    key.color_feedback =
      PixelShaderReadsColor(desc.ps) || desc.tex_hazard == GSHWDrawDesc::TextureHazard::RT;
    key.depth_feedback =
      PixelShaderReadsDepth(desc.ps) || desc.tex_hazard == GSHWDrawDesc::TextureHazard::DEPTH;
  }
  if (key.ds && !key.depth_feedback)
    key.depth_sampled = desc.source_texture && desc.source_texture == desc.depth_target;

  if (desc.topology == GSHWDrawDesc::Topology::Point)
    key.vs.point_size = 1;
  return key;
}

void GSDeviceVK::BuildHWPipelineKey(const GSHWDrawDesc& desc, HWPipelineKey* key) const
{
  *key = MakeHWPipelineKey(desc, m_features.texture_barrier);
}

VkPipeline GSDeviceVK::CreateTFXPipeline(const HWPipelineKey& key)
{
  // A blend that changes no written channel is the same as no blend.
  GSHWDrawDesc::PixelShaderKey ps = key.ps;
  HWBlendState blend = key.blend;
  if (!HWBlendState::ChangesWrittenChannels(key.blend, key.colormask))
  {
    ps.no_color1 = 1;
    blend = {};
  }

  const VkShaderModule vs = GetTFXVertexShader(key.vs);
  const VkShaderModule fs = GetTFXFragmentShader(ps);
  if (vs == VK_NULL_HANDLE || fs == VK_NULL_HANDLE)
    return VK_NULL_HANDLE;

  VKGraphicsPipelineBuilder gpb;
  gpb.Clear();
  if (m_features.provoking_vertex_last)
    gpb.SetProvokingVertexMode(VK_PROVOKING_VERTEX_MODE_LAST_VERTEX_EXT);
  gpb.SetLayout(m_tfx_pipeline_layout);

  const bool date_setup = key.ps.date == 1 || key.ps.date == 2;
  if (date_setup)
  {
    gpb.SetRenderPass(m_date_image_setup_render_passes[key.ds][0], 0);
  }
  else
  {
    gpb.SetRenderPass(GetTFXRenderPass(key.rt, key.ds, key.ps.colclip_hw, key.depth.date, key.color_feedback,
                                       key.depth_sampled || key.depth_feedback,
                                       key.rt ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                       key.ds ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_DONT_CARE),
                      0);
  }

  gpb.SetTopology(kTopologies[key.topology]);
  gpb.SetRasterization(VK_POLYGON_MODE_FILL, VK_CULL_MODE_NONE, VK_FRONT_FACE_CLOCKWISE);
  if (m_optional_extensions.line_rasterization && key.topology == HWPipelineKey::kLineList)
    gpb.SetLineMode(VK_LINE_RASTERIZATION_MODE_BRESENHAM_EXT);

  gpb.AddViewportScissorDynamicStates();
  gpb.AddDynamicState(VK_DYNAMIC_STATE_BLEND_CONSTANTS);
  gpb.AddDynamicState(VK_DYNAMIC_STATE_LINE_WIDTH);

  gpb.SetShaderStage(VK_SHADER_STAGE_VERTEX_BIT, vs, "main");
  gpb.SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, fs, "main");

  // Expanded primitives pull their vertices from the vertex buffer themselves.
  if (key.vs.expand == 0)
  {
    gpb.AddVertexBinding(0, 32, VK_VERTEX_INPUT_RATE_VERTEX);
    gpb.AddVertexAttribute(0, 0, VK_FORMAT_R32G32_SFLOAT, 0);
    gpb.AddVertexAttribute(1, 0, VK_FORMAT_R8G8B8A8_UINT, 8);
    gpb.AddVertexAttribute(2, 0, VK_FORMAT_R32_SFLOAT, 12);
    gpb.AddVertexAttribute(3, 0, VK_FORMAT_R16G16_UINT, 16);
    gpb.AddVertexAttribute(4, 0, VK_FORMAT_R32_UINT, 20);
    gpb.AddVertexAttribute(5, 0, VK_FORMAT_R16G16_UINT, 24);
    gpb.AddVertexAttribute(6, 0, VK_FORMAT_R8G8B8A8_UNORM, 28);
  }

  const bool depth_test = !(key.depth.ztst == 1 && !key.depth.zwe);
  gpb.SetDepth(depth_test, key.depth.zwe != 0, kDepthTests[key.depth.ztst]);
  if (key.depth.date)
  {
    const VkStencilOpState stencil = {VK_STENCIL_OP_KEEP,
                                      key.depth.date_one ? VK_STENCIL_OP_ZERO : VK_STENCIL_OP_KEEP,
                                      VK_STENCIL_OP_KEEP,
                                      VK_COMPARE_OP_EQUAL,
                                      1,
                                      1,
                                      1};
    gpb.SetStencil(true, stencil, stencil);
  }
  else
  {
    gpb.DisableStencil();
  }

  const VkColorComponentFlags write_mask = key.colormask & 0xF;
  if (date_setup)
  {
    // The primitive-number image keeps the smallest number that writes each pixel.
    gpb.SetBlendAttachment(0, true, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_MIN, VK_BLEND_FACTOR_ONE,
                           VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, VK_COLOR_COMPONENT_R_BIT);
  }
  else if (blend.enable)
  {
    gpb.SetBlendAttachment(0, true, kBlendFactors[blend.src_factor], kBlendFactors[blend.dst_factor],
                           kBlendOps[blend.op & 3], kBlendFactors[blend.src_factor_alpha],
                           kBlendFactors[blend.dst_factor_alpha], VK_BLEND_OP_ADD, write_mask);
  }
  else
  {
    gpb.SetBlendAttachment(0, false, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ONE,
                           VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, write_mask);
  }
  if (m_features.framebuffer_fetch && key.color_feedback)
    gpb.AddBlendFlags(VK_PIPELINE_COLOR_BLEND_STATE_CREATE_RASTERIZATION_ORDER_ATTACHMENT_ACCESS_BIT_EXT);

  return gpb.Create(m_device, g_vulkan_shader_cache->GetPipelineCache(true), true);
}

bool GSDeviceVK::BindTFXPipeline(const HWPipelineKey& key)
{
  const uint64_t hash = HWPipelineKeyHash(key);
  PipelineLookaside& entry = m_tfx_lookaside[hash & (kPipelineLookasideSize - 1)];
  VkPipeline pipeline = VK_NULL_HANDLE;
  if (entry.pipeline != VK_NULL_HANDLE && entry.key == key)
  {
    pipeline = entry.pipeline;
  }
  else
  {
    auto it = m_tfx_pipelines.find(key);
    if (it == m_tfx_pipelines.end())
    {
      const VkPipeline created = CreateTFXPipeline(key);
      // A failed key stays failed: the log says so once, the skipped draws are counted.
      if (created == VK_NULL_HANDLE)
        LogError("VK: Failed to create hardware-draw pipeline %s; its draws are skipped", KeyText(key).c_str());
      it = m_tfx_pipelines.emplace(key, created).first;
    }
    pipeline = it->second;
    if (pipeline == VK_NULL_HANDLE)
    {
      m_skipped_tfx_draws++;
      return false;
    }
    entry.key = key;
    entry.pipeline = pipeline;
  }

  SetPipeline(pipeline);
  return ApplyTFXBindings(false);
}

bool GSDeviceVK::ApplyTFXBindings(bool already_submitted)
{
  if (m_dirty_flags == 0 && m_current_pipeline_layout == PipelineLayoutKind::TFX)
    return true;

  uint32_t flags = m_dirty_flags;
  m_dirty_flags &= DIRTY_FLAG_UTILITY_TEXTURE;

  const uint32_t alignment = static_cast<uint32_t>(m_device_properties.limits.minUniformBufferOffsetAlignment);
  struct UniformBlock
  {
    uint32_t flag;
    VKStreamBuffer* buffer;
    const void* data;
    uint32_t size;
    const char* reason;
    const char* failure;
  };
  const UniformBlock blocks[2] = {
    {DIRTY_FLAG_VS_CONSTANT_BUFFER, &m_vertex_uniform_stream_buffer, &m_vs_cb, kVSConstantBufferSize,
     "Ran out of vertex uniform space", "VK: Failed to reserve vertex uniform space"},
    {DIRTY_FLAG_PS_CONSTANT_BUFFER, &m_fragment_uniform_stream_buffer, &m_ps_cb, kPSConstantBufferSize,
     "Ran out of pixel uniform space", "VK: Failed to reserve pixel uniform space"},
  };
  for (uint32_t i = 0; i < 2; i++)
  {
    const UniformBlock& block = blocks[i];
    if (!(flags & block.flag))
      continue;
    if (!block.buffer->ReserveMemory(block.size, alignment))
    {
      if (already_submitted)
      {
        LogError("%s", block.failure);
        return false;
      }
      // Everything is bound again in the next command buffer, the draw's textures included.
      const TFXDrawState state = SaveTFXDrawState();
      ExecuteCommandBufferWithReason(false, block.reason);
      RestoreTFXDrawState(state);
      return ApplyTFXBindings(true);
    }
    std::memcpy(block.buffer->GetCurrentHostPointer(), block.data, block.size);
    m_tfx_dynamic_offsets[i] = block.buffer->GetCurrentOffset();
    block.buffer->CommitMemory(block.size);
    flags |= DIRTY_FLAG_TFX_UBO;
  }

  const VkCommandBuffer cmdbuf = m_current_command_buffer;
  if (m_current_pipeline_layout != PipelineLayoutKind::TFX)
  {
    m_current_pipeline_layout = PipelineLayoutKind::TFX;
    for (const uint32_t slot : {2u, 4u})
    {
      const GSTextureVK::Layout layout = m_tfx_textures[slot]->GetLayout();
      if (layout != GSTextureVK::Layout::ShaderReadOnly && layout != GSTextureVK::Layout::FeedbackLoop)
        m_tfx_textures[slot] = m_null_texture.get();
    }
    flags |= DIRTY_FLAG_TFX_TEXTURES | DIRTY_FLAG_TFX_UBO | DIRTY_FLAG_PUSH_CONSTANTS;
  }

  if (flags & DIRTY_FLAG_TFX_UBO)
  {
    vkCmdBindDescriptorSets(cmdbuf, VK_PIPELINE_BIND_POINT_GRAPHICS, m_tfx_pipeline_layout, 0, 1,
                            &m_tfx_ubo_descriptor_set, 2, m_tfx_dynamic_offsets.data());
  }

  if ((flags & DIRTY_FLAG_PUSH_CONSTANTS) && m_features.vs_expand)
  {
    m_last_vs_push_constants[2] = 0;
    m_last_vs_push_constants[3] = 0;
    vkCmdPushConstants(cmdbuf, m_tfx_pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT, 0,
                       sizeof(m_last_vs_push_constants), m_last_vs_push_constants.data());
  }

  if (flags & DIRTY_FLAG_TFX_TEXTURES)
  {
    // Feedback reads are input attachments unless the feedback-loop layout lets the shader sample
    // the attachment, or there are no barriers and the shader samples a copy.
    const bool feedback_as_input = m_features.texture_barrier && !UseFeedbackLoopLayout();
    VKDescriptorSetWriter dsw;
    for (uint32_t slot = 0; slot < kNumTFXTextures; slot++)
    {
      if (!(flags & (1u << slot)))
        continue;
      const GSTextureVK* texture = m_tfx_textures[slot];
      switch (slot)
      {
        case 0:
          dsw.AddCombinedImageSampler(VK_NULL_HANDLE, 0, texture->GetView(), m_tfx_sampler, texture->GetVkLayout());
          break;
        case 2:
        case 4:
          if (feedback_as_input)
            dsw.AddInputAttachment(VK_NULL_HANDLE, slot, texture->GetView(), VK_IMAGE_LAYOUT_GENERAL);
          else
            dsw.AddImage(VK_NULL_HANDLE, slot, texture->GetView(), texture->GetVkLayout());
          break;
        case 5:
        case 6:
          dsw.AddStorageImage(VK_NULL_HANDLE, slot, texture->GetView(), VK_IMAGE_LAYOUT_GENERAL);
          break;
        default:
          dsw.AddImage(VK_NULL_HANDLE, slot, texture->GetView(), texture->GetVkLayout());
          break;
      }
    }
    dsw.PushUpdate(cmdbuf, VK_PIPELINE_BIND_POINT_GRAPHICS, m_tfx_pipeline_layout, 1);
  }

  ApplyDynamicState(flags);
  return true;
}

void GSDeviceVK::DestroyTFXObjects()
{
  for (const auto& [key, pipeline] : m_tfx_pipelines)
  {
    if (pipeline != VK_NULL_HANDLE)
      vkDestroyPipeline(m_device, pipeline, nullptr);
  }
  m_tfx_pipelines.clear();
  m_tfx_lookaside = {};
  for (const auto& [key, module] : m_tfx_vertex_shaders)
  {
    if (module != VK_NULL_HANDLE)
      vkDestroyShaderModule(m_device, module, nullptr);
  }
  m_tfx_vertex_shaders.clear();
  for (const auto& [key, module] : m_tfx_fragment_shaders)
  {
    if (module != VK_NULL_HANDLE)
      vkDestroyShaderModule(m_device, module, nullptr);
  }
  m_tfx_fragment_shaders.clear();
}
