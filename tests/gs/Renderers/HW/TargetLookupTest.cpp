// Target lookup and conversion between kinds on the recording device: the exact-base rules with
// their tie-breaks and drops, targets holding the draw with the texture-inside-target option, and
// targets of the other kind turned into the kind asked for, with a pending clear carried over.
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"

#include <gtest/gtest.h>

namespace {

using Target = GSTextureCache::Target;
using Source = GSTextureCache::Source;


struct Lookup
{
  uint32_t bp, bw, psm;
  int32_t type;
  GSRect draw;
  bool keep_rgb = false;
  bool keep_alpha = false;
  uint32_t fbmsk = 0;
  Target* depth_target = nullptr;
  bool used = true;
  bool shuffle = false;
};

class TargetLookupTest : public TextureCacheTest
{
protected:
  TargetLookupTest() { g_gs_draw_number = 100; }
  ~TargetLookupTest() override
  {
    g_gs_active_options.UserHacks_TextureInsideRt = 0;
    g_gs_active_options.UserHacks_DisableDepthSupport = false;
  }

  Target* Find(const Lookup& l, Source* src = nullptr)
  {
    const GSSize size = {std::max(l.draw.right, 1), std::max(l.draw.bottom, 1)};
    return cache->FindTarget(TargetTex0(l.bp, l.bw, l.psm), size, 1.0f, l.type, l.used, l.fbmsk, false, l.keep_rgb,
                             l.keep_alpha, l.draw, l.shuffle, false, false, src, l.depth_target, 0);
  }
};

TEST_F(TargetLookupTest, ExactBaseAcceptsTheFrontTargetAndDropsAnOldOneOfAnotherWidth)
{
  Target* older = AddDrawnTarget(*cache, 0x0000, 10, GSPsm::C_32, RT, 640, 448, 90);
  Target* newer = AddDrawnTarget(*cache, 0x0000, 10, GSPsm::C_32, RT, 640, 448, 99);
  EXPECT_EQ(Find({0x0000, 10, GSPsm::C_32, RT, {0, 0, 640, 448}}), newer);
  EXPECT_EQ(*cache->targets[RT].begin(), newer);
  EXPECT_TRUE(IsListed(*cache, older));
  EXPECT_EQ(newer->TEX0.TBW, 10u);
  EXPECT_TRUE(GSRects::Equal(newer->valid_rect, GSRect{0, 0, 640, 448}));

  // Another width, a vsync old, nothing kept: it and the sources made from it go.
  Target* wide = AddDrawnTarget(*cache, 0x3000, 16, GSPsm::C_32, RT, 1024, 256, 50);
  wide->age = 1;
  const GSRect range = {0, 0, 64, 64};
  Source* from_wide = cache->MakeSource(TextureTex0(0x3000, 16, GSPsm::C_32, 6, 6), {}, GIFRegCLAMP{}, wide,
                                        0, 0, nullptr, &range, nullptr, {}, false);
  ASSERT_NE(from_wide, nullptr);
  ASSERT_EQ(cache->source_map.all_sources.count(from_wide), 1u);
  EXPECT_EQ(Find({0x3000, 10, GSPsm::C_32, RT, {0, 0, 640, 256}}), nullptr);
  EXPECT_FALSE(IsListed(*cache, wide));
  EXPECT_TRUE(cache->source_map.all_sources.empty());
}

TEST_F(TargetLookupTest, ANarrowDrawTakesAWiderTargetUnlessItsDirtAreaCoversTheSize)
{
  for (const bool covered : {false, true})
  {
    SCOPED_TRACE(covered);
    Target* t = AddDrawnTarget(*cache, 0x2000, 10, GSPsm::C_32, RT, 640, 256, 99);
    t->age = 1;
    if (covered)
      t->AddDirtyRegion({0, 0, 640, 256}, GSPsm::C_32, 10, 0xF, false);
    Target* found = Find({0x2000, 1, GSPsm::C_32, RT, {0, 0, 64, 32}});
    if (covered)
    {
      EXPECT_EQ(found, nullptr);
      EXPECT_FALSE(IsListed(*cache, t));
    }
    else
    {
      EXPECT_EQ(found, t);
      RemoveTarget(*cache, t);
    }
  }
}

TEST_F(TargetLookupTest, AnotherBaseIsFoundOnlyWithTheInsideOption)
{
  // The draw at the base of the second page row of a 640-wide buffer.
  Target* t = AddDrawnTarget(*cache, 0x0000, 10, GSPsm::C_32, RT, 640, 448, 99);
  const uint32_t row_two = 10 * 32;
  const Lookup inside = {row_two, 10, GSPsm::C_32, RT, {0, 0, 640, 32}};
  EXPECT_EQ(Find(inside), nullptr);
  EXPECT_TRUE(IsListed(*cache, t));
  g_gs_active_options.UserHacks_TextureInsideRt = 1;
  EXPECT_EQ(Find(inside), t);
}

TEST_F(TargetLookupTest, AOnePageWideBufferInsideAWiderTargetIsFoundWhileTheDrawStaysInItsPage)
{
  // The second page of a 640-wide 32-bit buffer drawn through a one-page-wide frame, as a page of
  // a page-by-page shuffle is; its page height is that of the frame's own format.
  struct Case
  {
    const char* name;
    uint32_t psm;
    int32_t bottom;
    bool found;
  };
  const Case cases[] = {
    {"16-bit page", GSPsm::C_16, 64, true},
    {"two 16-bit pages", GSPsm::C_16, 128, false},
    {"32-bit page", GSPsm::C_32, 32, true},
    {"two 32-bit pages", GSPsm::C_32, 64, false},
  };
  g_gs_active_options.UserHacks_TextureInsideRt = 1;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Target* t = AddDrawnTarget(*cache, 0x0000, 10, GSPsm::C_32, RT, 640, 448, 99);
    Lookup l = {0x20, 1, c.psm, RT, {0, 0, 64, c.bottom}};
    l.shuffle = true;
    EXPECT_EQ(Find(l), c.found ? t : nullptr);
    ASSERT_TRUE(IsListed(*cache, t));
    RemoveTarget(*cache, t);
  }
}

