#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>

// Builders of the Vulkan objects with long create-info records. Each holds the create info first
// and the storage its pointers refer to after it, so a builder must not be copied once a setter
// ran. The capacities are limits the callers respect; nothing checks them. A create operation
// returns the new handle, or a null handle after logging the failure, in which case the builder
// stays as it was.

namespace Vulkan {

// Links `added` behind the last structure of `base`'s pNext chain unless it is in the chain
// already. Both start with sType and pNext; the added structure keeps its own pNext.
void AddPointerToChain(void* base, const void* added);

} // namespace Vulkan

class VKDescriptorSetLayoutBuilder
{
public:
  static constexpr uint32_t kMaxBindings = 16;

  VKDescriptorSetLayoutBuilder();

  void Clear();
  void AddBinding(uint32_t binding, VkDescriptorType type, uint32_t count, VkShaderStageFlags stages);
  void UsePushDescriptors();
  // Empties the builder on success.
  VkDescriptorSetLayout Create(VkDevice device);

  const VkDescriptorSetLayoutCreateInfo& Info() const { return m_ci; }

private:
  VkDescriptorSetLayoutCreateInfo m_ci;
  VkDescriptorSetLayoutBinding m_bindings[kMaxBindings];
};

class VKPipelineLayoutBuilder
{
public:
  static constexpr uint32_t kMaxSetLayouts = 8;

  VKPipelineLayoutBuilder();

  void Clear();
  void AddSetLayout(VkDescriptorSetLayout layout);
  void AddPushConstantRange(VkShaderStageFlags stages, uint32_t offset, uint32_t size);
  // Empties the builder on success.
  VkPipelineLayout Create(VkDevice device);

  const VkPipelineLayoutCreateInfo& Info() const { return m_ci; }

private:
  VkPipelineLayoutCreateInfo m_ci;
  VkDescriptorSetLayout m_set_layouts[kMaxSetLayouts];
  VkPushConstantRange m_push_constants;
};

class VKGraphicsPipelineBuilder
{
public:
  static constexpr uint32_t kMaxShaderStages = 3;
  static constexpr uint32_t kMaxVertexBindings = 8;
  static constexpr uint32_t kMaxVertexAttributes = 16;
  static constexpr uint32_t kMaxAttachments = 2;
  static constexpr uint32_t kMaxDynamicStates = 8;

  VKGraphicsPipelineBuilder();

  // Triangle lists, no culling, no depth, stencil or blending, one colour attachment written
  // whole, a 1 x 1 viewport and scissor (pipelines set both dynamically), one sample.
  void Clear();

  // A stage with the same flag is replaced in place; otherwise the stage is appended.
  void SetShaderStage(VkShaderStageFlagBits stage, VkShaderModule module, const char* entry_point);
  void AddVertexBinding(uint32_t binding, uint32_t stride, VkVertexInputRate input_rate);
  void AddVertexAttribute(uint32_t location, uint32_t binding, VkFormat format, uint32_t offset);

  void SetTopology(VkPrimitiveTopology topology, bool primitive_restart = false);
  void SetRasterization(VkPolygonMode polygon_mode, VkCullModeFlags cull_mode, VkFrontFace front_face);
  void DisableCulling();
  // Each links its structure behind the rasterization state once.
  void SetLineMode(VkLineRasterizationModeEXT mode);
  void SetProvokingVertexMode(VkProvokingVertexModeEXT mode);

  void SetDepth(bool test, bool write, VkCompareOp compare_op);
  void DisableDepth();
  void SetStencil(bool enable, const VkStencilOpState& front, const VkStencilOpState& back);
  void DisableStencil();

  // The attachment count grows to index + 1 when needed, never shrinks.
  void SetBlendAttachment(uint32_t index, bool blend_enable, VkBlendFactor src_factor, VkBlendFactor dst_factor,
                          VkBlendOp op, VkBlendFactor alpha_src_factor, VkBlendFactor alpha_dst_factor,
                          VkBlendOp alpha_op, VkColorComponentFlags write_mask);
  void SetColorWriteMask(uint32_t index, VkColorComponentFlags write_mask);
  void AddBlendFlags(VkPipelineColorBlendStateCreateFlags flags);
  // One attachment written whole without blending.
  void DisableBlending();
  void ClearBlendAttachments();

  void AddDynamicState(VkDynamicState state);
  void AddViewportScissorDynamicStates();

  void SetLayout(VkPipelineLayout layout);
  void SetRenderPass(VkRenderPass render_pass, uint32_t subpass);

  // With `clear`, a successful creation returns the builder to its defaults.
  VkPipeline Create(VkDevice device, VkPipelineCache cache, bool clear = true);

  const VkGraphicsPipelineCreateInfo& Info() const { return m_ci; }

private:
  VkGraphicsPipelineCreateInfo m_ci;
  VkPipelineShaderStageCreateInfo m_shader_stages[kMaxShaderStages];

