// A field through the Vulkan device: an uploaded picture in the displayed frame buffer is merged,
// and the renderer's snapshot brings it back to memory.
#include "gs/Renderers/Vulkan/VulkanUtilityFixture.h"
#include "gs/GSNtscDisplay.h"

#include "vemux/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSFormatTable.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A renderer that shows the displayed frame buffer as local memory holds it (32-bit pixels), as
// a renderer without a GPU copy of it does.
class FrameBufferRenderer final : public GSRenderer
{
public:
  ~FrameBufferRenderer() override { g_active_gs_device->ReturnToPool(m_texture); }
  bool IsCoverageAlphaSupported() override { return false; }
  void Draw() override {}
  GSTexture* GetDisplayTexture(int circuit, float* scale, int32_t* y_offset) override
  {
    const GSDisplayCircuit& c = display.circuit[circuit < 0 ? 0 : circuit];
    const int32_t w = c.read_rect.right, h = c.read_rect.bottom;
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++)
        pixels[size_t(y) * w + x] = g_gs_format_table[GSPsm::C_32].read_pixel(mem, x, y, c.fbp * 32, c.fbw);
    g_active_gs_device->ReturnToPool(m_texture);
    m_texture = g_active_gs_device->GetPooledTexture(w, h, 1, GSTextureFormat::Color, true);
    m_texture->Upload(GSRect{0, 0, w, h}, pixels.data(), w * 4);
    *scale = 1.0f;
    *y_offset = 0;
    return m_texture;
  }

private:
  GSTexture* m_texture = nullptr;
};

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

  // The picture as host-to-local IMAGE data for page 0 of a 640-pixel buffer.
  void Upload(const std::vector<uint32_t>& picture)
  {
    std::vector<uint64_t> q;
    auto tag = [&](uint64_t nloop, uint64_t flg, uint64_t nreg, uint64_t regs_field, bool eop) {
      q.push_back(nloop | uint64_t{eop} << 15 | flg << 58 | nreg << 60);
      q.push_back(regs_field);
    };
    tag(4, 0, 1, 0xE, false); // A+D writes
    q.insert(q.end(), {uint64_t{10} << 48, 0x50});                           // BITBLTBUF: DBP 0, DBW 10, C_32
    q.insert(q.end(), {0, 0x51});                                            // TRXPOS
    q.insert(q.end(), {640 | uint64_t{448} << 32, 0x52});                    // TRXREG
    q.insert(q.end(), {0, 0x53});                                            // TRXDIR host to local
    // NLOOP has 15 bits: the data goes in tags of at most 32767 quadwords.
    const size_t qwords = picture.size() * 4 / 16;
    for (size_t done = 0; done < qwords;)
    {
      const size_t n = std::min<size_t>(qwords - done, 0x7FFF);
      tag(n, 2, 0, 0, done + n == qwords);
      const size_t start = q.size();
      q.resize(start + n * 2);
      std::memcpy(&q[start], reinterpret_cast<const uint8_t*>(picture.data()) + done * 16, n * 16);
      done += n;
    }
    renderer->TransferPackets(reinterpret_cast<const uint8_t*>(q.data()), static_cast<uint32_t>(q.size() / 2));
  }

  void VSync()
  {
    renderer->RefreshDisplayCircuits();
    renderer->display.CheckSameSource();
    renderer->display.ComputeDisplayOffsets(false);
    renderer->display.ComputeFramebufferOffsets(false, regs.DISPFB1, regs.DISPFB2);
    renderer->FlushPending(0x2000);
    renderer->OnVSync(0, true, renderer->NothingChangedSinceVSync());
  }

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
