#include "DeviceFixture.h"

#include "platform/ffx/CasSetup.h"
#include "vemux/ScratchFiles.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

using F = GSTextureFormat;
using U = GSTextureUsage;

class DisplayPasses : public DeviceTest
{
protected:
  // Merges one circuit into an output of the given size, so that the merge texture exists.
  void Merge(int32_t width, int32_t height)
  {
    GSTexture* textures[3] = {&circuit, nullptr, nullptr};
    const GSRectF src[3] = {{0, 0, 1, 1}, {}, {}};
    const GSRectF dst[3] = {{0, 0, float(width), float(height)}, {}, {}};
    device.MergeDisplayCircuits(textures, src, dst, {width, height}, 0, 0, 0);
    device.ClearCalls();
  }

  CpuTexture circuit{U::RenderTarget, 640, 448, 1, F::Color};
};

} // namespace

TEST_F(DisplayPasses, MergeSizesItsTextureAndPassesTheRegisters)
{
  g_gs_active_options.pcrtc_offsets = true;
  GSTexture* textures[3] = {&circuit, nullptr, &circuit};
  const GSRectF src[3] = {{0, 0, 1, 0.5f}, {0.1f, 0, 1, 1}, {}};
  const GSRectF dst[3] = {{0, 0, 640, 224}, {8, 8, 64, 64}, {0, 0, 320, 240}};
  // PMODE with ALP 0x80; the background colour brings its own (ignored) top byte.
  device.MergeDisplayCircuits(textures, src, dst, {640, 448}, 0x8001, 0x1234, 0x55112233);
  GSTexture* merged = device.GetMergeTexture();
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(device.GetCurrentOutput(), merged);
  EXPECT_EQ(merged->GetWidth(), 640);
  EXPECT_EQ(merged->GetUsage(), U::RenderTarget);
  const auto merges = device.CallsOf("MergeCircuits");
  ASSERT_EQ(merges.size(), 1u);
  EXPECT_EQ(merges[0].dst, merged);
  EXPECT_EQ(merges[0].sources[2], &circuit);
  EXPECT_EQ(merges[0].src_rects[1], src[1]);
  EXPECT_EQ(merges[0].dst_rects[2], dst[2]);
  EXPECT_EQ(merges[0].pmode, 0x8001u);
  EXPECT_EQ(merges[0].extbuf, 0x1234u);
  EXPECT_EQ(merges[0].bg_color, 0x80112233u);
  EXPECT_TRUE(merges[0].linear);

  // The same size keeps the texture and invalidates it before the merge.
  g_gs_active_options.pcrtc_offsets = false;
  device.MergeDisplayCircuits(textures, src, dst, {640, 448}, 0, 0, 0);
  EXPECT_EQ(device.GetMergeTexture(), merged);
  EXPECT_FALSE(device.CallsOf("MergeCircuits").back().linear);

  // When the new size cannot be had, the old merge texture stays the output.
  LogCapture log;
  device.fail_creations = 2;
  device.ClearCalls();
  device.MergeDisplayCircuits(textures, src, dst, {320, 240}, 0, 0, 0);
  EXPECT_EQ(device.GetCurrentOutput(), merged);
  EXPECT_TRUE(device.CallsOf("MergeCircuits").empty());
  EXPECT_NE(log.Text().find("320x240 texture allocation failed in ResizeTexture()"), std::string::npos);
}

