#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "common/LogRecorder.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Target = GSTextureCache::Target;

// Refreshes over the recording device, whose stretches copy texels unconverted: what reaches a
// target's texture is what was read from local memory, with the conversion's key recorded.
class TargetRefreshTest : public TextureCacheTest
{
protected:
  // Fills a rectangle of a layout with pixel values f(x, y).
  template <typename F>
  void Fill(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect, F f)
  {
    for (int32_t y = rect.top; y < rect.bottom; y++)
    {
      for (int32_t x = rect.left; x < rect.right; x++)
        g_gs_format_table[psm].write_pixel(mem, x, y, f(x, y), bp, bw);
    }
  }

  std::vector<RecordingDevice::Call> Draws() { return device.CallsOf("DoStretchRectConvert"); }
};

TEST_F(TargetRefreshTest, NothingDirtyOnlyResetsTheAge)
{
  Target* t = MakeTarget(0, 1, GSPsm::C_32, Target::RenderTarget, 64, 32);
  t->age = 5;
  device.ClearCalls();
  t->RefreshFromMemory(false);
  EXPECT_EQ(t->age, 0);
  EXPECT_TRUE(device.calls.empty());
}

TEST_F(TargetRefreshTest, DepthRegionsAreDroppedWhileDepthIsOff)
{
  Target* t = MakeTarget(0, 1, GSPsm::Z_32, Target::DepthStencil, 64, 32);
  t->AddDirtyRegion({0, 0, 64, 32}, GSPsm::Z_32, 1, 0xF, false);
  g_gs_active_options.UserHacks_DisableDepthSupport = true;
  device.ClearCalls();
  t->RefreshFromMemory(false);
  EXPECT_TRUE(t->dirty.empty());
  EXPECT_TRUE(device.calls.empty());
}

TEST_F(TargetRefreshTest, LowAlphaCoveringTheValidAreaIsKeptDoubled)
{
  Target* t = MakeTarget(0, 1, GSPsm::C_32, Target::RenderTarget, 64, 32);
  Fill(0, 1, GSPsm::C_32, {0, 0, 64, 32}, [](int x, int y) { return uint32_t(0x20 + x + y) << 24 | x << 8 | y; });
  t->AddDirtyRegion({0, 0, 64, 32}, GSPsm::C_32, 1, 0xF, false);
  device.ClearCalls();
  t->RefreshFromMemory(false);
  EXPECT_TRUE(t->alpha_corrected);
  EXPECT_EQ(t->alpha_min, 0x20);
  EXPECT_EQ(t->alpha_max, 0x20 + 63 + 31);
  EXPECT_TRUE(t->alpha_range);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].key.Shader(), ShaderConvert::RTA_CORRECTION);
  EXPECT_EQ(Draws()[0].dst_rect, (GSRectF{0, 0, 64, 32}));
  EXPECT_EQ(Cpu(t->texture)->Pixel32(5, 7), uint32_t(0x20 + 12) << 24 | 5 << 8 | 7);
  EXPECT_TRUE(t->dirty.empty());

  // Alpha 200 arrives: the texture is put back to plain alpha first, then copied over.
  Fill(0, 1, GSPsm::C_32, {0, 0, 8, 8}, [](int, int) { return 0xC8000000u; });
  t->AddDirtyRegion({0, 0, 8, 8}, GSPsm::C_32, 1, 0xF, false);
  device.ClearCalls();
  t->RefreshFromMemory(false);
  EXPECT_FALSE(t->alpha_corrected);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].key, GSConvertKey(0xF0A));
  EXPECT_EQ(draws[1].key.Shader(), ShaderConvert::COPY);
  EXPECT_EQ(t->alpha_min, 0x20);
  EXPECT_EQ(t->alpha_max, 0xC8);

  // The caller can keep a refresh from correcting.
  Target* u = MakeTarget(0x40, 1, GSPsm::C_32, Target::RenderTarget, 64, 32);
  Fill(0x40, 1, GSPsm::C_32, {0, 0, 64, 32}, [](int, int) { return 0x40000000u; });
  u->AddDirtyRegion({0, 0, 64, 32}, GSPsm::C_32, 1, 0xF, false);
  u->RefreshFromMemory(true);
  EXPECT_FALSE(u->alpha_corrected);
}

TEST_F(TargetRefreshTest, PartOfTheValidAreaIsNotCorrected)
{
  Target* t = MakeTarget(0, 1, GSPsm::C_32, Target::RenderTarget, 64, 32);
  Fill(0, 1, GSPsm::C_32, {0, 0, 64, 32}, [](int, int) { return 0x40000000u; });
  t->AddDirtyRegion({8, 8, 24, 16}, GSPsm::C_32, 1, 0xF, false);
  device.ClearCalls();
  t->RefreshFromMemory(false);
  EXPECT_FALSE(t->alpha_corrected);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].key.Shader(), ShaderConvert::COPY);
  // One region that is not the whole valid area widens the alpha range.
  EXPECT_EQ(t->alpha_min, 0);
  EXPECT_EQ(t->alpha_max, 0x40);
}

