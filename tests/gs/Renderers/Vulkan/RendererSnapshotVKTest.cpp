// A field through the Vulkan device: an uploaded picture in the displayed frame buffer is merged,
// and the renderer's snapshot brings it back to memory.
#include "gs/Renderers/Vulkan/VulkanUtilityFixture.h"
#include "gs/GSNtscDisplay.h"
#include "gs/Renderers/Vulkan/FrameBufferRenderer.h"

#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

class RendererSnapshotVK : public VulkanUtilityTest
{
protected:
  void SetUp() override
  {
    VulkanUtilityTest::SetUp();
    if (HasFatalFailure())
      return;
    m_saved_aspect = g_emulator_config.CurrentAspectRatio;
    // Circuit 1 opaque over the background.
    SetNtscDisplay(regs);
    regs.PMODE = 1 | 1 << 5 | 0xFF << 8;
    renderer = new FrameBufferRenderer();
    renderer->regs = &regs;
    g_active_gs_renderer = renderer;
  }
  void TearDown() override
  {
    if (renderer)
    {
      delete renderer;
      g_active_gs_renderer = nullptr;
      GSReleaseSnapshotDownloadTexture(&Device());
    }
    g_emulator_config.CurrentAspectRatio = m_saved_aspect;
    unsetenv("ZELT_VEMUX_GS_SNAPSHOT_HALVING");
    VulkanUtilityTest::TearDown();
  }

  void Upload(const std::vector<uint32_t>& picture) { renderer->UploadPicture(picture); }
  void VSync() { renderer->EndField(0); }

  GSPrivilegedRegs regs{};
  FrameBufferRenderer* renderer = nullptr;

private:
  AspectRatioType m_saved_aspect{};
};

uint32_t Pattern(uint32_t x, uint32_t y)
{
  return 0x80000000u | ((x * 3) & 0xFF) | ((y * 5) & 0xFF) << 8 | ((x ^ y) & 0xFF) << 16;
}

} // namespace

TEST_F(RendererSnapshotVK, AFieldComesBackAsTheUploadedPixels)
{
  std::vector<uint32_t> picture(640 * 448);
  for (uint32_t y = 0; y < 448; y++)
    for (uint32_t x = 0; x < 640; x++)
      picture[y * 640 + x] = Pattern(x, y);
  Upload(picture);
  VSync();
  ASSERT_NE(Device().GetCurrentOutput(), nullptr);

  uint32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(renderer->RenderSnapshotToMemory(0, 0, false, true, &w, &h, &pixels));
  ASSERT_EQ(w, 640u);
  ASSERT_EQ(h, 448u);
  // The colour exactly; the merge makes the picture opaque.
  size_t wrong = 0;
  for (size_t i = 0; i < pixels.size(); i++)
    wrong += (pixels[i] & 0xFFFFFF) != (picture[i] & 0xFFFFFF) || (pixels[i] >> 24) == 0;
  EXPECT_EQ(wrong, 0u);

  // Half the size: every pixel the mean of a 2 x 2 block, with or without the halving pre-pass.
  g_emulator_config.CurrentAspectRatio = AspectRatioType::Stretch;
  for (const char* halving : {"1", "0"})
  {
    SCOPED_TRACE(halving);
    setenv("ZELT_VEMUX_GS_SNAPSHOT_HALVING", halving, 1);
    ASSERT_TRUE(renderer->RenderSnapshotToMemory(320, 224, false, true, &w, &h, &pixels));
    ASSERT_EQ(w, 320u);
    ASSERT_EQ(h, 224u);
    int worst = 0;
    for (uint32_t y = 0; y < 224; y++)
      for (uint32_t x = 0; x < 320; x++)
        for (int c = 0; c < 3; c++)
        {
          int sum = 0;
          for (uint32_t dy = 0; dy < 2; dy++)
            for (uint32_t dx = 0; dx < 2; dx++)
              sum += (picture[(2 * y + dy) * 640 + 2 * x + dx] >> (8 * c)) & 0xFF;
          const int got = (pixels[y * 320 + x] >> (8 * c)) & 0xFF;
          worst = std::max(worst, std::abs(got * 4 - sum));
        }
    EXPECT_LE(worst, 6) << "within a step and a half of the block mean";
  }
  EXPECT_EQ(ValidationErrors(), "");
}
