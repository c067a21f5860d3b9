#include "gs/Renderers/Vulkan/VulkanUtilityFixture.h"

#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"

#include <cstring>

namespace {

constexpr int32_t kTargetW = 8;
constexpr int32_t kTargetH = 4;
constexpr GSRect kArea = {0, 0, kTargetW, kTargetH};

std::vector<uint8_t> Fill(uint32_t color)
{
  std::vector<uint8_t> out(kTargetW * kTargetH * 4);
  for (int32_t i = 0; i < kTargetW * kTargetH; i++)
    std::memcpy(&out[i * 4], &color, 4);
  return out;
}

TEST_F(VulkanUtilityTest, APassCoveringItsWholeAreaMayDropThePendingClear)
{
  std::unique_ptr<GSTextureVK> target = MakeTexture(GSTextureFormat::Color, kTargetW, kTargetH, {});
  GSDeviceVK& device = Device();

  // A clear becomes the pass's load operation, which takes a clear value and is not counted.
  target->SetState(GSTexture::State::Cleared);
  target->SetClearColor(0xFF00FF00);
  device.SetRenderTargets(target.get(), nullptr, kArea);
  uint32_t passes = device.GetCommandBufferRenderPassCount();
  device.BeginRenderPassForTarget(target.get(), kArea, {0, 0, 4, 4}, true);
  EXPECT_EQ(device.GetCommandBufferRenderPassCount(), passes);
  EXPECT_EQ(target->GetState(), GSTexture::State::Dirty);
  EXPECT_EQ(Finish(*target), Fill(0xFF00FF00));

  // Drawing over everything drops it: the pass loads nothing and has no clear value.
  target->SetState(GSTexture::State::Cleared);
  device.SetRenderTargets(target.get(), nullptr, kArea);
  passes = device.GetCommandBufferRenderPassCount();
  device.BeginRenderPassForTarget(target.get(), kArea, kArea, true);
  EXPECT_EQ(device.GetCommandBufferRenderPassCount(), passes + 1);
  EXPECT_EQ(target->GetState(), GSTexture::State::Dirty);
  device.EndRenderPass();
}

TEST_F(VulkanUtilityTest, RebindingTheOpenPassTargetsClearsInsideThePass)
{
  std::unique_ptr<GSTextureVK> target = MakeTexture(GSTextureFormat::Color, kTargetW, kTargetH, Fill(0x11223344));
  GSDeviceVK& device = Device();
  device.SetRenderTargets(target.get(), nullptr, kArea);
  device.BeginRenderPassForTarget(target.get(), kArea, kArea, false);
  target->SetState(GSTexture::State::Cleared);
  target->SetClearColor(0x80402010);
  device.SetRenderTargets(target.get(), nullptr, kArea);
  EXPECT_TRUE(device.IsInRenderPass());
  EXPECT_EQ(target->GetState(), GSTexture::State::Dirty);
  EXPECT_EQ(Finish(*target), Fill(0x80402010));
}

TEST_F(VulkanUtilityTest, ASubmissionInsideAPassContinuesItInTheNextCommandBuffer)
{
  const std::vector<uint8_t> left = Fill(0xFF0000FF);
  std::unique_ptr<GSTextureVK> source = MakeTexture(GSTextureFormat::Color, kTargetW, kTargetH, left);
  std::unique_ptr<GSTextureVK> target = MakeTexture(GSTextureFormat::Color, kTargetW, kTargetH, Fill(0xFFFFFFFF));
  GSDeviceVK& device = Device();
  const GSConvertKey copy(ShaderConvert::COPY, 0xF);

  device.DoStretchRectConvert(source.get(), {0, 0, 1, 1}, target.get(), {0, 0, 4, 4}, copy, false);
  const uint64_t counter = device.CurrentFenceCounter();
  device.ExecuteCommandBufferWithReason(false, "checking the continued pass");
  EXPECT_NE(device.CurrentFenceCounter(), counter);
  EXPECT_TRUE(device.IsInRenderPass());
  EXPECT_EQ(device.GetCommandBufferRenderPassCount(), 1u);
  EXPECT_NE(m_log.Text().find("VK: Executing command buffer due to 'checking the continued pass'"), std::string::npos);
  device.DoStretchRectConvert(source.get(), {0, 0, 1, 1}, target.get(), {4, 0, 6, 4}, copy, false);

  // The first draw was kept (the continued pass loads), the second added to it.
  std::vector<uint8_t> expected = Fill(0xFFFFFFFF);
  for (int y = 0; y < kTargetH; y++)
    std::memcpy(&expected[y * kTargetW * 4], left.data(), 6 * 4);
  EXPECT_EQ(Finish(*target), expected);
}

TEST_F(VulkanUtilityTest, DestroyingABoundTextureLeavesNoBindingToIt)
{
  std::unique_ptr<GSTextureVK> source = MakeTexture(GSTextureFormat::Color, kTargetW, kTargetH, Fill(0xFF0000FF));
  std::unique_ptr<GSTextureVK> target = MakeTexture(GSTextureFormat::Color, kTargetW, kTargetH, {});
  Device().DoStretchRectConvert(source.get(), {0, 0, 1, 1}, target.get(), {0, 0, kTargetW, kTargetH},
                                GSConvertKey(ShaderConvert::COPY, 0xF), false);
  EXPECT_EQ(Device().GetUtilityTexture(), source.get());
  EXPECT_EQ(Device().GetCurrentRenderTarget(), target.get());
  source.reset();
  target.reset();
  EXPECT_EQ(Device().GetUtilityTexture(), Device().GetDummyTexture());
  EXPECT_EQ(Device().GetCurrentRenderTarget(), nullptr);
  EXPECT_FALSE(Device().IsInRenderPass());
}

} // namespace

namespace {

// Pooled textures die with the device's close, before any Vulkan object they need.
TEST_F(VulkanUtilityTest, PooledTexturesAreMadeByTheDeviceAndReleasedAtClose)
{
  GSTexture* target = Device().GetRenderTarget(kTargetW, kTargetH, GSTextureFormat::Color, true, false);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->GetState(), GSTexture::State::Cleared);
  Device().ReturnToPool(target);
  EXPECT_EQ(Device().PooledTargetCount(), 1u);
}

} // namespace
