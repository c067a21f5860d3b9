#include "gs/Renderers/Vulkan/VulkanDeviceFixture.h"

#include "vemux/GS/Renderers/Vulkan/VKLoader.h"

#include <bit>

TEST_F(VulkanDeviceTest, LavapipeOpensWithItsQueuesCapabilitiesAndRaisedLimits)
{
  GSDeviceVK& device = Device();
  EXPECT_EQ(device.GetName().rfind("llvmpipe", 0), 0u) << device.GetName();
  EXPECT_NE(device.GetDevice(), VK_NULL_HANDLE);
  EXPECT_NE(device.GetAllocator(), nullptr);
  EXPECT_NE(device.GetGraphicsQueue(), VK_NULL_HANDLE);
  EXPECT_EQ(device.GetPresentQueue(), VK_NULL_HANDLE); // no window, no present queue
  // lavapipe has one family of one queue with timestamps: the spin would run on the graphics
  // queue itself.
  EXPECT_TRUE(device.IsReadbackSpinSupported());
  EXPECT_TRUE(device.IsSpinOnGraphicsQueue());
  EXPECT_TRUE(device.IsGPUTimingSupported());
  EXPECT_NE(device.GetTimestampQueryPool(), VK_NULL_HANDLE);
  EXPECT_NE(vkCmdPushDescriptorSetKHR, nullptr);

  VkPhysicalDeviceProperties reported = {};
  vkGetPhysicalDeviceProperties(device.GetPhysicalDevice(), &reported);
  const VkPhysicalDeviceLimits& limits = device.GetDeviceLimits();
  EXPECT_TRUE(std::has_single_bit(limits.optimalBufferCopyRowPitchAlignment));
  EXPECT_GE(limits.optimalBufferCopyRowPitchAlignment, reported.limits.optimalBufferCopyRowPitchAlignment);
  EXPECT_GE(limits.minUniformBufferOffsetAlignment, 32u);
  EXPECT_GE(limits.bufferImageGranularity, 32u);
  EXPECT_EQ(device.GetMaxTextureSize(), reported.limits.maxImageDimension2D);
  EXPECT_EQ(device.GetMaxFramebufferWidth(), reported.limits.maxFramebufferWidth);

  // The flags lavapipe's features give; every required format was there.
  VkPhysicalDeviceFeatures features = {};
  vkGetPhysicalDeviceFeatures(device.GetPhysicalDevice(), &features);
  const GSDeviceVK::FeatureSupport& f = device.Features();
  EXPECT_EQ(f.primitive_id, features.geometryShader == VK_TRUE);
  EXPECT_EQ(f.bc1to3_textures, features.textureCompressionBC == VK_TRUE);
  EXPECT_TRUE(f.bc1to3_textures);
  EXPECT_TRUE(f.vs_expand);
  EXPECT_TRUE(f.texture_barrier);
  EXPECT_TRUE(f.prefer_new_textures);
  VkFormatProperties d32s8 = {};
  vkGetPhysicalDeviceFormatProperties(device.GetPhysicalDevice(), VK_FORMAT_D32_SFLOAT_S8_UINT, &d32s8);
  EXPECT_EQ(f.stencil_buffer, (d32s8.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) &&
                                !f.framebuffer_fetch);
  EXPECT_EQ(f.provoking_vertex_last, device.GetOptionalExtensions().provoking_vertex);

  // Recording starts in slot 0 with fence counter 1, nothing completed yet.
  EXPECT_EQ(device.CurrentCommandBufferIndex(), 0u);
  EXPECT_EQ(device.CurrentFenceCounter(), 1u);
  EXPECT_EQ(device.CompletedFenceCounter(), 0u);
  EXPECT_NE(device.CurrentCommandBuffer(), VK_NULL_HANDLE);
}

TEST_F(VulkanDeviceTest, ListingWhileTheDeviceIsOpenUsesItsInstanceAndKeepsTheModule)
{
  const GSDeviceVK::GPUList gpus = GSDeviceVK::EnumerateGPUsWithLoader();
  ASSERT_EQ(gpus.size(), 1u);
  EXPECT_EQ(gpus[0].adapter.name, Device().GetName());
  EXPECT_EQ(gpus[0].physical_device, Device().GetPhysicalDevice());
  EXPECT_TRUE(Vulkan::IsVulkanModuleLoaded());
  EXPECT_NE(vkCreateDevice, nullptr);

  Device().CloseDevice();
  EXPECT_FALSE(Vulkan::IsVulkanModuleLoaded());
  EXPECT_EQ(vkCreateDevice, nullptr);
}