TEST_F(TargetRefreshTest, TwentyFourBitTargetsKeepTheirAlpha)
{
  Target* t = MakeTarget(0, 1, GSPsm::C_24, Target::RenderTarget, 64, 32);
  Fill(0, 1, GSPsm::C_24, {0, 0, 64, 32}, [](int x, int y) { return uint32_t(x * 4 + y); });
  t->AddDirtyRegion({0, 0, 64, 32}, GSPsm::C_24, 1, 0x7, false);
  Cpu(t->texture)->ResolvePendingState();
  Cpu(t->texture)->Fill32(0x99000000);
  device.ClearCalls();
  t->RefreshFromMemory(false);
  EXPECT_FALSE(t->alpha_corrected);
  EXPECT_EQ(t->alpha_min, 128);
  EXPECT_EQ(t->alpha_max, 128);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].key.WriteMask(), 0x7);
  EXPECT_EQ(Cpu(t->texture)->Pixel32(3, 2), 0x99000000u | 14);
}

TEST_F(TargetRefreshTest, DepthIsDrawnWithTheConversionOfItsFormat)
{
  struct Case
  {
    uint32_t psm;
    ShaderConvert shader;
  };
  constexpr Case kCases[] = {
    {GSPsm::Z_32, ShaderConvert::RGBA8_TO_DEPTH32},
    {GSPsm::Z_24, ShaderConvert::RGBA8_TO_DEPTH24},
    {GSPsm::Z_16, ShaderConvert::RGB5A1_TO_DEPTH16},
    {GSPsm::Z_16S, ShaderConvert::RGB5A1_TO_DEPTH16},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.psm);
    Target* t = MakeTarget(0, 1, c.psm, Target::DepthStencil, 64, 64, 2.0f);
    t->AddDirtyRegion({0, 0, 32, 32}, c.psm, 1, 0x7, true);
    device.ClearCalls();
    t->RefreshFromMemory(false);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].key, GSConvertKey(c.shader, 0xF, true));
    // Depth is never filtered.
    EXPECT_FALSE(Draws()[0].linear);
    EXPECT_EQ(Draws()[0].dst_rect, (GSRectF{0, 0, 64, 64}));
    RemoveTarget(*cache, t);
  }
}

TEST_F(TargetRefreshTest, RegionsAreFilteredWhereTheOptionsAsk)
{
  struct Case
  {
    float scale;
    uint8_t bilinear;
    bool req_linear;
    bool linear;
  };
  constexpr Case kCases[] = {
    {2.0f, 0, true, true},   {2.0f, 0, false, false}, {2.0f, 1, false, true},
    {2.0f, 2, true, false},  {1.0f, 1, true, false},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(testing::Message() << c.scale << " " << int(c.bilinear) << " " << c.req_linear);
    g_gs_active_options.UserHacks_BilinearHack = c.bilinear;
    Target* t = MakeTarget(0, 1, GSPsm::C_32, Target::RenderTarget, 64, 32, c.scale);
    t->AddDirtyRegion({0, 0, 16, 16}, GSPsm::C_32, 1, 0xF, c.req_linear);
    device.ClearCalls();
    t->RefreshFromMemory(false);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].linear, c.linear);
    RemoveTarget(*cache, t);
  }
}

TEST_F(TargetRefreshTest, ReadsGoStraightIntoAMappedTextureOrThroughTheScratch)
{
  Fill(0, 2, GSPsm::C_16, {0, 0, 128, 64}, [](int x, int y) { return uint32_t(x * 7 + y * 131) & 0xFFFF; });
  std::vector<uint8_t> contents[2];
  for (const bool mappable : {true, false})
  {
    SCOPED_TRACE(mappable);
    // The upload texture the refresh will take from the pool, from an earlier frame.
    device.ClearTexturePools();
    GSTexture* upload = device.GetPooledTexture(80, 48, 1, GSTextureFormat::Color, false);
    Cpu(upload)->mappable = mappable;
    device.ReturnToPool(upload);
    device.AgeTexturePools();

    Target* t = MakeTarget(0, 2, GSPsm::C_16, Target::RenderTarget, 128, 64);
    t->AddDirtyRegion({16, 8, 96, 56}, GSPsm::C_16, 2, 0xF, false);
    t->RefreshFromMemory(true);
    EXPECT_EQ(Cpu(upload)->maps, mappable ? 1 : 0);
    EXPECT_EQ(Cpu(upload)->uploads, mappable ? 0 : 1);
    contents[mappable] = Cpu(t->texture)->contents;
    RemoveTarget(*cache, t);
  }
  EXPECT_EQ(contents[0], contents[1]);
}

