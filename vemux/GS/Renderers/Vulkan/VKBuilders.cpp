#include "vemux/GS/Renderers/Vulkan/VKBuilders.h"

#include "common/PerfTimer.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"
#include "vemux/GS/Renderers/Vulkan/VKShaderCompileActivity.h"

#include <cstring>

void Vulkan::AddPointerToChain(void* base, const void* added)
{
  VkBaseOutStructure* last = static_cast<VkBaseOutStructure*>(base);
  for (;;)
  {
    if (last == added)
      return;
    if (!last->pNext)
      break;
    last = last->pNext;
  }
  last->pNext = static_cast<VkBaseOutStructure*>(const_cast<void*>(added));
}

namespace {

// Times one pipeline creation for the compile activity counters.
template <typename Create>
VkResult TimedPipelineCreation(Create&& create)
{
  const uint64_t start = PerfTimer::ReadTicks();
  const VkResult res = create();
  const double nanoseconds = PerfTimer::TicksToSeconds(PerfTimer::ReadTicks() - start) * 1e9;
  RecordShaderCompileActivity(static_cast<uint64_t>(nanoseconds), start);
  return res;
}

} // namespace

// ---------------------------------------------------------------------------------------------

VKDescriptorSetLayoutBuilder::VKDescriptorSetLayoutBuilder()
{
  Clear();
}

void VKDescriptorSetLayoutBuilder::Clear()
{
  m_ci = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  m_ci.pBindings = m_bindings;
  std::memset(m_bindings, 0, sizeof(m_bindings));
}

void VKDescriptorSetLayoutBuilder::AddBinding(uint32_t binding, VkDescriptorType type, uint32_t count,
                                              VkShaderStageFlags stages)
{
  m_bindings[m_ci.bindingCount++] = {binding, type, count, stages, nullptr};
}

void VKDescriptorSetLayoutBuilder::UsePushDescriptors()
{
  m_ci.flags |= VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
}

VkDescriptorSetLayout VKDescriptorSetLayoutBuilder::Create(VkDevice device)
{
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  const VkResult res = vkCreateDescriptorSetLayout(device, &m_ci, nullptr, &layout);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("Create", res, "vkCreateDescriptorSetLayout() failed: ");
    return VK_NULL_HANDLE;
  }
  Clear();
  return layout;
}

// ---------------------------------------------------------------------------------------------

VKPipelineLayoutBuilder::VKPipelineLayoutBuilder()
{
  Clear();
}

void VKPipelineLayoutBuilder::Clear()
{
  m_ci = {VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  m_ci.pSetLayouts = m_set_layouts;
  m_ci.pPushConstantRanges = &m_push_constants;
  std::memset(m_set_layouts, 0, sizeof(m_set_layouts));
  m_push_constants = {};
}

void VKPipelineLayoutBuilder::AddSetLayout(VkDescriptorSetLayout layout)
{
  m_set_layouts[m_ci.setLayoutCount++] = layout;
}

void VKPipelineLayoutBuilder::AddPushConstantRange(VkShaderStageFlags stages, uint32_t offset, uint32_t size)
{
  m_push_constants = {stages, offset, size};
  m_ci.pushConstantRangeCount = 1;
}

VkPipelineLayout VKPipelineLayoutBuilder::Create(VkDevice device)
{
  VkPipelineLayout layout = VK_NULL_HANDLE;
  const VkResult res = vkCreatePipelineLayout(device, &m_ci, nullptr, &layout);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("Create", res, "vkCreatePipelineLayout() failed: ");
    return VK_NULL_HANDLE;
  }
  Clear();
  return layout;
}

// ---------------------------------------------------------------------------------------------

VKGraphicsPipelineBuilder::VKGraphicsPipelineBuilder()
{
  Clear();
}

