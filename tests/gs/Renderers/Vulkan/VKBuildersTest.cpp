#include "vemux/GS/Renderers/Vulkan/VKBuilders.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKShaderCompileActivity.h"

#include "common/LogRecorder.h"
#include "common/PerfTimer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

VkShaderModule FakeModule(uintptr_t n)
{
  return reinterpret_cast<VkShaderModule>(n);
}

// The structures linked behind `base`, in chain order.
std::vector<const void*> Chain(const void* base)
{
  std::vector<const void*> chain;
  for (auto* s = static_cast<const VkBaseInStructure*>(base)->pNext; s; s = s->pNext)
    chain.push_back(s);
  return chain;
}

} // namespace

TEST(VulkanBuilders, PointerChainAppendsOnceAndKeepsTheAddedChain)
{
  VkPhysicalDeviceFeatures2 base = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  VkPhysicalDeviceProvokingVertexFeaturesEXT a = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROVOKING_VERTEX_FEATURES_EXT};
  VkPhysicalDeviceLineRasterizationFeaturesEXT b = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_LINE_RASTERIZATION_FEATURES_EXT};
  VkPhysicalDeviceFragmentShaderInterlockFeaturesEXT c = {
    VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FRAGMENT_SHADER_INTERLOCK_FEATURES_EXT};
  Vulkan::AddPointerToChain(&base, &a);
  Vulkan::AddPointerToChain(&base, &b);
  Vulkan::AddPointerToChain(&base, &a); // already in the chain
  EXPECT_EQ(Chain(&base), (std::vector<const void*>{&a, &b}));

  // An added structure brings its own chain along.
  VkPhysicalDeviceFeatures2 other = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  c.pNext = &a;
  Vulkan::AddPointerToChain(&other, &c);
  EXPECT_EQ(Chain(&other), (std::vector<const void*>{&c, &a, &b}));
}

TEST(VulkanBuilders, GraphicsPipelineDefaultsAndSetters)
{
  VKGraphicsPipelineBuilder gpb;
  const VkGraphicsPipelineCreateInfo& ci = gpb.Info();
  EXPECT_EQ(ci.stageCount, 0u);
  EXPECT_EQ(ci.pInputAssemblyState->topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
  EXPECT_EQ(ci.pRasterizationState->cullMode, VK_CULL_MODE_NONE);
  EXPECT_EQ(ci.pRasterizationState->frontFace, VK_FRONT_FACE_CLOCKWISE);
  EXPECT_EQ(ci.pRasterizationState->lineWidth, 1.0f);
  EXPECT_EQ(ci.pDepthStencilState->depthCompareOp, VK_COMPARE_OP_ALWAYS);
  EXPECT_EQ(ci.pColorBlendState->attachmentCount, 1u);
  EXPECT_EQ(ci.pColorBlendState->pAttachments[0].colorWriteMask, 0xFu);
  EXPECT_EQ(ci.pViewportState->viewportCount, 1u);
  EXPECT_EQ(ci.pViewportState->pViewports[0].width, 1.0f);
  EXPECT_EQ(ci.pMultisampleState->rasterizationSamples, VK_SAMPLE_COUNT_1_BIT);
  EXPECT_EQ(ci.pDynamicState, nullptr);
  EXPECT_EQ(ci.pRasterizationState->pNext, nullptr);

  // A second fragment stage replaces the first in place.
  gpb.SetShaderStage(VK_SHADER_STAGE_VERTEX_BIT, FakeModule(1), "main");
  gpb.SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, FakeModule(2), "ps_a");
  gpb.SetShaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, FakeModule(3), "ps_b");
  ASSERT_EQ(ci.stageCount, 2u);
  EXPECT_EQ(ci.pStages[1].module, FakeModule(3));
  EXPECT_STREQ(ci.pStages[1].pName, "ps_b");

  // Attachment 1 on a cleared builder leaves attachment 0 as the defaults made it.
  gpb.SetBlendAttachment(1, true, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD,
                         VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, 0x7);
  ASSERT_EQ(ci.pColorBlendState->attachmentCount, 2u);
  EXPECT_FALSE(ci.pColorBlendState->pAttachments[0].blendEnable);
  EXPECT_EQ(ci.pColorBlendState->pAttachments[0].srcColorBlendFactor, VK_BLEND_FACTOR_ONE);
  EXPECT_EQ(ci.pColorBlendState->pAttachments[0].colorWriteMask, 0xFu);
  EXPECT_TRUE(ci.pColorBlendState->pAttachments[1].blendEnable);
  gpb.SetBlendAttachment(0, false, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ONE,
                         VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, 0x1);
  EXPECT_EQ(ci.pColorBlendState->attachmentCount, 2u); // never shrinks
  gpb.ClearBlendAttachments();
  EXPECT_EQ(ci.pColorBlendState->attachmentCount, 0u);

  // Each extension structure is linked behind the rasterization state once.
  gpb.SetLineMode(VK_LINE_RASTERIZATION_MODE_BRESENHAM_EXT);
  gpb.SetLineMode(VK_LINE_RASTERIZATION_MODE_RECTANGULAR_EXT);
  gpb.SetProvokingVertexMode(VK_PROVOKING_VERTEX_MODE_LAST_VERTEX_EXT);
  gpb.SetProvokingVertexMode(VK_PROVOKING_VERTEX_MODE_LAST_VERTEX_EXT);
  const std::vector<const void*> chain = Chain(ci.pRasterizationState);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(static_cast<const VkPipelineRasterizationLineStateCreateInfoEXT*>(chain[0])->lineRasterizationMode,
            VK_LINE_RASTERIZATION_MODE_RECTANGULAR_EXT);
  EXPECT_EQ(static_cast<const VkBaseInStructure*>(chain[1])->sType,
            VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_PROVOKING_VERTEX_STATE_CREATE_INFO_EXT);

  gpb.AddViewportScissorDynamicStates();
  ASSERT_NE(ci.pDynamicState, nullptr);
  EXPECT_EQ(ci.pDynamicState->dynamicStateCount, 2u);
  EXPECT_EQ(ci.pDynamicState->pDynamicStates[1], VK_DYNAMIC_STATE_SCISSOR);

  gpb.Clear();
  EXPECT_EQ(ci.stageCount, 0u);
  EXPECT_EQ(ci.pRasterizationState->pNext, nullptr);
  EXPECT_EQ(ci.pDynamicState, nullptr);
}

