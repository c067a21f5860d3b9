#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "common/LogRecorder.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Target = GSTextureCache::Target;

struct Region
{
  GSRect rect;
  uint32_t psm;
  uint32_t channels;
};

class TargetBookkeepingTest : public TextureCacheTest
{
protected:
  // A 64 x 64 32-bit render target at block 0, width 1, whose whole area is valid.
  Target* Square() { return MakeTarget(0, 1, GSPsm::C_32, Target::RenderTarget, 64, 64); }

  static std::vector<GSRect> Rects(const Target& t)
  {
    std::vector<GSRect> rects;
    for (const GSDirtyRegion& d : t.dirty)
      rects.push_back(d.rect);
    return rects;
  }
};

TEST_F(TargetBookkeepingTest, DirtyRegionsMergeWithTheirNeighbours)
{
  struct Case
  {
    const char* name;
    std::vector<Region> adds;
    std::vector<GSRect> expected;
  };
  const Case cases[] = {
    {"one upload below another", {{{0, 0, 64, 32}, 0, 0xF}, {{0, 32, 64, 64}, 0, 0xF}}, {{0, 0, 64, 64}}},
    {"side by side", {{{0, 0, 32, 32}, 0, 0xF}, {{32, 0, 64, 32}, 0, 0xF}}, {{0, 0, 64, 32}}},
    {"contained in an older one", {{{0, 0, 64, 64}, 0, 0xF}, {{8, 8, 16, 16}, 0, 0xF}}, {{0, 0, 64, 64}}},
    {"covering an older one", {{{8, 8, 16, 16}, 0, 0xF}, {{0, 0, 64, 64}, 0, 0xF}}, {{0, 0, 64, 64}}},
    {"other channels stay apart", {{{0, 0, 64, 32}, 0, 0xF}, {{0, 32, 64, 64}, 0, 0x8}},
     {{0, 0, 64, 32}, {0, 32, 64, 64}}},
    {"other format stays apart", {{{0, 0, 64, 32}, 0, 0xF}, {{0, 32, 64, 64}, 2, 0xF}},
     {{0, 0, 64, 32}, {0, 32, 64, 64}}},
    {"apart", {{{0, 0, 16, 16}, 0, 0xF}, {{32, 32, 48, 48}, 0, 0xF}}, {{0, 0, 16, 16}, {32, 32, 48, 48}}},
    {"a third joins both", {{{0, 0, 64, 16}, 0, 0xF}, {{0, 48, 64, 64}, 0, 0xF}, {{0, 16, 64, 48}, 0, 0xF}},
     {{0, 0, 64, 64}}},
    {"empty rect", {{{8, 8, 8, 16}, 0, 0xF}}, {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Target* t = Square();
    for (const Region& r : c.adds)
      t->AddDirtyRegion(r.rect, r.psm, 1, r.channels, false);
    EXPECT_EQ(Rects(*t), c.expected);
    RemoveTarget(*cache, t);
  }
}

TEST_F(TargetBookkeepingTest, MemoryNewerThanEverythingDrawnForgetsTheDrawnRect)
{
  Target* t = Square();
  t->drawn_rect = {0, 0, 32, 32};
  t->AddDirtyRegion({0, 0, 16, 16}, GSPsm::C_32, 1, 0xF, false);
  EXPECT_EQ(t->drawn_rect, (GSRect{0, 0, 32, 32}));
  t->dirty.clear();
  t->AddDirtyRegion({0, 0, 64, 64}, GSPsm::C_32, 1, 0xF, false);
  EXPECT_EQ(t->drawn_rect, (GSRect{0, 0, 0, 0}));

  // Two regions count only once the target has aged.
  t->drawn_rect = {0, 0, 32, 32};
  t->dirty.clear();
  t->AddDirtyRegion({0, 0, 64, 64}, GSPsm::C_32, 1, 0xF, false);
  t->drawn_rect = {0, 0, 32, 32};
  t->AddDirtyRegion({0, 0, 8, 8}, GSPsm::C_32, 1, 0x8, false);
  EXPECT_EQ(t->drawn_rect, (GSRect{0, 0, 32, 32}));
  t->age = 1;
  t->AddDirtyRegion({8, 8, 16, 16}, GSPsm::C_32, 1, 0x8, false);
  EXPECT_EQ(t->drawn_rect, (GSRect{0, 0, 0, 0}));
}

TEST_F(TargetBookkeepingTest, ValidAndDrawnRectanglesGrowAndShrink)
{
  Target t(TargetTex0(0x100, 2, GSPsm::C_32), Target::RenderTarget);
  EXPECT_EQ(t.ClampValidRect({0, 0, 16, 16}), (GSRect{0, 0, 0, 0}));
  EXPECT_EQ(t.end_block, 0x100u);

  t.ExtendValidRect({0, 0, 64, 32}, false);
  EXPECT_EQ(t.valid_rect, (GSRect{0, 0, 64, 32}));
  EXPECT_EQ(t.end_block, GSLocalMemory::LastBlockOfRect(0x100, 2, GSPsm::C_32, {0, 0, 64, 32}));
  t.ExtendValidRect({0, 0, 128, 64}, false);
  EXPECT_EQ(t.valid_rect, (GSRect{0, 0, 64, 32}));
  t.ExtendValidRect({0, 0, 128, 64}, true);
  EXPECT_EQ(t.valid_rect, (GSRect{0, 0, 128, 64}));
  EXPECT_EQ(t.end_block, 0x100u + 4 * 32 - 1);

  // An empty drawn rectangle takes only what lies in the valid one.
  t.ExtendDrawnRect({100, 40, 200, 100}, false);
  EXPECT_EQ(t.drawn_rect, (GSRect{100, 40, 128, 64}));
  t.ExtendDrawnRect({0, 0, 8, 8}, false);
  EXPECT_EQ(t.drawn_rect, (GSRect{100, 40, 128, 64}));
  t.ExtendDrawnRect({0, 0, 8, 8}, true);
  EXPECT_EQ(t.drawn_rect, (GSRect{0, 0, 128, 64}));

  EXPECT_EQ(t.ClampValidRect({0, 0, 64, 32}), (GSRect{0, 0, 64, 32}));
  EXPECT_EQ(t.drawn_rect, (GSRect{0, 0, 64, 32}));
  EXPECT_EQ(t.end_block, 0x100u + 31);
  EXPECT_EQ(t.ClampDrawnRect({0, 0, 8, 4}), (GSRect{0, 0, 8, 4}));
}

TEST_F(TargetBookkeepingTest, RememberedSizesGrowOnlyWhenAsked)
{
  const GSSize first = cache->GetRememberedTargetSize(0x40, 10, GSPsm::C_32, 640, 448, false);
  EXPECT_EQ(first.height, 448);
  const GSSize unchanged = cache->GetRememberedTargetSize(0x40, 10, GSPsm::C_32, 640, 512, false);
  EXPECT_EQ(unchanged.height, 448);
  const GSSize grown = cache->GetRememberedTargetSize(0x40, 10, GSPsm::C_32, 600, 512, true);
  EXPECT_EQ(grown.width, 640);
  EXPECT_EQ(grown.height, 512);
  EXPECT_EQ(cache->GetRememberedTargetSize(0x40, 10, GSPsm::C_32, 1, 1, false).height, 512);

  // Another layout is another entry, at the front; the one found moves back there.
  cache->GetRememberedTargetSize(0x40, 10, GSPsm::C_16, 320, 224, false);
  EXPECT_EQ(cache->target_sizes.size(), 2);
  EXPECT_EQ(cache->target_sizes.ValueAt(cache->target_sizes.First()).height, 224);
  cache->target_sizes.ValueAt(cache->target_sizes.Last()).age = 7;
  cache->GetRememberedTargetSize(0x40, 10, GSPsm::C_32, 1, 1, false);
  const GSTextureCache::TargetHeightElem& front = cache->target_sizes.ValueAt(cache->target_sizes.First());
  EXPECT_EQ(front.key, 0x40u | 10u << 14 | GSPsm::C_32 << 20);
  EXPECT_EQ(front.age, 0u);
}

TEST_F(TargetBookkeepingTest, ResizeKeepsTheContentsByTheOldTexturesState)
{
  // The same size allocates nothing.
  Target* t = MakeTarget(0, 1, GSPsm::C_32, Target::RenderTarget, 32, 16, 2.0f);
  device.ClearCalls();
  EXPECT_TRUE(t->ResizeTexture(32, 16, true, false, {}, false));
  EXPECT_TRUE(device.calls.empty());

  // Colour contents are copied texel for texel into the larger texture.
  GSTexture* old = t->texture;
  Cpu(old)->ResolvePendingState();
  Cpu(old)->SetPixel32(63, 31, 0x11223344);
  const uint64_t before = cache->target_memory_usage;
  ASSERT_TRUE(t->ResizeTexture(40, 20, true, false, {}, false));
  EXPECT_EQ(t->texture->GetWidth(), 80);
  EXPECT_EQ(t->texture->GetHeight(), 40);
  EXPECT_EQ(t->unscaled_size.width, 40);
  const auto copies = device.CallsOf("CopyTextureRegion");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].src_rect, (GSRectF{0, 0, 64, 32}));
  EXPECT_EQ(Cpu(t->texture)->Pixel32(63, 31), 0x11223344u);
  EXPECT_EQ(cache->target_memory_usage, before + (80 * 40 - 64 * 32) * 4);
  EXPECT_TRUE(device.ListsInPool(old));

  // A pending clear is carried over as a clear.
  device.QueueTargetClear(t->texture, 0xAABBCCDD);
  ASSERT_TRUE(t->ResizeTexture(20, 20, true, false, {}, false));
  EXPECT_EQ(t->texture->GetState(), GSTexture::State::Cleared);
  EXPECT_EQ(t->texture->GetClearColor(), 0xAABBCCDDu);

  // Depth is drawn across, only the part both textures have.
  Target* z = MakeTarget(0x800, 1, GSPsm::Z_32, Target::DepthStencil, 64, 64);
  Cpu(z->texture)->ResolvePendingState();
  device.ClearCalls();
  ASSERT_TRUE(z->ResizeTexture(32, 80, true, false, {}, false));
  const auto stretches = device.CallsOf("DoStretchRectConvert");
  ASSERT_EQ(stretches.size(), 1u);
  EXPECT_EQ(stretches[0].dst_rect, (GSRectF{0, 0, 32, 64}));
  EXPECT_EQ(stretches[0].src_rect, (GSRectF{0, 0, 0.5f, 1.0f}));
  EXPECT_EQ(stretches[0].key, GSConvertKey(ShaderConvert::DEPTH_COPY, 0xF, true));

  // With keep_old the old texture stays the caller's, counted no more by the target.
  GSTexture* kept = z->texture;
  const uint64_t usage = cache->target_memory_usage;
  ASSERT_TRUE(z->ResizeTexture(16, 16, true, false, {}, true));
  EXPECT_EQ(cache->target_memory_usage, usage + 16 * 16 * 4);
  EXPECT_FALSE(device.ListsInPool(kept));
  cache->target_memory_usage -= GSTextureCache::TextureBytes(kept);
  device.ReturnToPool(kept);
}

