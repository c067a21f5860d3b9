// The current output rendered into CPU pixels.
#include "RendererFixture.h"

#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"

namespace {

class Snapshot : public RendererTest
{
protected:
  Snapshot() : m_saved_aspect(g_emulator_config.CurrentAspectRatio) {}
  ~Snapshot() override { g_emulator_config.CurrentAspectRatio = m_saved_aspect; }

  // Composes a field of width x height (the 640 x 448 picture upscaled) and gives the output a
  // distinct value per pixel, which the recording device's merge does not draw.
  CpuTexture* ShowPattern(int32_t width, int32_t height)
  {
    picture().circuit[0] = {PatternTexture(width, height), width / 640.0f, 0};
    picture().upscale = width / 640.0f;
    VSync();
    device.ClearCalls();
    CpuTexture* output = Cpu(device.GetCurrentOutput());
    EXPECT_EQ(output->GetWidth(), width);
    EXPECT_EQ(output->GetHeight(), height);
    for (int32_t y = 0; y < height; y++)
      for (int32_t x = 0; x < width; x++)
        output->SetPixel32(x, y, static_cast<uint32_t>(x) | static_cast<uint32_t>(y) << 16 | 1u << 28);
    return output;
  }
  bool Take(uint32_t width, uint32_t height, bool apply_aspect, bool crop_borders)
  {
    return renderer().RenderSnapshotToMemory(width, height, apply_aspect, crop_borders, &out_width, &out_height,
                                             &pixels);
  }

  uint32_t out_width = 0, out_height = 0;
  std::vector<uint32_t> pixels;

private:
  AspectRatioType m_saved_aspect;
};

} // namespace

TEST_F(Snapshot, NativeSizeReturnsTheOutputsPixels)
{
  CpuTexture* output = ShowPattern(640, 448);
  ASSERT_TRUE(Take(0, 0, false, true));
  ASSERT_EQ(out_width, 640u);
  ASSERT_EQ(out_height, 448u);
  ASSERT_EQ(pixels.size(), 640u * 448u);
  for (int32_t y = 0; y < 448; y += 7)
    for (int32_t x = 0; x < 640; x += 5)
      ASSERT_EQ(pixels[size_t(y) * 640 + x], output->Pixel32(x, y)) << x << ", " << y;
  // One filtered stretch straight from the output, and the target goes back to the pool.
  const std::vector<RecordingDevice::Call> stretches = device.CallsOf("DoStretchRectConvert");
  ASSERT_EQ(stretches.size(), 1u);
  EXPECT_EQ(stretches[0].src, output);
  EXPECT_EQ(stretches[0].key.bits, 0xF0Bu);
  EXPECT_TRUE(stretches[0].linear);
  EXPECT_TRUE(device.ListsInPool(stretches[0].dst));
}

