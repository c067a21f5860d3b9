#include "gs/Renderers/Vulkan/VulkanUtilityFixture.h"

#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kPassW = 8;
constexpr int32_t kPassH = 4;
constexpr GSRectF kPassWhole = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr GSRectF kPassTarget = {0.0f, 0.0f, static_cast<float>(kPassW), static_cast<float>(kPassH)};

void ExpectNear(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, int tolerance)
{
  ASSERT_EQ(actual.size(), expected.size());
  int worst = 0;
  size_t at = 0;
  for (size_t i = 0; i < actual.size(); i++)
  {
    const int diff = std::abs(static_cast<int>(actual[i]) - static_cast<int>(expected[i]));
    if (diff > worst)
    {
      worst = diff;
      at = i;
    }
  }
  EXPECT_LE(worst, tolerance) << "at byte " << at << ": " << int(actual[at]) << " for " << int(expected[at]);
}

// Circuit 1 over a base by a GS alpha (0x80 is 1.0): colour blended, alpha the GS alpha.
std::vector<uint8_t> Blend(const std::vector<uint8_t>& top, const std::vector<uint8_t>& base, int fixed_alpha)
{
  std::vector<uint8_t> out(top.size());
  for (size_t i = 0; i < top.size(); i += 4)
  {
    const double a = std::min((fixed_alpha >= 0 ? fixed_alpha : top[i + 3]) / 128.0, 1.0);
    for (int ch = 0; ch < 3; ch++)
      out[i + ch] = Unorm8((top[i + ch] * a + base[i + ch] * (1.0 - a)) / 255.0);
    out[i + 3] = Unorm8(a);
  }
  return out;
}

std::vector<uint8_t> FillPixels(uint32_t color, int32_t count)
{
  std::vector<uint8_t> out(count * 4);
  for (int32_t i = 0; i < count; i++)
    std::memcpy(&out[i * 4], &color, 4);
  return out;
}

const GSRectF kRects[3] = {kPassTarget, kPassTarget, kPassTarget};
const GSRectF kSourceRects[3] = {kPassWhole, kPassWhole, kPassWhole};

struct MergeCase
{
  const char* name;
  uint64_t pmode;
  bool with_circuit2;
};

// PMODE: bit 0 EN1, bit 1 EN2, bit 5 MMOD, bit 7 SLBG, bits 8-15 ALP.
TEST_F(VulkanUtilityTest, MergeBlendsCircuitOneOverCircuitTwoOrTheBackground)
{
  const uint32_t background = 0x00336699;
  const std::vector<uint8_t> c1_data = RandomBytes(kPassW * kPassH * 4, 31);
  const std::vector<uint8_t> c2_data = RandomBytes(kPassW * kPassH * 4, 32);
  const MergeCase cases[] = {
    {"circuit 1 only, its own alpha", 0x1, false},
    {"circuit 2 copied, circuit 1 at ALP 0x40", 0x3 | 0x20 | 0x4000, true},
    {"circuit 2 replaced by the background", 0x3 | 0x80, true},
  };
  for (const MergeCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::unique_ptr<GSTextureVK> c1 = MakeTexture(GSTextureFormat::Color, kPassW, kPassH, c1_data);
    std::unique_ptr<GSTextureVK> c2 = MakeTexture(GSTextureFormat::Color, kPassW, kPassH, c2_data);
    std::unique_ptr<GSTextureVK> merged = MakeTexture(GSTextureFormat::Color, kPassW, kPassH, {});
    GSTexture* sources[3] = {c1.get(), c.with_circuit2 ? c2.get() : nullptr, nullptr};
    const int alp = static_cast<int>((c.pmode >> 8) & 0xFF);
    const uint32_t bg = background | static_cast<uint32_t>(alp) << 24;
    Device().MergeCircuits(sources, kSourceRects, merged.get(), kRects, c.pmode, 0, bg, false);

    const bool circuit2_shown = c.with_circuit2 && !(c.pmode & 0x80);
    const std::vector<uint8_t> base = circuit2_shown ? c2_data : FillPixels(bg, kPassW * kPassH);
    const std::vector<uint8_t> expected = Blend(c1_data, base, (c.pmode & 0x20) ? alp : -1);
    ExpectNear(Finish(*merged), expected, 1);
    EXPECT_EQ(merged->GetLayout(), GSTextureVK::Layout::ShaderReadOnly);
  }
}