TEST(VulkanBuilders, SpecializationConstantsFillTheDataBlockInIndexOrder)
{
  VKComputePipelineBuilder zero, one;
  zero.SetSpecializationConstant(0, 0);
  one.SetSpecializationConstant(0, 1);
  one.SetSpecializationConstant(1, 0xABCD);
  const VkSpecializationInfo* a = zero.Info().stage.pSpecializationInfo;
  const VkSpecializationInfo* b = one.Info().stage.pSpecializationInfo;
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->dataSize, 4u);
  EXPECT_EQ(b->dataSize, 8u);
  EXPECT_EQ(b->mapEntryCount, 2u);
  EXPECT_EQ(b->pMapEntries[1].constantID, 1u);
  EXPECT_EQ(b->pMapEntries[1].offset, 4u);
  EXPECT_EQ(b->pMapEntries[1].size, 4u);
  uint32_t values[2];
  std::memcpy(values, b->pData, sizeof(values));
  EXPECT_EQ(values[0], 1u);
  EXPECT_EQ(values[1], 0xABCDu);
  EXPECT_NE(std::memcmp(a->pData, b->pData, 4), 0);
  EXPECT_EQ(zero.Info().stage.stage, VK_SHADER_STAGE_COMPUTE_BIT);
}

TEST(VulkanBuilders, DescriptorWritesPointAtTheirOwnInfos)
{
  VKDescriptorSetWriter dsw;
  const VkImageView view = reinterpret_cast<VkImageView>(5);
  const VkBuffer buffer = reinterpret_cast<VkBuffer>(6);
  const VkSampler sampler = reinterpret_cast<VkSampler>(7);
  dsw.AddImage(VK_NULL_HANDLE, 0, view, VK_IMAGE_LAYOUT_GENERAL);
  dsw.AddBuffer(VK_NULL_HANDLE, 1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, buffer, 16, 64);
  dsw.AddCombinedImageSampler(VK_NULL_HANDLE, 2, view, sampler, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  dsw.AddStorageImage(VK_NULL_HANDLE, 3, view, VK_IMAGE_LAYOUT_GENERAL);
  dsw.AddInputAttachment(VK_NULL_HANDLE, 4, view, VK_IMAGE_LAYOUT_GENERAL);

  struct Expected
  {
    VkDescriptorType type;
    VkSampler sampler;
  };
  const Expected expected[] = {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_NULL_HANDLE},
                               {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, VK_NULL_HANDLE},
                               {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, sampler},
                               {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, VK_NULL_HANDLE},
                               {VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, VK_NULL_HANDLE}};
  ASSERT_EQ(dsw.WriteCount(), std::size(expected));
  for (uint32_t i = 0; i < dsw.WriteCount(); i++)
  {
    SCOPED_TRACE(i);
    const VkWriteDescriptorSet& w = dsw.Writes()[i];
    EXPECT_EQ(w.dstBinding, i);
    EXPECT_EQ(w.descriptorCount, 1u);
    EXPECT_EQ(w.dstArrayElement, 0u);
    EXPECT_EQ(w.descriptorType, expected[i].type);
    if (i == 1)
    {
      EXPECT_EQ(w.pBufferInfo->buffer, buffer);
      EXPECT_EQ(w.pBufferInfo->offset, 16u);
      EXPECT_EQ(w.pBufferInfo->range, 64u);
    }
    else
    {
      EXPECT_EQ(w.pImageInfo->imageView, view);
      EXPECT_EQ(w.pImageInfo->sampler, expected[i].sampler);
    }
  }
}