TEST_F(TargetBookkeepingTest, ResizeWithoutATextureLeavesTheTargetAlone)
{
  Target* t = MakeTarget(0, 1, GSPsm::C_32, Target::RenderTarget, 32, 16);
  GSTexture* old = t->texture;
  const uint64_t usage = cache->target_memory_usage;
  LogRecorder log;
  device.fail_creations = 2; // the pool purges and retries once
  EXPECT_FALSE(t->ResizeTexture(64, 64, true, false, {}, false));
  EXPECT_NE(log.Text().find("(ResizeTexture) Failed to allocate 64x64 texture from 32x16 texture"), std::string::npos)
    << log.Text();
  EXPECT_EQ(t->texture, old);
  EXPECT_EQ(t->unscaled_size.width, 32);
  EXPECT_EQ(cache->target_memory_usage, usage);
}

TEST_F(TargetBookkeepingTest, AReadPastAWhollyValidTargetGrowsIt)
{
  Target* t = Square();
  cache->GrowTargetForRect(t, {0, 0, 64, 80}, 0, GSPsm::C_32, 1);
  EXPECT_EQ(t->valid_rect, (GSRect{0, 0, 64, 80}));
  EXPECT_EQ(t->end_block, GSLocalMemory::LastBlockOfRect(0, 1, GSPsm::C_32, {0, 0, 64, 80}));
  EXPECT_EQ(t->unscaled_size.height, 80);
  EXPECT_EQ(t->texture->GetHeight(), 80);
  EXPECT_EQ(Rects(*t), (std::vector<GSRect>{{0, 64, 64, 80}}));
  EXPECT_EQ(cache->GetRememberedTargetSize(0, 1, GSPsm::C_32, 1, 1, false).height, 80);

  // Two more rows mark them dirty and size the texture, but the valid area waits.
  cache->GrowTargetForRect(t, {0, 0, 64, 82}, 0, GSPsm::C_32, 1);
  EXPECT_EQ(t->valid_rect, (GSRect{0, 0, 64, 80}));
  EXPECT_EQ(t->unscaled_size.height, 82);

  // One row, or a read within, changes nothing.
  cache->GrowTargetForRect(t, {0, 0, 65, 81}, 0, GSPsm::C_32, 1);
  EXPECT_EQ(t->unscaled_size.height, 82);
}