TEST_F(VulkanUtilityTest, DeinterlaceModesWeaveBobAndBlendFields)
{
  const std::vector<uint8_t> field = RandomBytes(kPassW * kPassH * 4, 41);
  const std::vector<uint8_t> previous = RandomBytes(kPassW * kPassH * 4, 42);
  const std::array<float, 4> constants = {1.0f, 1.0f / kPassH, static_cast<float>(kPassH), 0.08f};
  const size_t row = kPassW * 4;

  // Weave: the odd lines of field 1 are written, the even lines keep the previous picture.
  {
    std::unique_ptr<GSTextureVK> src = MakeTexture(GSTextureFormat::Color, kPassW, kPassH, field);
    std::unique_ptr<GSTextureVK> dst = MakeTexture(GSTextureFormat::Color, kPassW, kPassH, previous);
    Device().ApplyInterlace(src.get(), kPassWhole, dst.get(), kPassTarget, 0, false, constants);
    std::vector<uint8_t> expected = previous;
    for (int y = 1; y < kPassH; y += 2)
      std::memcpy(&expected[y * row], &field[y * row], row);
    EXPECT_EQ(Finish(*dst), expected);
  }
  // Bob: the whole field (sampled at texel centres, so linear filtering changes nothing).
  {
    std::unique_ptr<GSTextureVK> src = MakeTexture(GSTextureFormat::Color, kPassW, kPassH, field);
    std::unique_ptr<GSTextureVK> dst = MakeTexture(GSTextureFormat::Color, kPassW, kPassH, previous);
    Device().ApplyInterlace(src.get(), kPassWhole, dst.get(), kPassTarget, 1, true, constants);
    ExpectNear(Finish(*dst), field, 1);
  }
  // Blend: each line averaged with the one above; the top line with itself.
  {
    std::unique_ptr<GSTextureVK> src = MakeTexture(GSTextureFormat::Color, kPassW, kPassH, field);
    std::unique_ptr<GSTextureVK> dst = MakeTexture(GSTextureFormat::Color, kPassW, kPassH, {});
    Device().ApplyInterlace(src.get(), kPassWhole, dst.get(), kPassTarget, 2, true, constants);
    std::vector<uint8_t> expected(field.size());
    for (int y = 0; y < kPassH; y++)
      for (size_t i = 0; i < row; i++)
        expected[y * row + i] = Unorm8((field[y * row + i] + field[std::max(y - 1, 0) * row + i]) / 2.0 / 255.0);
    ExpectNear(Finish(*dst), expected, 1);
  }
}

TEST_F(VulkanUtilityTest, AdaptiveDeinterlaceKeepsStillLinesAndInterpolatesMovingOnes)
{
  // A field buffer of twice the height: rows 0-3 the current field (counter 1: odd lines are
  // its own), rows 4-7 the previous one. Column 0 is still (the previous field matches the
  // interpolation), column 1 moved.
  const uint32_t grey = 0xFF808080, white = 0xFFFFFFFF, black = 0xFF000000;
  std::vector<uint8_t> buffer = FillPixels(grey, 2 * kPassH * 2);
  auto set = [&](int x, int y, uint32_t c) { std::memcpy(&buffer[(y * 2 + x) * 4], &c, 4); };
  for (int y = 4; y < 8; y++)
    set(1, y, white);
  set(1, 1, black);
  set(1, 3, black);
  std::unique_ptr<GSTextureVK> src = MakeTexture(GSTextureFormat::Color, 2, 2 * kPassH, buffer);
  std::unique_ptr<GSTextureVK> dst = MakeTexture(GSTextureFormat::Color, 2, kPassH, {});
  Device().ApplyInterlace(src.get(), kPassWhole, dst.get(), {0.0f, 0.0f, 2.0f, static_cast<float>(kPassH)}, 4, false,
                          {1.0f, 1.0f / kPassH, static_cast<float>(kPassH), 0.0f});
  const std::vector<uint8_t> out = Finish(*dst);
  auto at = [&](int x, int y) {
    uint32_t c;
    std::memcpy(&c, &out[(y * 2 + x) * 4], 4);
    return c;
  };
  for (int y = 0; y < kPassH; y++)
    EXPECT_EQ(at(0, y), grey) << y;
  EXPECT_EQ(at(1, 1), black);
  EXPECT_EQ(at(1, 3), black);
  EXPECT_EQ(at(1, 2), black); // the previous white line moved: interpolated from black and black
}