void VKGraphicsPipelineBuilder::Clear()
{
  m_ci = {VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
  std::memset(m_shader_stages, 0, sizeof(m_shader_stages));
  m_ci.pStages = m_shader_stages;

  m_vertex_input_state = {VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  std::memset(m_vertex_bindings, 0, sizeof(m_vertex_bindings));
  std::memset(m_vertex_attributes, 0, sizeof(m_vertex_attributes));
  m_ci.pVertexInputState = &m_vertex_input_state;

  m_input_assembly = {VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  m_input_assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  m_ci.pInputAssemblyState = &m_input_assembly;

  m_rasterization_state = {VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  m_rasterization_state.polygonMode = VK_POLYGON_MODE_FILL;
  m_rasterization_state.cullMode = VK_CULL_MODE_NONE;
  m_rasterization_state.frontFace = VK_FRONT_FACE_CLOCKWISE;
  m_rasterization_state.lineWidth = 1.0f;
  m_ci.pRasterizationState = &m_rasterization_state;

  m_depth_state = {VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
  m_depth_state.depthCompareOp = VK_COMPARE_OP_ALWAYS;
  m_ci.pDepthStencilState = &m_depth_state;

  m_blend_state = {VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  m_blend_state.pAttachments = m_blend_attachments;
  m_ci.pColorBlendState = &m_blend_state;
  DisableBlending();

  m_viewport = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
  m_scissor = {{0, 0}, {1, 1}};
  m_viewport_state = {VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  m_viewport_state.viewportCount = 1;
  m_viewport_state.pViewports = &m_viewport;
  m_viewport_state.scissorCount = 1;
  m_viewport_state.pScissors = &m_scissor;
  m_ci.pViewportState = &m_viewport_state;

  m_dynamic_state = {VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  m_dynamic_state.pDynamicStates = m_dynamic_state_values;
  std::memset(m_dynamic_state_values, 0, sizeof(m_dynamic_state_values));

  m_multisample_state = {VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  m_multisample_state.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  m_ci.pMultisampleState = &m_multisample_state;

  m_provoking_vertex = {VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_PROVOKING_VERTEX_STATE_CREATE_INFO_EXT};
  m_line_rasterization_state = {VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_LINE_STATE_CREATE_INFO_EXT};
}

void VKGraphicsPipelineBuilder::SetShaderStage(VkShaderStageFlagBits stage, VkShaderModule module,
                                               const char* entry_point)
{
  uint32_t index = 0;
  while (index < m_ci.stageCount && m_shader_stages[index].stage != stage)
    index++;
  if (index == m_ci.stageCount)
    m_ci.stageCount++;

  VkPipelineShaderStageCreateInfo& s = m_shader_stages[index];
  s = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  s.stage = stage;
  s.module = module;
  s.pName = entry_point;
}

void VKGraphicsPipelineBuilder::AddVertexBinding(uint32_t binding, uint32_t stride, VkVertexInputRate input_rate)
{
  m_vertex_bindings[m_vertex_input_state.vertexBindingDescriptionCount++] = {binding, stride, input_rate};
  m_vertex_input_state.pVertexBindingDescriptions = m_vertex_bindings;
  m_ci.pVertexInputState = &m_vertex_input_state;
}

void VKGraphicsPipelineBuilder::AddVertexAttribute(uint32_t location, uint32_t binding, VkFormat format,
                                                   uint32_t offset)
{
  m_vertex_attributes[m_vertex_input_state.vertexAttributeDescriptionCount++] = {location, binding, format, offset};
  m_vertex_input_state.pVertexAttributeDescriptions = m_vertex_attributes;
  m_ci.pVertexInputState = &m_vertex_input_state;
}

void VKGraphicsPipelineBuilder::SetTopology(VkPrimitiveTopology topology, bool primitive_restart)
{
  m_input_assembly.topology = topology;
  m_input_assembly.primitiveRestartEnable = primitive_restart;
}

void VKGraphicsPipelineBuilder::SetRasterization(VkPolygonMode polygon_mode, VkCullModeFlags cull_mode,
                                                 VkFrontFace front_face)
{
  m_rasterization_state.polygonMode = polygon_mode;
  m_rasterization_state.cullMode = cull_mode;
  m_rasterization_state.frontFace = front_face;
}

void VKGraphicsPipelineBuilder::DisableCulling()
{
  SetRasterization(VK_POLYGON_MODE_FILL, VK_CULL_MODE_NONE, VK_FRONT_FACE_CLOCKWISE);
}

void VKGraphicsPipelineBuilder::SetLineMode(VkLineRasterizationModeEXT mode)
{
  Vulkan::AddPointerToChain(&m_rasterization_state, &m_line_rasterization_state);
  m_line_rasterization_state.lineRasterizationMode = mode;
  m_line_rasterization_state.stippledLineEnable = VK_FALSE;
}

void VKGraphicsPipelineBuilder::SetProvokingVertexMode(VkProvokingVertexModeEXT mode)
{
  Vulkan::AddPointerToChain(&m_rasterization_state, &m_provoking_vertex);
  m_provoking_vertex.provokingVertexMode = mode;
}

void VKGraphicsPipelineBuilder::SetDepth(bool test, bool write, VkCompareOp compare_op)
{
  m_depth_state.depthTestEnable = test;
  m_depth_state.depthWriteEnable = write;
  m_depth_state.depthCompareOp = compare_op;
}

void VKGraphicsPipelineBuilder::DisableDepth()
{
  SetDepth(false, false, VK_COMPARE_OP_ALWAYS);
}

void VKGraphicsPipelineBuilder::SetStencil(bool enable, const VkStencilOpState& front, const VkStencilOpState& back)
{
  m_depth_state.stencilTestEnable = enable;
  m_depth_state.front = front;
  m_depth_state.back = back;
}

void VKGraphicsPipelineBuilder::DisableStencil()
{
  SetStencil(false, {}, {});
}

void VKGraphicsPipelineBuilder::SetBlendAttachment(uint32_t index, bool blend_enable, VkBlendFactor src_factor,
                                                   VkBlendFactor dst_factor, VkBlendOp op,
                                                   VkBlendFactor alpha_src_factor, VkBlendFactor alpha_dst_factor,
                                                   VkBlendOp alpha_op, VkColorComponentFlags write_mask)
{
  m_blend_attachments[index] = {blend_enable, src_factor,       dst_factor, op,
                                alpha_src_factor, alpha_dst_factor, alpha_op,   write_mask};
  if (index >= m_blend_state.attachmentCount)
    m_blend_state.attachmentCount = index + 1;
}

void VKGraphicsPipelineBuilder::SetColorWriteMask(uint32_t index, VkColorComponentFlags write_mask)
{
  m_blend_attachments[index].colorWriteMask = write_mask;
}

void VKGraphicsPipelineBuilder::AddBlendFlags(VkPipelineColorBlendStateCreateFlags flags)
{
  m_blend_state.flags |= flags;
}

void VKGraphicsPipelineBuilder::DisableBlending()
{
  ClearBlendAttachments();
  SetBlendAttachment(0, false, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ONE,
                     VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD,
                     VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                       VK_COLOR_COMPONENT_A_BIT);
}

void VKGraphicsPipelineBuilder::ClearBlendAttachments()
{
  std::memset(m_blend_attachments, 0, sizeof(m_blend_attachments));
  m_blend_state.attachmentCount = 0;
}

void VKGraphicsPipelineBuilder::AddDynamicState(VkDynamicState state)
{
  m_dynamic_state_values[m_dynamic_state.dynamicStateCount++] = state;
  m_ci.pDynamicState = &m_dynamic_state;
}

void VKGraphicsPipelineBuilder::AddViewportScissorDynamicStates()
{
  AddDynamicState(VK_DYNAMIC_STATE_VIEWPORT);
  AddDynamicState(VK_DYNAMIC_STATE_SCISSOR);
}

void VKGraphicsPipelineBuilder::SetLayout(VkPipelineLayout layout)
{
  m_ci.layout = layout;
}

void VKGraphicsPipelineBuilder::SetRenderPass(VkRenderPass render_pass, uint32_t subpass)
{
  m_ci.renderPass = render_pass;
  m_ci.subpass = subpass;
}

VkPipeline VKGraphicsPipelineBuilder::Create(VkDevice device, VkPipelineCache cache, bool clear)
{
  VkPipeline pipeline = VK_NULL_HANDLE;
  const VkResult res =
    TimedPipelineCreation([&] { return vkCreateGraphicsPipelines(device, cache, 1, &m_ci, nullptr, &pipeline); });
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("Create", res, "vkCreateGraphicsPipelines() failed: ");
    return VK_NULL_HANDLE;
  }
  if (clear)
    Clear();
  return pipeline;
}

// ---------------------------------------------------------------------------------------------

VKComputePipelineBuilder::VKComputePipelineBuilder()
{
  Clear();
}

void VKComputePipelineBuilder::Clear()
{
  m_ci = {VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  m_ci.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  m_ci.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  m_specialization_info = {};
  std::memset(m_specialization_map, 0, sizeof(m_specialization_map));
  std::memset(m_specialization_data, 0, sizeof(m_specialization_data));
}

void VKComputePipelineBuilder::SetShader(VkShaderModule module, const char* entry_point)
{
  m_ci.stage.module = module;
  m_ci.stage.pName = entry_point;
}

void VKComputePipelineBuilder::SetLayout(VkPipelineLayout layout)
{
  m_ci.layout = layout;
}

void VKComputePipelineBuilder::SetSpecializationConstant(uint32_t index, uint32_t value)
{
  if (m_specialization_info.mapEntryCount == 0)
  {
    m_specialization_info.pMapEntries = m_specialization_map;
    m_specialization_info.pData = m_specialization_data;
    m_ci.stage.pSpecializationInfo = &m_specialization_info;
  }
  const uint32_t offset = index * static_cast<uint32_t>(sizeof(uint32_t));
  m_specialization_map[m_specialization_info.mapEntryCount++] = {index, offset, sizeof(uint32_t)};
  m_specialization_info.dataSize += sizeof(uint32_t);
  std::memcpy(m_specialization_data + offset, &value, sizeof(value));
}

VkPipeline VKComputePipelineBuilder::Create(VkDevice device, VkPipelineCache cache, bool clear)
{
  VkPipeline pipeline = VK_NULL_HANDLE;
  const VkResult res =
    TimedPipelineCreation([&] { return vkCreateComputePipelines(device, cache, 1, &m_ci, nullptr, &pipeline); });
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("Create", res, "vkCreateComputePipelines() failed: ");
    return VK_NULL_HANDLE;
  }
  if (clear)
    Clear();
  return pipeline;
}

// ---------------------------------------------------------------------------------------------

VKDescriptorSetWriter::VKDescriptorSetWriter()
{
  Clear();
}

void VKDescriptorSetWriter::Clear()
{
  std::memset(m_writes, 0, sizeof(m_writes));
  m_num_writes = 0;
  std::memset(m_buffer_infos, 0, sizeof(m_buffer_infos));
  m_num_buffer_infos = 0;
  std::memset(m_image_infos, 0, sizeof(m_image_infos));
  m_num_image_infos = 0;
  std::memset(m_buffer_views, 0, sizeof(m_buffer_views));
  m_num_buffer_views = 0;
}

VkWriteDescriptorSet& VKDescriptorSetWriter::AppendWrite(VkDescriptorSet set, uint32_t binding, VkDescriptorType type)
{
  VkWriteDescriptorSet& w = m_writes[m_num_writes++];
  w = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  w.dstSet = set;
  w.dstBinding = binding;
  w.dstArrayElement = 0;
  w.descriptorCount = 1;
  w.descriptorType = type;
  return w;
}

VkDescriptorImageInfo* VKDescriptorSetWriter::AppendImageInfo(VkImageView view, VkSampler sampler,
                                                              VkImageLayout layout)
{
  VkDescriptorImageInfo* info = &m_image_infos[m_num_image_infos++];
  *info = {sampler, view, layout};
  return info;
}

void VKDescriptorSetWriter::AddImage(VkDescriptorSet set, uint32_t binding, VkImageView view, VkImageLayout layout,
                                     bool storage)
{
  AppendWrite(set, binding, storage ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE)
    .pImageInfo = AppendImageInfo(view, VK_NULL_HANDLE, layout);
}

void VKDescriptorSetWriter::AddCombinedImageSampler(VkDescriptorSet set, uint32_t binding, VkImageView view,
                                                    VkSampler sampler, VkImageLayout layout)
{
  AppendWrite(set, binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER).pImageInfo =
    AppendImageInfo(view, sampler, layout);
}

void VKDescriptorSetWriter::AddBuffer(VkDescriptorSet set, uint32_t binding, VkDescriptorType type, VkBuffer buffer,
                                      VkDeviceSize offset, VkDeviceSize range)
{
  VkDescriptorBufferInfo* info = &m_buffer_infos[m_num_buffer_infos++];
  *info = {buffer, offset, range};
  AppendWrite(set, binding, type).pBufferInfo = info;
}

void VKDescriptorSetWriter::AddInputAttachment(VkDescriptorSet set, uint32_t binding, VkImageView view,
                                               VkImageLayout layout)
{
  AppendWrite(set, binding, VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT).pImageInfo =
    AppendImageInfo(view, VK_NULL_HANDLE, layout);
}

void VKDescriptorSetWriter::AddStorageImage(VkDescriptorSet set, uint32_t binding, VkImageView view,
                                            VkImageLayout layout)
{
  AddImage(set, binding, view, layout, true);
}

void VKDescriptorSetWriter::Update(VkDevice device, bool clear)
{
  vkUpdateDescriptorSets(device, m_num_writes, m_num_writes ? m_writes : nullptr, 0, nullptr);
  if (clear)
    m_num_writes = 0;
}

void VKDescriptorSetWriter::PushUpdate(VkCommandBuffer command_buffer, VkPipelineBindPoint bind_point,
                                       VkPipelineLayout layout, uint32_t set, bool clear)
{
  vkCmdPushDescriptorSetKHR(command_buffer, bind_point, layout, set, m_num_writes, m_writes);
  if (clear)
    m_num_writes = 0;
}

// ---------------------------------------------------------------------------------------------

VKFramebufferBuilder::VKFramebufferBuilder()
{
  Clear();
}

void VKFramebufferBuilder::Clear()
{
  m_ci = {VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
  m_ci.pAttachments = m_attachments;
  std::memset(m_attachments, 0, sizeof(m_attachments));
}

void VKFramebufferBuilder::AddAttachment(VkImageView view)
{
  m_attachments[m_ci.attachmentCount++] = view;
}

void VKFramebufferBuilder::SetSize(uint32_t width, uint32_t height, uint32_t layers)
{
  m_ci.width = width;
  m_ci.height = height;
  m_ci.layers = layers;
}

void VKFramebufferBuilder::SetRenderPass(VkRenderPass render_pass)
{
  m_ci.renderPass = render_pass;
}

VkFramebuffer VKFramebufferBuilder::Create(VkDevice device, bool clear)
{
  VkFramebuffer framebuffer = VK_NULL_HANDLE;
  const VkResult res = vkCreateFramebuffer(device, &m_ci, nullptr, &framebuffer);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("Create", res, "vkCreateFramebuffer() failed: ");
    return VK_NULL_HANDLE;
  }
  if (clear)
    Clear();
  return framebuffer;
}