TEST_F(Snapshot, SizeFollowsAspectEnvironmentLimitAndRequest)
{
  struct Case
  {
    const char* name;
    int32_t output_w, output_h;
    const char* max;
    AspectRatioType current;
    uint32_t w, h;
    bool apply_aspect, crop;
    uint32_t out_w, out_h;
    uint32_t first_row; // of the picture in the buffer
  };
  const Case cases[] = {
    {"aspect corrected to 4:3", 640, 448, nullptr, AspectRatioType::R4_3, 0, 0, true, true, 640, 480, 0},
    {"limited by the environment", 1280, 896, "640x480", AspectRatioType::R4_3, 0, 0, false, true, 640, 448, 0},
    {"a limit below 64 is ignored", 1280, 896, "640x48", AspectRatioType::R4_3, 0, 0, false, true, 1280, 896, 0},
    {"a limit that does not parse is ignored", 1280, 896, "big", AspectRatioType::R4_3, 0, 0, false, true, 1280,
     896, 0},
    {"16:9 into 800 x 600, cropped", 640, 448, nullptr, AspectRatioType::R16_9, 800, 600, false, true, 800, 450, 0},
    {"16:9 into 800 x 600, letterboxed", 640, 448, nullptr, AspectRatioType::R16_9, 800, 600, false, false, 800, 600,
     75},
    {"a host size past the device keeps its shape", 640, 448, nullptr, AspectRatioType::Stretch, 100000, 50000,
     false, false, 4096, 2048, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ScopedEnvironment max("ZELT_VEMUX_GS_SNAPSHOT_MAX", c.max);
    g_emulator_config.CurrentAspectRatio = c.current;
    MakeRenderer<PictureRenderer>();
    ShowPattern(c.output_w, c.output_h);
    ASSERT_TRUE(Take(c.w, c.h, c.apply_aspect, c.crop));
    EXPECT_EQ(out_width, c.out_w);
    EXPECT_EQ(out_height, c.out_h);
    ASSERT_EQ(pixels.size(), size_t{c.out_w} * c.out_h);
    if (c.first_row > 0)
    {
      EXPECT_EQ(pixels[size_t{c.first_row - 1} * c.out_w], 0u) << "letterbox above";
      EXPECT_NE(pixels[size_t{c.first_row} * c.out_w], 0u) << "picture";
      EXPECT_EQ(pixels[size_t{c.out_h - c.first_row} * c.out_w], 0u) << "letterbox below";
    }
  }
}

TEST_F(Snapshot, LargeSourcesAreHalvedBeforeTheFilteredStretch)
{
  ScopedEnvironment max("ZELT_VEMUX_GS_SNAPSHOT_MAX", "640x480");
  for (const char* halving : {static_cast<const char*>(nullptr), "0"})
  {
    SCOPED_TRACE(halving ? halving : "unset");
    ScopedEnvironment env("ZELT_VEMUX_GS_SNAPSHOT_HALVING", halving);
    MakeRenderer<PictureRenderer>();
    GSTexture* output = ShowPattern(2560, 1792);
    ASSERT_TRUE(Take(0, 0, false, true));
    EXPECT_EQ(out_width, 640u);
    EXPECT_EQ(out_height, 448u);
    std::vector<std::string> steps;
    for (const RecordingDevice::Call& s : device.CallsOf("DoStretchRectConvert"))
      steps.push_back(std::to_string(s.src->GetWidth()) + ">" + std::to_string(s.dst->GetWidth()) + " " +
                      std::to_string(s.key.bits));
    if (halving)
    {
      EXPECT_EQ(steps, (std::vector<std::string>{"2560>640 3851"}));
      EXPECT_EQ(device.CallsOf("DoStretchRectConvert")[0].src, output);
    }
    else
    {
      EXPECT_EQ(steps, (std::vector<std::string>{"2560>1280 3840", "1280>640 3840", "640>640 3851"}));
    }
  }
}

TEST_F(Snapshot, ReadBackTextureIsKeptForTheSameSize)
{
  ShowPattern(640, 448);
  ASSERT_TRUE(Take(0, 0, false, true));
  ASSERT_TRUE(Take(0, 0, false, true));
  EXPECT_EQ(device.CallsOf("NewDownloadTexture").size(), 1u);
  ASSERT_TRUE(Take(0, 0, true, true));
  EXPECT_EQ(device.CallsOf("NewDownloadTexture").size(), 2u);
}

TEST_F(Snapshot, FailuresLeaveNoPictureAndNoTextureBehind)
{
  struct Case
  {
    const char* name;
    bool output, fail_target, fail_download, fail_map;
  };
  const Case cases[] = {
    {"no output", false, false, false, false},
    {"no render target", true, true, false, false},
    {"no read-back texture", true, false, true, false},
    {"the read-back does not map", true, false, false, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    MakeRenderer<PictureRenderer>();
    GSReleaseSnapshotDownloadTexture(&device);
    device.ReleaseDisplayTextures();
    if (c.output)
      ShowPattern(640, 448);
    device.ClearTexturePools();
    device.fail_creations = c.fail_target ? 100 : 0;
    device.downloads_fail = c.fail_download;
    device.maps_fail = c.fail_map;
    pixels.assign(4, 1);
    out_width = out_height = 7;
    EXPECT_FALSE(Take(0, 0, false, true));
    EXPECT_EQ(out_width, 0u);
    EXPECT_EQ(out_height, 0u);
    EXPECT_TRUE(pixels.empty());
    for (const RecordingDevice::Call& made : device.CallsOf("CreateBackendTexture"))
    {
      if (made.dst && made.usage == GSTextureUsage::RenderTarget)
      {
        EXPECT_TRUE(device.ListsInPool(made.dst)) << "the target went back to the pool";
      }
    }
    device.downloads_fail = device.maps_fail = false;
    device.fail_creations = 0;
  }
}