TEST_F(DisplayPasses, DeinterlacePassesPlaceTheFieldAndPickTheirShaders)
{
  struct Pass
  {
    int texture; // deinterlace texture written
    int32_t shader;
    bool linear;
    GSRectF dst;
    std::array<float, 4> constants;
  };
  struct Case
  {
    const char* what;
    int32_t mode, field;
    bool offset_off;
    std::vector<Pass> passes;
    int output; // deinterlace texture that ends as the output, or -1 for the merge texture
  };
  const float h = 448;
  const Case kCases[] = {
    {"weave, second field", 0, 1, false, {{0, 0, false, {0, 2, 640, h + 2}, {1, 1 / h, h, 0.08f}}}, 0},
    {"weave without offset", 0, 1, true, {{0, 0, false, {0, 0, 640, h}, {1, 1 / h, h, 0.08f}}}, 0},
    {"bob, first field", 1, 0, false, {{0, 1, true, {0, 2, 640, h + 2}, {0, 1 / h, h, 0.08f}}}, 0},
    {"bob ignores the offset option", 1, 0, true, {{0, 1, true, {0, 2, 640, h + 2}, {0, 1 / h, h, 0.08f}}}, 0},
    {"bob, second field", 1, 1, false, {{0, 1, true, {0, 0, 640, h}, {0, 1 / h, h, 0.08f}}}, 0},
    {"blend",
     2,
     1,
     false,
     {{0, 0, false, {0, 2, 640, h + 2}, {1, 1 / h, h, 0.08f}}, {1, 2, true, {0, 0, 640, h}, {0, 1 / h, h, 0.08f}}},
     1},
    {"no deinterlacing", -1, 0, false, {}, -1},
  };
  Merge(640, 448);
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.what);
    g_gs_active_options.disable_interlace_offset = c.offset_off;
    device.DeinterlaceOutput({640, 448}, c.field, c.mode, 2.0f);
    const auto passes = device.CallsOf("ApplyInterlace");
    ASSERT_EQ(passes.size(), c.passes.size());
    for (size_t i = 0; i < passes.size(); i++)
    {
      const Pass& p = c.passes[i];
      EXPECT_EQ(passes[i].src, i == 0 ? device.GetMergeTexture() : device.GetDeinterlaceTexture(0));
      EXPECT_EQ(passes[i].dst, device.GetDeinterlaceTexture(p.texture));
      EXPECT_EQ(passes[i].src_rect, (GSRectF{0, 0, 1, 1}));
      EXPECT_EQ(passes[i].dst_rect, p.dst);
      EXPECT_EQ(passes[i].shader, p.shader);
      EXPECT_EQ(passes[i].linear, p.linear);
      EXPECT_EQ(passes[i].constants, p.constants);
    }
    EXPECT_EQ(device.GetCurrentOutput(),
              c.output < 0 ? device.GetMergeTexture() : device.GetDeinterlaceTexture(c.output));
    device.ClearCalls();
  }
}

TEST_F(DisplayPasses, AdaptiveDeinterlacingAlternatesHalvesOfADoubleHeightBuffer)
{
  Merge(640, 448);
  // The pattern is carried over every field of the process; a field value with both low bits
  // set puts it at its last step whatever earlier fields left.
  device.DeinterlaceOutput({640, 448}, 3, 3, 0.0f);
  device.ClearCalls();
  const int32_t fields[] = {0, 1, 0, 1, 0};
  const float counters[] = {0, 1, 2, 3, 0};
  for (int i = 0; i < 5; i++)
  {
    SCOPED_TRACE(i);
    device.DeinterlaceOutput({640, 448}, fields[i], 3, 0.0f);
    GSTexture* buffer = device.GetDeinterlaceTexture(2);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetWidth(), 640);
    EXPECT_EQ(buffer->GetHeight(), 896);
    const auto passes = device.CallsOf("ApplyInterlace");
    ASSERT_EQ(passes.size(), 2u);
    const bool lower = counters[i] >= 2;
    EXPECT_EQ(passes[0].dst, buffer);
    EXPECT_EQ(passes[0].dst_rect, (lower ? GSRectF{0, 448, 640, 896} : GSRectF{0, 0, 640, 448}));
    EXPECT_EQ(passes[0].shader, 3);
    EXPECT_FALSE(passes[0].linear);
    EXPECT_EQ(passes[0].constants, (std::array<float, 4>{counters[i], 1 / 896.0f, 896, 0}));
    EXPECT_EQ(passes[1].src, buffer);
    EXPECT_EQ(passes[1].dst, device.GetDeinterlaceTexture(0));
    EXPECT_EQ(passes[1].dst_rect, (GSRectF{0, 0, 640, 448}));
    EXPECT_EQ(passes[1].shader, 4);
    EXPECT_EQ(passes[1].constants, (std::array<float, 4>{counters[i], 1 / 448.0f, 448, 0}));
    EXPECT_EQ(device.GetCurrentOutput(), device.GetDeinterlaceTexture(0));
    device.ClearCalls();
  }
}

