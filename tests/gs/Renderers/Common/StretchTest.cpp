#include "DeviceFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using F = GSTextureFormat;
using U = GSTextureUsage;
using SC = ShaderConvert;

class Stretches : public DeviceTest
{
protected:
  RecordingDevice::Call OnlyStretch()
  {
    const auto stretches = device.CallsOf("DoStretchRectConvert");
    EXPECT_EQ(stretches.size(), 1u);
    device.ClearCalls();
    return stretches.empty() ? RecordingDevice::Call{} : stretches[0];
  }
};

// The conversion between formats, from the format table (depth-like: depth-stencil and R32F).
struct FormatCase
{
  F src, dst;
  int32_t color_bits, depth_bits;
  SC shader;
  uint8_t mask;
  bool depth_bit;
  bool linear; // what reaches the back end when linear is asked for
};
constexpr FormatCase kFormatCases[] = {
  {F::Color, F::Color, 32, 16, SC::COPY, 0xF, false, true},
  {F::Color, F::DepthStencil, 32, 32, SC::RGBA8_TO_DEPTH32, 0xF, true, false},
  {F::Color, F::Float32, 32, 32, SC::RGBA8_TO_DEPTH32, 0xF, false, false},
  {F::Color, F::DepthStencil, 32, 24, SC::RGBA8_TO_DEPTH24, 0xF, true, false},
  {F::Color, F::DepthStencil, 32, 16, SC::RGBA8_TO_DEPTH16, 0xF, true, false},
  {F::Color, F::DepthStencil, 16, 16, SC::RGB5A1_TO_DEPTH16, 0xF, true, false},
  {F::DepthStencil, F::DepthStencil, 32, 32, SC::DEPTH_COPY, 0xF, true, true},
  {F::Float32, F::DepthStencil, 32, 24, SC::DEPTH32_TO_DEPTH24, 0xF, true, true},
  {F::DepthStencil, F::Float32, 32, 24, SC::DEPTH32_TO_DEPTH24, 0xF, false, true},
  {F::DepthStencil, F::Color, 32, 32, SC::DEPTH32_TO_RGBA8, 0xF, false, true},
  {F::DepthStencil, F::Color, 32, 24, SC::DEPTH32_TO_RGB8, 0x7, false, true},
  {F::Float32, F::Color, 16, 16, SC::DEPTH16_TO_RGB5A1, 0xF, false, true},
};

} // namespace

TEST_F(Stretches, FormatsChooseShaderMaskAndFiltering)
{
  for (const FormatCase& c : kFormatCases)
  {
    SCOPED_TRACE(GetShaderConvertMacroName(c.shader));
    CpuTexture src(U::RenderTarget, 8, 8, 1, c.src);
    CpuTexture dst(U::RenderTarget, 8, 8, 1, c.dst);
    const GSRectF src_rect{0.25f, 0, 1, 0.5f};
    const GSRectF dst_rect{1, 2, 5, 6};
    device.StretchRectBetweenFormats(&src, src_rect, &dst, dst_rect, true, c.color_bits, c.depth_bits);
    RecordingDevice::Call call = OnlyStretch();
    EXPECT_EQ(call.key, GSConvertKey(c.shader, c.mask, c.depth_bit));
    EXPECT_EQ(call.linear, c.linear);
    EXPECT_EQ(call.src_rect, src_rect);
    EXPECT_EQ(call.dst_rect, dst_rect);

    // The masked form: the caller's mask applies to plain copies only, and it never filters.
    device.StretchRectBetweenFormatsMasked(&src, src_rect, &dst, dst_rect, true, false, true, false, c.color_bits,
                                           c.depth_bits);
    call = OnlyStretch();
    EXPECT_EQ(call.key, GSConvertKey(c.shader, c.shader == SC::COPY ? 0x5 : c.mask, c.depth_bit));
    EXPECT_FALSE(call.linear);

    // The whole-source and full forms only fill in the rectangles.
    device.StretchRectBetweenFormatsFull(&src, &dst, true, c.color_bits, c.depth_bits);
    call = OnlyStretch();
    EXPECT_EQ(call.src_rect, (GSRectF{0, 0, 1, 1}));
    EXPECT_EQ(call.dst_rect, (GSRectF{0, 0, 8, 8}));
    EXPECT_EQ(call.key, GSConvertKey(c.shader, c.mask, c.depth_bit));
  }
}

TEST_F(Stretches, FormatChosenCopies)
{
  struct Case
  {
    F src, dst;
    uint32_t key;
  };
  constexpr Case kCases[] = {
    {F::Color, F::Color, 0xF00},
    {F::Color, F::DepthStencil, 0x10F00 | uint32_t(SC::RGBA8_TO_DEPTH32)},
    {F::Color, F::Float32, 0xF00 | uint32_t(SC::RGBA8_TO_DEPTH32)},
    {F::DepthStencil, F::DepthStencil, 0x10F00 | uint32_t(SC::DEPTH_COPY)},
    {F::DepthStencil, F::Float32, 0xF00 | uint32_t(SC::DEPTH_COPY)},
    {F::Float32, F::Color, 0xF00 | uint32_t(SC::DEPTH32_TO_RGBA8)},
  };
  for (const Case& c : kCases)
  {
    CpuTexture src(U::RenderTarget, 2, 2, 1, c.src);
    CpuTexture dst(U::RenderTarget, 2, 2, 1, c.dst);
    EXPECT_EQ(GSDevice::FormatCopyKey(&src, &dst).bits, c.key);
  }
}