TEST_F(TargetBookkeepingTest, ValidChannelsAnswerForTheReadFormat)
{
  struct Case
  {
    const char* name;
    uint32_t target_psm;
    bool rgb, alpha_low, alpha_high;
    uint32_t read_psm;
    bool need_rgb, need_alpha;
    bool answer;
    uint32_t psm_after;
  };
  constexpr Case kCases[] = {
    {"4-bit needs everything", GSPsm::C_32, true, true, false, GSPsm::P_4, false, false, false, GSPsm::C_32},
    {"4-bit with everything", GSPsm::C_32, true, true, true, GSPsm::P_4, false, false, true, GSPsm::C_32},
    {"8H needs either alpha half", GSPsm::C_32, false, false, true, GSPsm::P_8H, true, true, true, GSPsm::C_32},
    {"4HL needs the low half", GSPsm::C_32, true, false, true, GSPsm::P_4HL, false, false, false, GSPsm::C_32},
    {"4HH needs the high half", GSPsm::C_32, true, false, true, GSPsm::P_4HH, false, false, true, GSPsm::C_32},
    {"colour only", GSPsm::C_32, true, false, false, GSPsm::C_32, true, false, true, GSPsm::C_32},
    {"no colour", GSPsm::C_32, false, true, true, GSPsm::C_32, true, false, false, GSPsm::C_32},
    {"24 read as 32 takes alpha from memory", GSPsm::C_24, true, false, false, GSPsm::C_32, false, true, true,
     GSPsm::C_32},
    {"Z24 read as Z32", GSPsm::Z_24, true, false, false, GSPsm::Z_32, true, true, true, GSPsm::Z_32},
    {"16-bit read keeps the target", GSPsm::C_24, true, false, false, GSPsm::C_16, false, true, false, GSPsm::C_24},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    Target t(TargetTex0(0, 1, c.target_psm), Target::RenderTarget);
    t.valid_rect = {0, 0, 64, 32};
    t.valid_rgb = c.rgb;
    t.valid_alpha_low = c.alpha_low;
    t.valid_alpha_high = c.alpha_high;
    EXPECT_EQ(t.HasValidChannelsFor(c.read_psm, c.need_rgb, c.need_alpha), c.answer);
    EXPECT_EQ(t.TEX0.PSM, c.psm_after);
    if (c.psm_after != c.target_psm)
    {
      ASSERT_EQ(t.dirty.size(), 1u);
      EXPECT_EQ(t.dirty[0].rect, t.valid_rect);
      EXPECT_EQ(t.dirty[0].channels, 8u);
      EXPECT_EQ(t.dirty[0].psm, c.psm_after);
    }
  }

  // Alpha already on its way from memory is not asked for again.
  Target t(TargetTex0(0, 1, GSPsm::C_24), Target::RenderTarget);
  t.valid_rect = {0, 0, 64, 32};
  t.valid_rgb = true;
  t.AddDirtyRegion({0, 0, 8, 8}, GSPsm::C_32, 1, 0xF, false);
  EXPECT_TRUE(t.HasValidChannelsFor(GSPsm::C_32, false, true));
  EXPECT_EQ(t.dirty.size(), 1u);
}