TEST_F(TargetRefreshTest, LargeReadsAllocateTheirOwnScratch)
{
  // 2048 x 1200 texels are more than the shared scratch holds.
  Target* t = MakeTarget(0, 32, GSPsm::C_32, Target::RenderTarget, 2048, 1200);
  GSTexture* upload = device.GetPooledTexture(2048, 1200, 1, GSTextureFormat::Color, false);
  Cpu(upload)->mappable = false;
  device.ReturnToPool(upload);
  device.AgeTexturePools();
  Fill(0, 32, GSPsm::C_32, {2040, 1190, 2048, 1200}, [](int x, int y) { return uint32_t(x ^ y << 12) | 0xFF000000; });
  t->AddDirtyRegion({0, 0, 2048, 1200}, GSPsm::C_32, 32, 0xF, false);
  t->RefreshFromMemory(false);
  EXPECT_TRUE(t->dirty.empty());
  EXPECT_EQ(Cpu(upload)->uploads, 1);
  EXPECT_EQ(Cpu(t->texture)->Pixel32(2047, 1199), uint32_t(2047 ^ 1199 << 12) | 0xFF000000);
}

TEST_F(TargetRefreshTest, ARefreshWithoutAnUploadTextureKeepsItsRegions)
{
  Target* t = MakeTarget(0, 1, GSPsm::C_32, Target::RenderTarget, 64, 32);
  t->AddDirtyRegion({0, 0, 32, 32}, GSPsm::C_32, 1, 0xF, false);
  LogRecorder log;
  device.fail_creations = 2;
  t->RefreshFromMemory(false);
  EXPECT_NE(log.Text().find("Failed to allocate 32x32 for update source"), std::string::npos) << log.Text();
  EXPECT_EQ(t->dirty.size(), 1u);
  t->RefreshFromMemory(false);
  EXPECT_TRUE(t->dirty.empty());
}

TEST_F(TargetRefreshTest, TheDrawsTemporaryDepthTextureFollows)
{
  Target* z = MakeTarget(0x100, 1, GSPsm::Z_32, Target::DepthStencil, 64, 64, 2.0f);
  cache->temporary_texture = device.GetDepthTarget(128, 160, false, false);
  cache->temporary_texture_info = {0x100, 8, 0, {}};
  z->AddDirtyRegion({0, 0, 32, 16}, GSPsm::Z_32, 1, 0xF, false);
  device.ClearCalls();
  z->RefreshFromMemory(false);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].src, z->texture);
  EXPECT_EQ(draws[1].dst, cache->temporary_texture);
  EXPECT_EQ(draws[1].dst_rect, (GSRectF{0, 16, 65, 49}));
  EXPECT_EQ(draws[1].src_rect, (GSRectF{0, 0, 65.0f / 128, 33.0f / 128}));
}

TEST_F(TargetRefreshTest, DepthCopiedIntoARenderTargetReplacesItsColour)
{
  Target* rt = MakeTarget(0, 1, GSPsm::C_32, Target::RenderTarget, 64, 32);
  Target* z = MakeTarget(0, 1, GSPsm::Z_32, Target::DepthStencil, 64, 64);
  rt->valid_alpha_high = true;
  rt->AddDirtyRegion({0, 0, 16, 16}, GSPsm::C_32, 1, 0xF, false); // colour and alpha
  rt->AddDirtyRegion({32, 0, 48, 16}, GSPsm::C_32, 1, 0x7, false); // colour only
  Cpu(z->texture)->ResolvePendingState();
  Cpu(rt->texture)->ResolvePendingState();
  Cpu(rt->texture)->Fill32(0xAB000000);
  GSTexture* old = rt->texture;
  device.ClearCalls();
  ASSERT_TRUE(cache->CopyDepthIntoTarget(rt, z));

  ASSERT_EQ(rt->dirty.size(), 1u);
  EXPECT_EQ(rt->dirty[0].channels, 8u);
  EXPECT_EQ(rt->unscaled_size.height, 64);
  EXPECT_EQ(rt->texture->GetHeight(), 64);
  EXPECT_TRUE(rt->valid_rgb);
  EXPECT_TRUE(device.ListsInPool(old));
  EXPECT_EQ(cache->GetRememberedTargetSize(0, 1, GSPsm::C_32, 1, 1, false).height, 64);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].key, GSConvertKey(ShaderConvert::DEPTH32_TO_RGB8, 0x7));
  EXPECT_EQ(draws[0].dst_rect, (GSRectF{0, 0, 64, 64}));
  // The alpha the old texture held comes along.
  EXPECT_EQ(draws[1].src, old);
  EXPECT_EQ(draws[1].key, GSConvertKey(ShaderConvert::COPY, 0x8));
  EXPECT_EQ(Cpu(rt->texture)->Pixel32(5, 5) >> 24, 0xABu);

  // A cleared depth target clears the colour with its depth as a 32-bit value.
  device.QueueDepthClear(z->texture, 0.5f);
  ASSERT_TRUE(cache->CopyDepthIntoTarget(rt, z));
  EXPECT_EQ(rt->texture->GetState(), GSTexture::State::Cleared);
  EXPECT_EQ(rt->texture->GetClearColor(), 0x80000000u);
}

} // namespace