TEST_F(VulkanUtilityTest, ShadeBoostAppliesBrightnessContrastSaturationAndGamma)
{
  const std::vector<uint8_t> src_data = RandomBytes(kPassW * kPassH * 4, 51);
  const std::array<float, 4> params = {1.2f, 0.9f, 0.5f, 1.25f};
  std::unique_ptr<GSTextureVK> src = MakeTexture(GSTextureFormat::Color, kPassW, kPassH, src_data);
  std::unique_ptr<GSTextureVK> dst = MakeTexture(GSTextureFormat::Color, kPassW, kPassH, {});
  Device().ApplyShadeBoost(src.get(), dst.get(), params);

  std::vector<uint8_t> expected(src_data.size());
  for (size_t i = 0; i < src_data.size(); i += 4)
  {
    double rgb[3];
    for (int ch = 0; ch < 3; ch++)
      rgb[ch] = src_data[i + ch] / 255.0 * params[0];
    const double luma = rgb[0] * 0.299 + rgb[1] * 0.587 + rgb[2] * 0.114;
    for (int ch = 0; ch < 3; ch++)
    {
      double v = luma + (rgb[ch] - luma) * params[2];
      v = (v - 0.5) * params[1] + 0.5;
      v = std::pow(std::max(v, 0.0), 1.0 / params[3]);
      expected[i + ch] = Unorm8(v);
    }
    expected[i + 3] = src_data[i + 3];
  }
  ExpectNear(Finish(*dst), expected, 1);
}

TEST_F(VulkanUtilityTest, FXAAAndCASLeaveFlatPicturesAlone)
{
  const std::vector<uint8_t> flat = FillPixels(0xFF4080C0, 32 * 32);
  std::unique_ptr<GSTextureVK> src = MakeTexture(GSTextureFormat::Color, 32, 32, flat);
  std::unique_ptr<GSTextureVK> fxaa = MakeTexture(GSTextureFormat::Color, 32, 32, {});
  std::unique_ptr<GSTextureVK> cas = MakeTexture(GSTextureFormat::Color, 32, 32, {}, GSTextureUsage::Storage);
  Device().ApplyFXAA(src.get(), fxaa.get());
  GSCASConstants constants = {};
  const float peak = -0.125f;
  std::memcpy(&constants.const1[0], &peak, 4);
  EXPECT_TRUE(Device().ApplyCAS(src.get(), cas.get(), true, constants));
  EXPECT_EQ(Finish(*fxaa), flat);
  ExpectNear(Download(*cas), flat, 1);
}

TEST_F(VulkanUtilityTest, CASSteepensAnEdgeAndLeavesFlatAreas)
{
  // A soft vertical edge: 64 on the left, 192 on the right, 128 between.
  std::vector<uint8_t> data(16 * 16 * 4);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
    {
      const uint8_t v = x < 7 ? 64 : x == 7 ? 128 : 192;
      const uint8_t texel[4] = {v, v, v, 255};
      std::memcpy(&data[(y * 16 + x) * 4], texel, 4);
    }
  std::unique_ptr<GSTextureVK> src = MakeTexture(GSTextureFormat::Color, 16, 16, data);
  std::unique_ptr<GSTextureVK> dst = MakeTexture(GSTextureFormat::Color, 16, 16, {}, GSTextureUsage::Storage);
  GSCASConstants constants = {};
  const float peak = -0.2f;
  std::memcpy(&constants.const1[0], &peak, 4);
  Device().ApplyCAS(src.get(), dst.get(), true, constants);
  const std::vector<uint8_t> out = Finish(*dst);
  auto at = [&](int x) { return static_cast<int>(out[(8 * 16 + x) * 4]); };
  for (int x = 0; x < 5; x++)
    EXPECT_NEAR(at(x), 64, 1) << x;
  for (int x = 10; x < 16; x++)
    EXPECT_NEAR(at(x), 192, 1) << x;
  // Beside the edge the picture moves away from the middle, so the step is steeper.
  EXPECT_LT(at(6), 64);
  EXPECT_NEAR(at(7), 128, 1);
  EXPECT_GT(at(8), 192);
}

TEST_F(VulkanUtilityTest, DisplayFiltersDrawIntoATexture)
{
  const std::vector<uint8_t> src_data = RandomBytes(kPassW * kPassH * 4, 61);
  std::unique_ptr<GSTextureVK> src = MakeTexture(GSTextureFormat::Color, kPassW, kPassH, src_data);
  std::unique_ptr<GSTextureVK> copy = MakeTexture(GSTextureFormat::Color, kPassW, kPassH, {});
  std::unique_ptr<GSTextureVK> scanlines = MakeTexture(GSTextureFormat::Color, kPassW, kPassH, {});
  Device().PresentRectToDisplay(src.get(), kPassWhole, copy.get(), kPassTarget, DisplayShader::COPY, 0.0f, false);
  Device().PresentRectToDisplay(src.get(), kPassWhole, scanlines.get(), kPassTarget, DisplayShader::SCANLINE, 0.0f, false);
  EXPECT_EQ(Finish(*copy), src_data);
  std::vector<uint8_t> expected = src_data;
  for (int y = 1; y < kPassH; y += 2)
    for (int i = 0; i < kPassW * 4; i++)
      if (i % 4 != 3)
        expected[y * kPassW * 4 + i] = Unorm8(src_data[y * kPassW * 4 + i] / 2.0 / 255.0);
  ExpectNear(Download(*scanlines), expected, 1);
}

} // namespace