TEST_F(TargetLookupTest, AStaleTargetHoldingTheDrawsOwnSourceIsKept)
{
  // Dirty and not drawn for long: the draw inside it would delete it, but its source samples it.
  g_gs_active_options.UserHacks_TextureInsideRt = 1;
  Target* t = AddDrawnTarget(*cache, 0x0000, 10, GSPsm::C_32, RT, 640, 448, 10);
  const GSRect range = {0, 0, 64, 64};
  Source* src = cache->MakeSource(TextureTex0(0x0000, 10, GSPsm::C_32, 6, 6), {}, GIFRegCLAMP{}, t, 0, 0, nullptr,
                                  &range, nullptr, {}, false);
  ASSERT_NE(src, nullptr);
  t->AddDirtyRegion({0, 0, 64, 32}, GSPsm::C_32, 10, 0xF, false);
  ASSERT_EQ(src->from_target, t);
  Find({10 * 32, 10, GSPsm::C_32, RT, {0, 0, 640, 32}}, src);
  EXPECT_TRUE(IsListed(*cache, t));
  EXPECT_EQ(cache->source_map.all_sources.count(src), 1u);
  Find({10 * 32, 10, GSPsm::C_32, RT, {0, 0, 640, 32}});
  EXPECT_FALSE(IsListed(*cache, t)) << "without the source it goes";
  EXPECT_TRUE(cache->source_map.all_sources.empty());
}

TEST_F(TargetLookupTest, ADepthDrawLowInATallTargetGetsATargetOfItsOwn)
{
  g_gs_active_options.UserHacks_TextureInsideRt = 1;
  Target* tall = AddDrawnTarget(*cache, 0x0000, 10, GSPsm::C_32, RT, 640, 1024, 99);
  Target* depth = AddDrawnTarget(*cache, 0x3000, 10, GSPsm::Z_32, DS, 640, 64, 99);
  const uint32_t half = tall->TEX0.TBP0 + ((tall->end_block - tall->TEX0.TBP0 + 1) >> 1);
  const uint32_t bp = (half + 31) & ~31u;
  Target* found = Find({bp, 10, GSPsm::C_32, RT, {0, 0, 640, 64}, false, false, 0, depth});
  ASSERT_NE(found, nullptr);
  EXPECT_NE(found, tall);
  EXPECT_EQ(found->TEX0.TBP0, bp);
  EXPECT_TRUE(IsListed(*cache, tall));
}