TEST(VulkanShaderCompileActivity, ACompileAfterTheWindowStartsANewBurst)
{
  const uint64_t window = ShaderCompileActivityWindowTicks();
  EXPECT_EQ(window, PerfTimer::NanosecondsToTicks(1.5e9));

  RecordShaderCompileActivity(100, PerfTimer::ReadTicks());
  // Starting just inside the window after the last compile ended adds to the burst...
  uint64_t last = g_last_shader_compile_ticks.load();
  const uint32_t count = g_shader_compile_count.load();
  const uint64_t time = g_shader_compile_time_ns.load();
  RecordShaderCompileActivity(250, last + window - 1);
  EXPECT_EQ(g_shader_compile_count.load(), count + 1);
  EXPECT_EQ(g_shader_compile_time_ns.load(), time + 250);

  // ...starting a whole window later begins a new one with only this compile.
  last = g_last_shader_compile_ticks.load();
  RecordShaderCompileActivity(400, last + window);
  EXPECT_EQ(g_shader_compile_count.load(), 1u);
  EXPECT_EQ(g_shader_compile_time_ns.load(), 400u);
  EXPECT_GE(g_last_shader_compile_ticks.load(), last);
}

namespace {

uint32_t s_update_count = 99;
const VkWriteDescriptorSet* s_update_writes = nullptr;
void VKAPI_CALL RecordUpdate(VkDevice, uint32_t count, const VkWriteDescriptorSet* writes, uint32_t,
                             const VkCopyDescriptorSet*)
{
  s_update_count = count;
  s_update_writes = writes;
}

VkResult VKAPI_CALL FailFramebuffer(VkDevice, const VkFramebufferCreateInfo*, const VkAllocationCallbacks*,
                                    VkFramebuffer*)
{
  return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

VkResult VKAPI_CALL MakeFramebuffer(VkDevice, const VkFramebufferCreateInfo*, const VkAllocationCallbacks*,
                                    VkFramebuffer* framebuffer)
{
  *framebuffer = reinterpret_cast<VkFramebuffer>(uintptr_t(42));
  return VK_SUCCESS;
}

} // namespace

TEST(VulkanBuilders, AnEmptyWriterUpdatesNothingWithANullArray)
{
  const PFN_vkUpdateDescriptorSets saved = vkUpdateDescriptorSets;
  vkUpdateDescriptorSets = RecordUpdate;
  VKDescriptorSetWriter dsw;
  dsw.Update(VK_NULL_HANDLE);
  EXPECT_EQ(s_update_count, 0u);
  EXPECT_EQ(s_update_writes, nullptr);

  // Updating with the clear flag empties the writes but keeps the infos they pointed at.
  dsw.AddBuffer(VK_NULL_HANDLE, 0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, reinterpret_cast<VkBuffer>(1), 0, 16);
  dsw.Update(VK_NULL_HANDLE);
  EXPECT_EQ(s_update_count, 1u);
  EXPECT_EQ(dsw.WriteCount(), 0u);
  vkUpdateDescriptorSets = saved;
}

TEST(VulkanBuilders, AFailedCreationIsLoggedAndLeavesTheBuilderAsItWas)
{
  const PFN_vkCreateFramebuffer saved = vkCreateFramebuffer;
  VKFramebufferBuilder fbb;
  fbb.AddAttachment(reinterpret_cast<VkImageView>(uintptr_t(3)));
  fbb.SetSize(640, 448, 1);

  vkCreateFramebuffer = FailFramebuffer;
  LogRecorder log;
  EXPECT_EQ(fbb.Create(VK_NULL_HANDLE), VK_NULL_HANDLE);
  EXPECT_EQ(log.Text(), "(Create) vkCreateFramebuffer() failed:  (-2: VK_ERROR_OUT_OF_DEVICE_MEMORY)\n");
  EXPECT_EQ(fbb.Info().attachmentCount, 1u);
  EXPECT_EQ(fbb.Info().width, 640u);

  vkCreateFramebuffer = MakeFramebuffer;
  EXPECT_EQ(fbb.Create(VK_NULL_HANDLE, false), reinterpret_cast<VkFramebuffer>(uintptr_t(42)));
  EXPECT_EQ(fbb.Info().attachmentCount, 1u); // kept without the clear flag
  EXPECT_NE(fbb.Create(VK_NULL_HANDLE), VK_NULL_HANDLE);
  EXPECT_EQ(fbb.Info().attachmentCount, 0u);
  EXPECT_EQ(fbb.Info().width, 0u);
  vkCreateFramebuffer = saved;
}