TEST_F(DisplayPasses, ShadeBoostAndFXAAPingPongBetweenTheOutputTextures)
{
  g_gs_active_options.ShadeBoost_Brightness = 50;
  g_gs_active_options.ShadeBoost_Contrast = 100;
  g_gs_active_options.ShadeBoost_Saturation = 25;
  g_gs_active_options.ShadeBoost_Gamma = 0;
  Merge(320, 200);
  GSTexture* merged = device.GetMergeTexture();
  device.ApplyShadeBoostToOutput();
  GSTexture* post = device.GetPostProcessTexture();
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(post->GetWidth(), 320);
  auto boosts = device.CallsOf("ApplyShadeBoost");
  ASSERT_EQ(boosts.size(), 1u);
  EXPECT_EQ(boosts[0].src, merged);
  EXPECT_EQ(boosts[0].dst, post);
  EXPECT_EQ(boosts[0].constants, (std::array<float, 4>{50 * 0.02f, 100 * 0.02f, 25 * 0.02f, 0}));

  // After ShadeBoost the output is the post-process texture, so FXAA writes the merge texture.
  device.ApplyFXAAToOutput();
  auto fxaa = device.CallsOf("ApplyFXAA");
  ASSERT_EQ(fxaa.size(), 1u);
  EXPECT_EQ(fxaa[0].src, post);
  EXPECT_EQ(fxaa[0].dst, merged);
  EXPECT_EQ(device.GetCurrentOutput(), merged);
  device.ApplyFXAAToOutput();
  EXPECT_EQ(device.CallsOf("ApplyFXAA").back().dst, post);
}

TEST_F(DisplayPasses, NearestPreScaleUsesWholeMultiples)
{
  struct Case
  {
    int32_t out_w, out_h, win_w, win_h;
    int32_t w, h;
  };
  constexpr Case kCases[] = {
    {640, 448, 1920, 1080, 1920, 1344},
    {2560, 1440, 1920, 1080, 1920, 1080},
    {640, 448, 640, 449, 1280, 896},
    // Beyond the largest texture the stretch covers what the pool gave.
    {64, 48, 100000, 10, 512, 512},
  };
  device.SetMaxTextureSize(2048);
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.win_w);
    if (c.w == 512)
      device.SetMaxTextureSize(512);
    Merge(c.out_w, c.out_h);
    device.ResizeOutputNearest(c.win_w, c.win_h);
    GSTexture* out = device.GetCurrentOutput();
    EXPECT_EQ(out, device.GetPostProcessTexture());
    EXPECT_EQ(out->GetWidth(), c.w);
    EXPECT_EQ(out->GetHeight(), c.h);
    const auto stretches = device.CallsOf("DoStretchRectConvert");
    ASSERT_EQ(stretches.size(), 1u);
    EXPECT_EQ(stretches[0].src, device.GetMergeTexture());
    EXPECT_EQ(stretches[0].dst_rect, (GSRectF{0, 0, float(c.w), float(c.h)}));
    EXPECT_EQ(stretches[0].key.bits, 0xF00u);
    EXPECT_FALSE(stretches[0].linear);
  }
}

TEST_F(DisplayPasses, NearestPreScaleCopiesPixels)
{
  Merge(2, 2);
  Cpu(device.GetMergeTexture())->SetPixel32(1, 0, 0xDEADBEEF);
  device.ResizeOutputNearest(5, 3);
  CpuTexture* out = Cpu(device.GetCurrentOutput());
  ASSERT_EQ(out->GetWidth(), 6);
  EXPECT_EQ(out->Pixel32(3, 0), 0xDEADBEEFu);
  EXPECT_EQ(out->Pixel32(5, 2), 0xDEADBEEFu);
  EXPECT_EQ(out->Pixel32(2, 2), 0u);
}