TEST_F(TargetBookkeepingTest, RemovingAlphaCorrectionRedrawsTheValidArea)
{
  Target* t = MakeTarget(0, 1, GSPsm::C_32, Target::RenderTarget, 32, 32, 2.0f);
  t->valid_rect = {0, 0, 16, 32};
  t->alpha_corrected = true;
  t->alpha_max = 128;
  GSTexture* old = t->texture;
  device.ClearCalls();
  t->RemoveAlphaCorrection();
  EXPECT_FALSE(t->alpha_corrected);
  EXPECT_NE(t->texture, old);
  EXPECT_TRUE(device.ListsInPool(old));
  const auto draws = device.CallsOf("DoStretchRectConvert");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].key, GSConvertKey(0xF0A));
  EXPECT_EQ(draws[0].dst_rect, (GSRectF{0, 0, 32, 64}));
  EXPECT_EQ(draws[0].src_rect, (GSRectF{0, 0, 0.5f, 1.0f}));
  // Only part of the texture is valid: the rest of the new one starts cleared.
  EXPECT_EQ(draws[0].dst, t->texture);

  // Nothing above zero to undo: only the flag goes.
  t->alpha_corrected = true;
  t->alpha_max = 0;
  device.ClearCalls();
  t->RemoveAlphaCorrection();
  EXPECT_FALSE(t->alpha_corrected);
  EXPECT_TRUE(device.CallsOf("DoStretchRectConvert").empty());
}