TEST_F(Stretches, DepthToColourWithTwentyFourBitsKeepsTheTargetAlpha)
{
  CpuTexture depth(U::DepthStencil, 2, 2, 1, F::DepthStencil);
  CpuTexture color(U::RenderTarget, 2, 2, 1, F::Color);
  depth.Fill32(0x12345678);
  color.Fill32(0xAA000000);
  device.StretchRectBetweenFormatsFull(&depth, &color, false, 32, 24);
  EXPECT_EQ(color.Pixel32(1, 1), 0xAA345678u);
}

TEST_F(Stretches, BatchesTakeTheMaskTheShaderCallsFor)
{
  CpuTexture a(U::Sampled, 4, 4, 1, F::Color);
  CpuTexture b(U::Sampled, 4, 4, 1, F::Color);
  CpuTexture dst(U::RenderTarget, 8, 8, 1, F::Color);
  const GSDevice::MultiStretchRect rects[] = {
    {{0, 0, 1, 1}, {0, 0, 4, 4}, &a, 0, 0x3},
    {{0, 0, 1, 1}, {4, 4, 8, 8}, &b, 1, 0xC},
  };
  struct Case
  {
    SC shader;
    uint32_t key_bits_in; // extra bits the caller sets
    uint32_t first, second; // keys of the two stretches
  };
  const Case kCases[] = {
    // COPY and RTA_CORRECTION take the first record's mask for every record.
    {SC::COPY, 0x2FF00, 0x300, 0x300},
    {SC::RTA_CORRECTION, 0, 0x309, 0x309},
    // Colour-to-depth shaders mark their linear records with the second variant.
    {SC::RGBA8_TO_DEPTH24, 0x10000, 0x10F12, 0x30F12},
    {SC::DEPTH32_TO_RGB8, 0, 0x70F, 0x70F},
    {SC::DEPTH_COPY, 0x10000, 0x10F01, 0x10F01},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(GetShaderConvertMacroName(c.shader));
    device.DoMultiStretchRects(rects, 2, &dst, GSConvertKey(uint32_t(c.shader) | c.key_bits_in));
    const auto calls = device.CallsOf("DoStretchRectConvert");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].key.bits, c.first);
    EXPECT_EQ(calls[1].key.bits, c.second);
    EXPECT_EQ(calls[0].src, &a);
    EXPECT_EQ(calls[1].dst_rect, rects[1].dst_rect);
    EXPECT_FALSE(calls[0].linear);
    EXPECT_TRUE(calls[1].linear);
    device.ClearCalls();
  }
  device.DoMultiStretchRects(rects, 0, &dst, GSConvertKey(0xF00));
  EXPECT_TRUE(device.calls.empty());
}

TEST(StretchBatches, SortingGroupsRecordsOfOneTextureThenByFiltering)
{
  CpuTexture a(U::Sampled, 1, 1, 1, F::Color);
  CpuTexture b(U::Sampled, 1, 1, 1, F::Color);
  std::vector<GSDevice::MultiStretchRect> rects = {
    {{}, {0, 0, 0, 0}, &b, 1, 0}, {{}, {1, 0, 0, 0}, &a, 0, 0}, {{}, {2, 0, 0, 0}, &b, 0, 0},
    {{}, {3, 0, 0, 0}, &a, 1, 0}, {{}, {4, 0, 0, 0}, &a, 0, 0},
  };
  GSDevice::SortMultiStretchRects(rects.data(), static_cast<uint32_t>(rects.size()));
  std::vector<float> order;
  for (const auto& r : rects)
    order.push_back(r.dst_rect.left);
  EXPECT_EQ(order, (std::vector<float>{2, 0, 1, 4, 3}));
}

TEST_F(Stretches, DepthColourCopiesTakeAPooledR32FTexture)
{
  CpuTexture depth(U::DepthStencil, 64, 32, 1, F::DepthStencil);
  device.CopyToDepthColorTexture(&depth, GSRect{16, 8, 32, 16});
  GSTexture* copy = device.GetDepthColorTexture();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetUsage(), U::FeedbackTarget);
  EXPECT_EQ(copy->GetFormat(), F::Float32);
  EXPECT_EQ(copy->GetWidth(), 64);
  const RecordingDevice::Call call = OnlyStretch();
  EXPECT_EQ(call.src_rect, (GSRectF{0.25f, 0.25f, 0.5f, 0.5f}));
  EXPECT_EQ(call.dst_rect, (GSRectF{16, 8, 32, 16}));
  EXPECT_EQ(call.key, GSConvertKey(SC::DEPTH_COPY, 0xF));
  EXPECT_FALSE(call.linear);

  // A second copy before the release hands the first back instead of losing it.
  device.CopyToDepthColorTexture(&depth, GSRect{0, 0, 64, 32});
  EXPECT_EQ(device.GetDepthColorTexture(), copy);
  device.ReleaseDepthColorTexture();
  EXPECT_EQ(device.GetDepthColorTexture(), nullptr);
  EXPECT_TRUE(device.ListsInPool(copy));

  device.ClearTexturePools();
  device.ClearCalls();
  device.fail_creations = 2;
  device.CopyToDepthColorTexture(&depth, GSRect{0, 0, 64, 32});
  EXPECT_EQ(device.GetDepthColorTexture(), nullptr);
  EXPECT_TRUE(device.CallsOf("DoStretchRectConvert").empty());
}