TEST_F(TargetLookupTest, AKindWithoutTargetsIsMadeFromTheOtherKindCarryingAClearOver)
{
  // A render target holding a pending clear, looked up as a 24-bit depth buffer keeping its data.
  Target* rt = AddDrawnTarget(*cache, 0x1000, 10, GSPsm::C_32, RT, 640, 448, 99);
  g_active_gs_device->QueueTargetClear(rt->texture, 0x80ABCDEF);
  Target* z = Find({0x1000, 10, GSPsm::Z_24, DS, {0, 0, 640, 448}, true});
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->type, DS);
  EXPECT_EQ(z->TEX0.PSM, GSPsm::Z_24);
  EXPECT_TRUE(GSRects::Equal(z->valid_rect, rt->valid_rect));
  EXPECT_NE(z->dst_matched, rt->dst_matched);
  ASSERT_EQ(z->texture->GetState(), GSTexture::State::Cleared);
  EXPECT_EQ(z->texture->GetClearDepth(), static_cast<float>(0xABCDEF) / 4294967296.0f);
  EXPECT_TRUE(IsListed(*cache, rt)) << "the old target stays";

  // And back: the depth clear becomes the colour it stands for.
  RemoveTarget(*cache, rt);
  z->age = 0;
  Target* back = Find({0x1000, 10, GSPsm::C_32, RT, {0, 0, 640, 448}, true, true});
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->type, RT);
  ASSERT_EQ(back->texture->GetState(), GSTexture::State::Cleared);
  EXPECT_EQ(back->texture->GetClearColor(), 0x00ABCDEFu);
}

TEST_F(TargetLookupTest, ConversionHalvesA16BitTargetsWidthAndHonoursTheOptions)
{
  Target* z16 = AddDrawnTarget(*cache, 0x2000, 5, GSPsm::Z_16, DS, 640, 256, 99);
  // A draw that uses it deletes a target of other bits per pixel; one that does not converts it.
  const Lookup read = {0x2000, 5, GSPsm::C_32, RT, {0, 0, 320, 128}, true, true, 0, nullptr, false};
  Target* rt = Find(read);
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->valid_rect.right, 320) << "valid width was exactly TBW x 128";
  EXPECT_EQ(rt->valid_rect.bottom, 256);
  RemoveTarget(*cache, rt);

  g_gs_active_options.UserHacks_DisableDepthSupport = true;
  EXPECT_EQ(Find(read), nullptr);
  EXPECT_TRUE(IsListed(*cache, z16));
  g_gs_active_options.UserHacks_DisableDepthSupport = false;

  // A candidate two vsyncs old is never converted.
  z16->age = 2;
  EXPECT_EQ(Find(read), nullptr);
  EXPECT_TRUE(IsListed(*cache, z16));
  z16->age = 0;
  EXPECT_EQ(Find({0x2000, 5, GSPsm::C_32, RT, {0, 0, 320, 128}, true, true}), nullptr);
  EXPECT_FALSE(IsListed(*cache, z16));
}

TEST_F(TargetLookupTest, ColorToDepthValueFollowsTheBitDepths)
{
  constexpr float k = 1.0f / 4294967296.0f;
  EXPECT_EQ(GSTextureCache::ColorToDepthValue(0xFF123456, 32, 32), static_cast<float>(0xFF123456u) * k);
  EXPECT_EQ(GSTextureCache::ColorToDepthValue(0xFF123456, 32, 24), static_cast<float>(0x123456) * k);
  EXPECT_EQ(GSTextureCache::ColorToDepthValue(0xFF123456, 32, 16), static_cast<float>(0x3456) * k);
  // RGBA8 packed into RGB5A1: red 0x56 >> 3, green 0x34 >> 3, blue 0x12 >> 3, alpha's top bit.
  const uint32_t packed = (0x56 >> 3) | ((0x34 >> 3) << 5) | ((0x12 >> 3) << 10) | 0x8000;
  EXPECT_EQ(GSTextureCache::ColorToDepthValue(0xFF123456, 16, 16), static_cast<float>(packed) * k);
}

} // namespace