  VkPipelineVertexInputStateCreateInfo m_vertex_input_state;
  VkVertexInputBindingDescription m_vertex_bindings[kMaxVertexBindings];
  VkVertexInputAttributeDescription m_vertex_attributes[kMaxVertexAttributes];

  VkPipelineInputAssemblyStateCreateInfo m_input_assembly;
  VkPipelineRasterizationStateCreateInfo m_rasterization_state;
  VkPipelineDepthStencilStateCreateInfo m_depth_state;

  VkPipelineColorBlendStateCreateInfo m_blend_state;
  VkPipelineColorBlendAttachmentState m_blend_attachments[kMaxAttachments];

  VkPipelineViewportStateCreateInfo m_viewport_state;
  VkViewport m_viewport;
  VkRect2D m_scissor;

  VkPipelineDynamicStateCreateInfo m_dynamic_state;
  VkDynamicState m_dynamic_state_values[kMaxDynamicStates];

  VkPipelineMultisampleStateCreateInfo m_multisample_state;

  VkPipelineRasterizationProvokingVertexStateCreateInfoEXT m_provoking_vertex;
  VkPipelineRasterizationLineStateCreateInfoEXT m_line_rasterization_state;
};

class VKComputePipelineBuilder
{
public:
  static constexpr uint32_t kMaxSpecializationConstants = 4;

  VKComputePipelineBuilder();

  void Clear();
  void SetShader(VkShaderModule module, const char* entry_point);
  void SetLayout(VkPipelineLayout layout);
  // Constants are set in index order from 0; each is 32 bits at byte offset 4 x index.
  void SetSpecializationConstant(uint32_t index, uint32_t value);

  VkPipeline Create(VkDevice device, VkPipelineCache cache, bool clear = true);

  const VkComputePipelineCreateInfo& Info() const { return m_ci; }

private:
  VkComputePipelineCreateInfo m_ci;
  VkSpecializationInfo m_specialization_info;
  VkSpecializationMapEntry m_specialization_map[kMaxSpecializationConstants];
  uint8_t m_specialization_data[kMaxSpecializationConstants * sizeof(uint32_t)];
};

class VKDescriptorSetWriter
{
public:
  static constexpr uint32_t kMaxWrites = 16;
  static constexpr uint32_t kMaxBufferInfos = 4;
  static constexpr uint32_t kMaxImageInfos = 8;
  static constexpr uint32_t kMaxBufferViews = 4;

  VKDescriptorSetWriter();

  // Empties the writes and all three info lists.
  void Clear();
  // Each write has one descriptor at array element 0 and points at the info it appends.
  void AddImage(VkDescriptorSet set, uint32_t binding, VkImageView view, VkImageLayout layout, bool storage = false);
  void AddCombinedImageSampler(VkDescriptorSet set, uint32_t binding, VkImageView view, VkSampler sampler,
                               VkImageLayout layout);
  void AddBuffer(VkDescriptorSet set, uint32_t binding, VkDescriptorType type, VkBuffer buffer, VkDeviceSize offset,
                 VkDeviceSize range);
  void AddInputAttachment(VkDescriptorSet set, uint32_t binding, VkImageView view, VkImageLayout layout);
  void AddStorageImage(VkDescriptorSet set, uint32_t binding, VkImageView view, VkImageLayout layout);

  // With `clear`, only the write list is emptied afterwards.
  void Update(VkDevice device, bool clear = true);
  void PushUpdate(VkCommandBuffer command_buffer, VkPipelineBindPoint bind_point, VkPipelineLayout layout,
                  uint32_t set, bool clear = true);

  uint32_t WriteCount() const { return m_num_writes; }
  const VkWriteDescriptorSet* Writes() const { return m_writes; }

private:
  VkWriteDescriptorSet& AppendWrite(VkDescriptorSet set, uint32_t binding, VkDescriptorType type);
  VkDescriptorImageInfo* AppendImageInfo(VkImageView view, VkSampler sampler, VkImageLayout layout);

  VkWriteDescriptorSet m_writes[kMaxWrites];
  uint32_t m_num_writes = 0;

  VkDescriptorBufferInfo m_buffer_infos[kMaxBufferInfos];
  uint32_t m_num_buffer_infos = 0;
  VkDescriptorImageInfo m_image_infos[kMaxImageInfos];
  uint32_t m_num_image_infos = 0;
  VkBufferView m_buffer_views[kMaxBufferViews];
  uint32_t m_num_buffer_views = 0;
};

class VKFramebufferBuilder
{
public:
  static constexpr uint32_t kMaxAttachments = 2;

  VKFramebufferBuilder();

  void Clear();
  void AddAttachment(VkImageView view);
  void SetSize(uint32_t width, uint32_t height, uint32_t layers);
  void SetRenderPass(VkRenderPass render_pass);

  VkFramebuffer Create(VkDevice device, bool clear = true);

  const VkFramebufferCreateInfo& Info() const { return m_ci; }

private:
  VkFramebufferCreateInfo m_ci;
  VkImageView m_attachments[kMaxAttachments];
};
