#include "gs/Renderers/Vulkan/VulkanDeviceFixture.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"

namespace {

// The fixed objects of a device open, made in the order device open makes them.
class VulkanFixedObjectsTest : public VulkanDeviceTest
{
protected:
  void CreateFixedObjects()
  {
    ASSERT_TRUE(Device().CreateDummyTexture()) << m_log.Text();
    ASSERT_TRUE(Device().CreatePipelineLayouts()) << m_log.Text();
    ASSERT_TRUE(Device().CreateRenderPasses()) << m_log.Text();
    ASSERT_TRUE(Device().CreateStreamBuffers()) << m_log.Text();
    ASSERT_TRUE(Device().CreatePersistentDescriptorSets()) << m_log.Text();
    Device().ResetBindingState();
  }
};

TEST_F(VulkanFixedObjectsTest, FixedObjectsExistWithTheirSizesAndBindingsReset)
{
  CreateFixedObjects();
  GSDeviceVK& device = Device();

  const GSTextureVK* dummy = device.GetDummyTexture();
  ASSERT_NE(dummy, nullptr);
  EXPECT_EQ(dummy->GetWidth(), 1);
  EXPECT_EQ(dummy->GetLayout(), GSTextureVK::Layout::General);

  EXPECT_EQ(device.GetVertexStreamBuffer().GetCurrentSize(), 0x2000000u);
  EXPECT_EQ(device.GetIndexStreamBuffer().GetCurrentSize(), 0x1000000u);
  EXPECT_EQ(device.GetExpandIndexStreamBuffer().GetCurrentSize(), device.UsesAA1Expansion() ? 0x1000000u : 4u);
  EXPECT_EQ(device.GetVertexUniformStreamBuffer().GetCurrentSize(), 0x800000u);
  EXPECT_EQ(device.GetFragmentUniformStreamBuffer().GetCurrentSize(), 0x800000u);
  EXPECT_EQ(device.GetTextureUploadBuffer().GetCurrentSize(), 0x4000000u);
  EXPECT_NE(device.GetSpriteExpandIndexBuffer(), VK_NULL_HANDLE);
  EXPECT_NE(device.GetTFXUniformDescriptorSet(), VK_NULL_HANDLE);
  EXPECT_NE(device.GetTFXPipelineLayout(), VK_NULL_HANDLE);
  EXPECT_NE(device.GetUtilityPipelineLayout(), VK_NULL_HANDLE);

  // Every binding points at the placeholder, the samplers are the point and linear ones, and
  // everything but the uniform set is dirty.
  for (uint32_t slot = 0; slot < GSDeviceVK::kNumTFXTextures; slot++)
    EXPECT_EQ(device.GetTFXTexture(slot), dummy);
  EXPECT_EQ(device.GetUtilityTexture(), dummy);
  EXPECT_EQ(device.GetPointSampler(), device.GetSampler(0));
  EXPECT_EQ(device.GetLinearSampler(), device.GetSampler(4));
  EXPECT_NE(device.GetPointSampler(), device.GetLinearSampler());
  EXPECT_EQ(device.GetDirtyFlags(), 0x3FF7Fu);
  EXPECT_EQ(device.GetBoundIndexBuffer(), device.GetIndexStreamBuffer().GetBuffer());
}

TEST_F(VulkanFixedObjectsTest, RenderPassTableSharesPassesWhereOperationsDoNotMatter)
{
  CreateFixedObjects();
  const GSDeviceVK& d = Device();
  constexpr auto kLoad = VK_ATTACHMENT_LOAD_OP_LOAD;
  constexpr auto kClear = VK_ATTACHMENT_LOAD_OP_CLEAR;
  constexpr auto kDontCare = VK_ATTACHMENT_LOAD_OP_DONT_CARE;

  // Stencil index 2 is never filled.
  EXPECT_EQ(d.GetTFXRenderPass(true, true, false, 2, false, false, kLoad, kLoad), VK_NULL_HANDLE);
  // Without a colour target the colour load op does not matter; without depth, the depth one.
  EXPECT_EQ(d.GetTFXRenderPass(false, true, false, 0, false, false, kLoad, kClear),
            d.GetTFXRenderPass(false, true, false, 0, false, false, kDontCare, kClear));
  EXPECT_EQ(d.GetTFXRenderPass(true, false, false, 1, false, false, kClear, kLoad),
            d.GetTFXRenderPass(true, false, false, 1, false, false, kClear, kClear));
  EXPECT_NE(d.GetTFXRenderPass(true, false, false, 0, false, false, kLoad, kLoad),
            d.GetTFXRenderPass(true, false, false, 0, false, false, kClear, kLoad));
  EXPECT_NE(d.GetTFXRenderPass(true, false, false, 0, false, false, kLoad, kLoad),
            d.GetTFXRenderPass(true, false, true, 0, false, false, kLoad, kLoad));

  // The fixed passes are the cached passes of their keys.
  GSDeviceVK& device = Device();
  const bool stencil = d.Features().stencil_buffer;
  const uint32_t depth = stencil ? 0x8200 : 0x7E00;
  EXPECT_EQ(d.GetUtilityColorRenderPass(kLoad), device.GetRenderPassForKey(0x1B00025));
  EXPECT_EQ(d.GetUtilityColorRenderPass(kClear), device.GetRenderPassForKey(0x1B10025));
  EXPECT_EQ(d.GetUtilityColorRenderPass(kDontCare), device.GetRenderPassForKey(0x1B20025));
  EXPECT_EQ(d.GetUtilityDepthRenderPass(kLoad), device.GetRenderPassForKey(0x1860000 | depth));
  EXPECT_EQ(d.GetUtilityDepthRenderPass(kClear), device.GetRenderPassForKey(0x18E0000 | depth));
  EXPECT_EQ(d.GetUtilityDepthRenderPass(kDontCare), device.GetRenderPassForKey(0x1960000 | depth));
  EXPECT_EQ(d.GetDATESetupRenderPass(), device.GetRenderPassForKey(stencil ? 0x408200 : 0x1807E00));
  EXPECT_EQ(d.GetTFXRenderPass(true, true, false, 1, true, false, kClear, kLoad),
            device.GetRenderPass(VK_FORMAT_R8G8B8A8_UNORM, device.DepthFormat(), kClear, VK_ATTACHMENT_STORE_OP_STORE,
                                 kLoad, VK_ATTACHMENT_STORE_OP_STORE,
                                 stencil ? kLoad : kDontCare, VK_ATTACHMENT_STORE_OP_DONT_CARE, true, false));
}

// The old placeholder was recorded into the open command buffer, so it dies only once that has run
// (the validation layer would report a destroyed image in a recorded command buffer otherwise).
TEST_F(VulkanFixedObjectsTest, CreatingThePlaceholderAgainReplacesIt)
{
  ASSERT_TRUE(Device().CreateDummyTexture());
  const VkImage first = Device().GetDummyTexture()->GetImage();
  ASSERT_TRUE(Device().CreateDummyTexture());
  ASSERT_NE(Device().GetDummyTexture(), nullptr);
  EXPECT_NE(Device().GetDummyTexture()->GetImage(), first);
  Device().ExecuteCommandBuffer(true);
}

struct SamplerCase
{
  uint32_t key;
  VkFilter mag, min;
  VkSamplerMipmapMode mip;
  VkSamplerAddressMode u, v;
  float max_lod;
};
constexpr SamplerCase kSamplerCases[] = {
  {0x00, VK_FILTER_NEAREST, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
   VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, 0.25f},
  // Minification mode 1 follows the bilinear bit, which is clear here.
  {0x08, VK_FILTER_NEAREST, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
   VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, 0.25f},
  {0x07, VK_FILTER_LINEAR, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_ADDRESS_MODE_REPEAT,
   VK_SAMPLER_ADDRESS_MODE_REPEAT, 0.25f},
  {0x2C, VK_FILTER_LINEAR, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
   VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, 1000.0f},
  {0x6C, VK_FILTER_LINEAR, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
   VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, 0.25f},
  // Mode 3: nearest minification with linear mips; the magnification stays bilinear.
  {0x1E, VK_FILTER_LINEAR, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
   VK_SAMPLER_ADDRESS_MODE_REPEAT, 1000.0f},
  {0x20, VK_FILTER_NEAREST, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
   VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, 1000.0f},
};

TEST(GSDeviceVKSamplers, SamplerKeyBitsChooseFiltersAddressingAndLodRange)
{
  for (const SamplerCase& c : kSamplerCases)
  {
    SCOPED_TRACE(c.key);
    const VkSamplerCreateInfo info = GSDeviceVK::MakeSamplerCreateInfo(c.key);
    EXPECT_EQ(info.magFilter, c.mag);
    EXPECT_EQ(info.minFilter, c.min);
    EXPECT_EQ(info.mipmapMode, c.mip);
    EXPECT_EQ(info.addressModeU, c.u);
    EXPECT_EQ(info.addressModeV, c.v);
    EXPECT_EQ(info.addressModeW, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
    EXPECT_EQ(info.maxLod, c.max_lod);
    EXPECT_EQ(info.minLod, 0.0f);
    EXPECT_EQ(info.anisotropyEnable, VK_FALSE);
  }
}

TEST_F(VulkanFixedObjectsTest, SamplersAreMadeOncePerKey)
{
  const VkSampler first = Device().GetSampler(0x2C);
  ASSERT_NE(first, VK_NULL_HANDLE);
  EXPECT_EQ(Device().GetSampler(0x2C), first);
  EXPECT_NE(Device().GetSampler(0x6C), first);
}

} // namespace