// Without a texture to redraw into, the doubled alpha stays and so does the flag, so that a
// read-back still halves it.
TEST_F(TargetBookkeepingTest, AlphaCorrectionThatCannotBeUndoneStaysMarked)
{
  Target* t = MakeTarget(0, 1, GSPsm::C_32, Target::RenderTarget, 32, 32);
  t->alpha_corrected = true;
  t->alpha_max = 128;
  GSTexture* old = t->texture;
  LogRecorder log;
  device.fail_creations = 2;
  t->RemoveAlphaCorrection();
  EXPECT_TRUE(t->alpha_corrected);
  EXPECT_EQ(t->texture, old);
  EXPECT_NE(log.Text().find("remove alpha correction"), std::string::npos) << log.Text();
}

TEST_F(TargetBookkeepingTest, ContainedTargetsLieInsideOfTheSameWidth)
{
  // 0x100 .. 0x17F.
  Target* outer = MakeTarget(0x100, 2, GSPsm::C_32, Target::RenderTarget, 128, 64);
  MakeTarget(0x0C0, 2, GSPsm::C_32, Target::RenderTarget, 128, 32); // starts below
  MakeTarget(0x120, 4, GSPsm::C_32, Target::RenderTarget, 256, 32); // another width
  MakeTarget(0x160, 2, GSPsm::C_32, Target::RenderTarget, 128, 64); // ends past it
  EXPECT_EQ(cache->FindEnclosingTarget(outer, Target::RenderTarget, GSPsm::C_32), nullptr);
  Target* inside = MakeTarget(0x140, 2, GSPsm::C_32, Target::RenderTarget, 128, 32);
  EXPECT_EQ(cache->FindEnclosingTarget(outer, Target::RenderTarget, GSPsm::C_32), inside);
  EXPECT_EQ(cache->FindEnclosingTarget(outer, Target::RenderTarget, GSPsm::P_8), nullptr);
  Target* depth = MakeTarget(0x120, 2, GSPsm::Z_32, Target::DepthStencil, 128, 32);
  EXPECT_EQ(cache->FindEnclosingTarget(outer, Target::DepthStencil, GSPsm::Z_32), depth);
}

} // namespace