TEST_F(DisplayPasses, SharpeningReplacesTheOutputWithTheCASTexture)
{
  g_gs_active_options.CASSharpness = 50;
  Merge(640, 448);
  GSTexture* texture = device.GetCurrentOutput();
  GSRect src{0, 0, 640, 448};
  GSRectF uv{0, 0, 0.5f, 1};
  device.SharpenOutputCAS(texture, src, uv, GSRectF{10, 0, 1290.2f, 896}, false);
  GSTexture* cas = device.GetCASTexture();
  ASSERT_NE(cas, nullptr);
  EXPECT_EQ(texture, cas);
  EXPECT_EQ(device.GetCurrentOutput(), cas);
  EXPECT_EQ(cas->GetUsage(), U::Storage);
  EXPECT_EQ(cas->GetWidth(), 1281); // the destination's size rounded up
  EXPECT_EQ(cas->GetHeight(), 896);
  EXPECT_EQ(src, (GSRect{0, 0, 1281, 896}));
  EXPECT_EQ(uv, (GSRectF{0, 0, 1, 1}));

  const auto passes = device.CallsOf("ApplyCAS");
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_FALSE(passes[0].sharpen_only);
  const GSCASConstants& k = passes[0].cas;
  EXPECT_EQ(std::bit_cast<float>(k.const0[0]), 640.0f * (1.0f / 1281.0f));
  EXPECT_EQ(std::bit_cast<float>(k.const1[0]), -1.0f / 6.5f); // sharpness 0.5: -1 / lerp(8, 5, 0.5)
  EXPECT_EQ(std::bit_cast<float>(k.const1[2]), 8.0f * 640.0f * (1.0f / 1281.0f));
  EXPECT_EQ(k.const1[1], 0xB0ECu); // -1/6.5 as a half, with a half 0 above it
  EXPECT_EQ(k.const1[3], 0u);

  // Sharpening only keeps the size of the source rectangle and passes its offset.
  Merge(640, 448);
  texture = device.GetCurrentOutput();
  src = GSRect{8, 4, 328, 244};
  device.SharpenOutputCAS(texture, src, uv, GSRectF{0, 0, 1920, 1080}, true);
  EXPECT_EQ(device.GetCASTexture()->GetWidth(), 320);
  EXPECT_EQ(device.GetCASTexture()->GetHeight(), 240);
  EXPECT_TRUE(device.CallsOf("ApplyCAS").back().sharpen_only);
  EXPECT_EQ(device.CallsOf("ApplyCAS").back().cas.offset[0], 8);
  EXPECT_EQ(device.CallsOf("ApplyCAS").back().cas.offset[1], 4);
  EXPECT_EQ(std::bit_cast<float>(device.CallsOf("ApplyCAS").back().cas.const0[0]), 1.0f);
}

TEST_F(DisplayPasses, FailedSharpeningLeavesThePictureAsItWas)
{
  Merge(64, 64);
  GSTexture* merged = device.GetCurrentOutput();
  GSTexture* texture = merged;
  GSRect src{0, 0, 64, 64};
  GSRectF uv{0, 0, 1, 1};
  LogCapture log;
  device.cas_succeeds = false;
  device.SharpenOutputCAS(texture, src, uv, GSRectF{0, 0, 128, 128}, false);
  EXPECT_EQ(texture, merged);
  EXPECT_EQ(src, (GSRect{0, 0, 64, 64}));
  EXPECT_NE(log.Text().find("Applying CAS failed."), std::string::npos);

  // A new size that cannot be allocated: no pass, a log line. The size is capped first.
  device.fail_creations = 1;
  device.ClearCalls();
  device.SharpenOutputCAS(texture, src, uv, GSRectF{0, 0, 99999, 64}, false);
  EXPECT_EQ(device.CallsOf("CreateBackendTexture").at(0).width, 4096);
  EXPECT_TRUE(device.CallsOf("ApplyCAS").empty());
  EXPECT_EQ(texture, merged);
  EXPECT_NE(log.Text().find("Failed to allocate CAS RW texture."), std::string::npos);
}

TEST_F(DisplayPasses, ReleasingDisplayTexturesForgetsTheOutput)
{
  Merge(32, 32);
  device.DeinterlaceOutput({32, 32}, 0, 2, 0);
  device.ApplyFXAAToOutput();
  const int live_before = CpuTexture::live;
  device.ReleaseDisplayTextures();
  EXPECT_EQ(CpuTexture::live, live_before - 4); // merge, two deinterlace, post-process
  EXPECT_EQ(device.GetCurrentOutput(), nullptr);
  EXPECT_EQ(device.GetDeinterlaceTexture(1), nullptr);
}

TEST(CasSetup, HalfConversionRoundsTowardZero)
{
  struct Case
  {
    float value;
    uint16_t half;
  };
  const Case kCases[] = {
    {0.0f, 0x0000},   {-0.0f, 0x8000},     {1.0f, 0x3C00},      {-2.0f, 0xC000},  {65504.0f, 0x7BFF},
    {1e6f, 0x7C00},   {6.1035156e-5f, 0x0400}, {5.9604645e-8f, 0x0001}, {1e-9f, 0x0000},
    {1.00097656f, 0x3C01}, {1.00146484f, 0x3C01}, // between two halves: the smaller one
  };
  for (const Case& c : kCases)
    EXPECT_EQ(FfxHalfFromFloat(c.value), c.half) << c.value;
}
