// Source lookup on the recording device: cached sources reused by their keys and palettes, render
// targets read as textures at their base or with the texture inside them, targets local memory
// overtook deleted or grown, and depth targets read as textures, directly or through the render
// target at their base.
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"

#include <gtest/gtest.h>

namespace {

using Source = GSTextureCache::Source;
using Target = GSTextureCache::Target;


GIFRegCLAMP Clamp(uint32_t wms, uint32_t wmt, uint32_t minu = 0, uint32_t maxu = 0)
{
  GIFRegCLAMP clamp{};
  clamp.WMS = wms;
  clamp.WMT = wmt;
  clamp.MINU = minu;
  clamp.MAXU = maxu;
  return clamp;
}

class SourceLookupTest : public TextureCacheTest
{
protected:
  SourceLookupTest()
  {
    g_gs_active_options.texture_preloading = 0;
    g_gs_draw_number = 100;
  }
  ~SourceLookupTest() override
  {
    g_gs_active_options.UserHacks_TextureInsideRt = 0;
    g_gs_active_options.UserHacks_CPU_FB_Conversion = false;
    g_gs_active_options.UserHacks_DisableDepthSupport = false;
    g_gs_active_options.paltex = false;
  }

  Source* Lookup(const GIFRegTEX0& tex0, const GSRect& range, const GIFRegCLAMP& clamp = {}, bool allow_depth = false,
                 const GIFRegTEXA& texa = {})
  {
    return cache->FindOrCreateSource(allow_depth, tex0, texa, clamp, range, nullptr, false, false, renderer.frame, true,
                                     true);
  }
};

TEST_F(SourceLookupTest, ATextureWiderThan1024WithoutARegionIsRefused)
{
  const GIFRegTEX0 wide = TextureTex0(0x0, 32, GSPsm::C_32, 11, 6);
  EXPECT_EQ(Lookup(wide, {0, 0, 64, 64}), nullptr);
  Source* s = Lookup(wide, {0, 0, 64, 64}, Clamp(2, 0, 0, 127));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->region.MaxX(), 128);
}

TEST_F(SourceLookupTest, CachedSourcesAreReusedByTheirKeys)
{
  WriteRandomImage(mem, 0x800, 4, GSPsm::C_32, {0, 0, 256, 256}, 3);
  const GIFRegTEX0 tex0 = TextureTex0(0x800, 4, GSPsm::C_32, 8, 8);
  Source* first = Lookup(tex0, {0, 0, 64, 64});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Lookup(tex0, {0, 0, 256, 256}), first);

  // 16-bit colours take their alpha from TEXA: another TEXA is another source.
  const GIFRegTEX0 tex16 = TextureTex0(0x1800, 4, GSPsm::C_16, 8, 8);
  GIFRegTEXA texa{};
  Source* a = Lookup(tex16, {0, 0, 64, 64}, {}, false, texa);
  texa.TA0 = 0x40;
  Source* b = Lookup(tex16, {0, 0, 64, 64}, {}, false, texa);
  EXPECT_NE(a, b);
  EXPECT_EQ(Lookup(tex16, {0, 0, 64, 64}, {}, false, texa), b);

  // Both wrap modes clamp: a region from 0 reaching the sampled rectangle serves another region.
  const GIFRegTEX0 tex2 = TextureTex0(0x2800, 4, GSPsm::C_32, 8, 8);
  Source* region = Lookup(tex2, {0, 0, 64, 64}, Clamp(1, 1));
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(Lookup(tex2, {0, 0, 32, 32}, Clamp(1, 1)), region);
}

TEST_F(SourceLookupTest, IndexedSourcesFollowThePalette)
{
  for (uint32_t i = 0; i < 256; i++)
    renderer.clut[i] = i * 0x01010101u;
  // Without a palette texture the source holds the colours themselves: a new CLUT needs another.
  const GIFRegTEX0 tex = TextureTex0(0x2000, 2, GSPsm::P_8, 7, 7);
  Source* a = Lookup(tex, {0, 0, 128, 128});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Lookup(tex, {0, 0, 128, 128}), a);
  renderer.clut[5] ^= 1;
  Source* b = Lookup(tex, {0, 0, 128, 128});
  EXPECT_NE(b, a);

  // With a palette texture the indices stay and the palette is attached anew.
  g_gs_active_options.paltex = true;
  const GIFRegTEX0 indexed = TextureTex0(0x2800, 2, GSPsm::P_8, 7, 7);
  Source* c = Lookup(indexed, {0, 0, 128, 128});
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->palette_texture, nullptr);
  renderer.clut[6] ^= 1;
  EXPECT_EQ(Lookup(indexed, {0, 0, 128, 128}), c);
  ASSERT_NE(c->palette_obj, nullptr);
  EXPECT_EQ(c->palette_obj->clut[6], renderer.clut[6]);
}

TEST_F(SourceLookupTest, ARenderTargetAtTheBaseIsSampledItself)
{
  Target* t = AddDrawnTarget(*cache, 0x1000, 10, GSPsm::C_32, RT, 640, 448, 99);
  GSTexture* texture = t->texture;
  Source* s = Lookup(TextureTex0(0x1000, 10, GSPsm::C_32, 10, 9), {0, 0, 640, 448});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->from_target, t);
  EXPECT_TRUE(s->target_direct);
  EXPECT_EQ(s->texture, texture) << "the same texture object";
  // A later draw finds the same source, whatever its region.
  EXPECT_EQ(Lookup(TextureTex0(0x1000, 10, GSPsm::C_32, 10, 9), {0, 0, 64, 64}, Clamp(1, 1)), s);
}

TEST_F(SourceLookupTest, AReadOfATargetTakesItsAlphaOnlyWhereTheTexelsHoldThePixelsAlpha)
{
  Target* t = AddDrawnTarget(*cache, 0x1000, 4, GSPsm::C_16, RT, 256, 64, 99);
  t->is_32bit_format = false;
  t->alpha_min = t->alpha_max = 0x80;
  GIFRegTEXA texa{};
  texa.TA1 = 0x70;
  // 16-bit texels: each pixel's alpha bit through TEXA.
  Source* c16 = Lookup(TextureTex0(0x1000, 4, GSPsm::C_16, 4, 4), {0, 0, 16, 16}, {}, false, texa);
  ASSERT_NE(c16, nullptr);
  ASSERT_EQ(c16->from_target, t);
  EXPECT_TRUE(c16->valid_alpha_minmax);
  EXPECT_EQ(c16->alpha_min, 0x70);
  EXPECT_EQ(c16->alpha_max, 0x70);
  // 32-bit texels: the alpha byte is made of another pixel's blue and alpha bits.
  Source* c32 = Lookup(TextureTex0(0x1000, 4, GSPsm::C_32, 4, 4), {0, 0, 16, 16}, {}, false, texa);
  ASSERT_NE(c32, nullptr);
  ASSERT_EQ(c32->from_target, t);
  EXPECT_FALSE(c32->valid_alpha_minmax);
  EXPECT_EQ(c32->alpha_min, 0);
  EXPECT_EQ(c32->alpha_max, 255);
}

TEST_F(SourceLookupTest, OfTwoTargetsHoldingTheTextureTheMoreRecentlyDrawnWins)
{
  g_gs_active_options.UserHacks_TextureInsideRt = 1;
  Target* newer = AddDrawnTarget(*cache, 0x0000, 10, GSPsm::C_32, RT, 640, 448, 99);
  Target* older = AddDrawnTarget(*cache, 0x0000, 10, GSPsm::C_32, RT, 640, 448, 50); // listed first
  ASSERT_EQ(*cache->targets[RT].begin(), older);
  // The texture starts at the second page row (32 lines down).
  Source* s = Lookup(TextureTex0(10 * 32, 10, GSPsm::C_32, 10, 6), {0, 0, 640, 64});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->from_target, newer);
  EXPECT_EQ(s->texture, newer->texture);
  EXPECT_TRUE(IsListed(*cache, older));
}

TEST_F(SourceLookupTest, WithoutTheInsideOptionATextureInsideATargetComesFromMemory)
{
  Target* t = AddDrawnTarget(*cache, 0x0000, 10, GSPsm::C_32, RT, 640, 448, 99);
  Target* elsewhere = AddDrawnTarget(*cache, 0x2000, 10, GSPsm::C_32, RT, 640, 64, 98);
  Source* s = Lookup(TextureTex0(10 * 32, 10, GSPsm::C_32, 10, 6), {0, 0, 640, 64});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->from_target, nullptr);
  EXPECT_NE(s->texture, t->texture);
  // What the target drew there is in local memory before the texture is read from it.
  EXPECT_TRUE(GSRects::IsEmpty(t->drawn_rect));
  EXPECT_FALSE(GSRects::IsEmpty(elsewhere->drawn_rect)) << "a target away from the texture keeps its pixels";
}

TEST_F(SourceLookupTest, ATextureEndingInsideATargetIsClampedToItsOwnSize)
{
  // The texture starts a page above the target and reads only lines the target holds.
  g_gs_active_options.UserHacks_TextureInsideRt = 1;
  Target* t = AddDrawnTarget(*cache, 0x20, 1, GSPsm::C_32, RT, 64, 64, 99);
  const GIFRegTEX0 tex0 = TextureTex0(0x0, 1, GSPsm::C_32, 6, 7);
  Source* s = Lookup(tex0, {0, 32, 64, 96});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->from_target, t);
  // Both parts as a region clamp from 0 to the texture's size would give, whatever CLAMP said.
  EXPECT_EQ(s->region.MinX(), 0);
  EXPECT_EQ(s->region.MaxX(), 64 + 1);
  EXPECT_EQ(s->region.MinY(), 0);
  EXPECT_EQ(s->region.MaxY(), 128 + 1);
}

TEST_F(SourceLookupTest, ATextureOfWidthZeroStartingAboveATargetIsPlacedAsOnePageWide)
{
  // Width 0 keeps every line of the texture in its first page row: texels 128-191 of its lines
  // 0-31 are the third page, the second of the target, where its lines 32-63 lie.
  g_gs_active_options.UserHacks_TextureInsideRt = 1;
  renderer.frame.FBP = 0x100;
  Target* t = AddDrawnTarget(*cache, 0x20, 1, GSPsm::C_32, RT, 64, 64, 99);
  GIFRegCLAMP clamp = Clamp(2, 2, 128, 191);
  clamp.MINV = 0;
  clamp.MAXV = 31;
  Source* s = Lookup(TextureTex0(0x0, 0, GSPsm::C_32, 8, 6), {128, 0, 192, 32}, clamp);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->from_target, t);
}

TEST_F(SourceLookupTest, ATextureInsideATargetIsPlacedByItsRangeRoundedToBlocks)
{
  // The texture starts at the second page of a two-page target; its last lines round to the
  // nearest block boundary, which stays inside the target for 35 lines and not for 37.
  g_gs_active_options.UserHacks_TextureInsideRt = 1;
  for (const int32_t bottom : {35, 37})
  {
    SCOPED_TRACE(bottom);
    Target* t = AddDrawnTarget(*cache, 0x0, 1, GSPsm::C_32, RT, 64, 64, 99);
    Source* s = Lookup(TextureTex0(0x20, 1, GSPsm::C_32, 6, 6), {0, 0, 64, bottom});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->from_target == t, bottom == 35);
    cache->DropAll(true, true, false);
  }
}

struct GrowCase
{
  uint32_t wmt;
  int32_t bottom;      // of the sampled rectangle
  int32_t valid_after; // the target's valid height afterwards
};

// The target holds 32 lines, all valid, some of them dirty.
constexpr GrowCase kGrowCases[] = {
  {1, 64, 64},
  {1, 128, 128},
  {0, 128, 64}, // a repeating read reaches at most twice the valid height
  {0, 48, 48},
};

TEST_F(SourceLookupTest, AReadPastADirtyTargetAtItsBaseGrowsIt)
{
  for (const GrowCase& c : kGrowCases)
  {
    SCOPED_TRACE(testing::Message() << "wmt " << c.wmt << " bottom " << c.bottom);
    Target* t = AddDrawnTarget(*cache, 0x0, 1, GSPsm::C_32, RT, 64, 32, 99);
    t->AddDirtyRegion({0, 0, 64, 8}, GSPsm::C_32, 1, 0xF, false);
    Source* s = Lookup(TextureTex0(0x0, 1, GSPsm::C_32, 6, 7), {0, 0, 64, c.bottom}, Clamp(1, c.wmt));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->from_target, t);
    EXPECT_EQ(t->valid_rect.bottom, c.valid_after);
    EXPECT_EQ(t->texture->GetHeight(), c.valid_after);
    cache->DropAll(true, true, false);
  }
}

struct ShuffleDirtCase
{
  uint32_t psm;     // the 16-bit texture read from a 32-bit colour target
  int32_t top;      // the target's dirty lines, the whole width
  int32_t bottom;
  bool refreshed;
};

// The texture is one page at the target's second page. A depth texture's range is counted in
// the colour target's pages, which are half as tall as its own, so it reaches a page further.
constexpr ShuffleDirtCase kShuffleDirtCases[] = {
  {GSPsm::Z_16, 64, 96, true},
  {GSPsm::Z_16, 96, 128, false},
  {GSPsm::C_16, 64, 96, false},
  {GSPsm::C_16, 32, 64, true},
};

TEST_F(SourceLookupTest, AShuffleReadOfTheOtherKindChecksTheTargetsDirtInItsPages)
{
  for (const ShuffleDirtCase& c : kShuffleDirtCases)
  {
    SCOPED_TRACE(testing::Message() << "psm " << c.psm << " dirty " << c.top << "-" << c.bottom);
    Target* t = AddDrawnTarget(*cache, 0x0, 1, GSPsm::C_32, RT, 64, 128, 99);
    t->AddDirtyRegion({0, c.top, 64, c.bottom}, GSPsm::C_32, 1, 0xF, false);
    cache->FindOrCreateSource(false, TextureTex0(0x20, 1, c.psm, 6, 6), {}, {}, {0, 0, 64, 64}, nullptr, true, false,
                              renderer.frame, true, true);
    EXPECT_EQ(t->dirty.empty(), c.refreshed);
    cache->DropAll(true, true, false);
  }
}

TEST_F(SourceLookupTest, ATargetAnUploadOverwroteInTheNewestDrawIsDeleted)
{
  // The target's rows are 10 pages wide, the texture's 4: the upload at the base in the
  // texture's layout made the target's copy stale.
  Target* t = AddDrawnTarget(*cache, 0x1000, 10, GSPsm::C_32, RT, 640, 448, 90);
  t->AddDirtyRegion({0, 0, 256, 64}, GSPsm::C_32, 4, 0xF, false);
  GIFRegBITBLTBUF blit{};
  blit.DBP = 0x1000;
  blit.DBW = 4;
  blit.DPSM = GSPsm::C_32;
  renderer.transfers = {{blit.U64, 99, GSRect{0, 0, 256, 256}, kGSTransferHostToLocal}};
  WriteRandomImage(mem, 0x1000, 4, GSPsm::C_32, {0, 0, 256, 256}, 9);
  Source* s = Lookup(TextureTex0(0x1000, 4, GSPsm::C_32, 8, 8), {0, 0, 256, 256});
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(IsListed(*cache, t));
  EXPECT_EQ(s->from_target, nullptr);
  EXPECT_FALSE(s->shared_texture);
}

TEST_F(SourceLookupTest, FourBitTexturesReadTargetsBackOnlyWithTheOption)
{
  for (const bool option : {false, true})
  {
    SCOPED_TRACE(option);
    g_gs_active_options.UserHacks_CPU_FB_Conversion = option;
    Target* t = AddDrawnTarget(*cache, 0x2000, 10, GSPsm::C_32, RT, 640, 64, 99);
    device.ClearCalls();
    Source* s = Lookup(TextureTex0(0x2000, 10, GSPsm::P_4, 7, 6), {0, 0, 128, 64});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->from_target, nullptr);
    EXPECT_EQ(GSRects::IsEmpty(t->drawn_rect), option) << "read back and cleared with the option";
    if (!option)
    {
      EXPECT_TRUE(device.CallsOf("CopyTextureRegion").empty());
    }
    cache->DropAll(true, true, false);
  }
}

TEST_F(SourceLookupTest, DepthTargetsServeDepthReadsAndColourReadsAtTheirBase)
{
  Target* z = AddDrawnTarget(*cache, 0x3000, 10, GSPsm::Z_32, DS, 640, 448, 99);
  z->valid_alpha_low = z->valid_alpha_high = true;
  const GIFRegTEX0 depth = TextureTex0(0x3000, 10, GSPsm::Z_32, 10, 9);
  Source* s = cache->FindDepthSource(false, depth, {}, {}, {0, 0, 640, 448}, false, false, renderer.frame, true, true,
                                     false);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->from_target, z);
  EXPECT_EQ(s->texture, z->texture);
  EXPECT_EQ(cache->source_map.all_sources.count(s), 1u);

  // A colour read at the depth buffer's base is no view of it (the depth formats arrange their
  // blocks otherwise): what the target drew goes to memory, and the texture is read from there.
  Source* colour = Lookup(TextureTex0(0x3000, 10, GSPsm::C_32, 10, 9), {0, 0, 640, 448}, {}, true);
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->from_target, nullptr);
  EXPECT_TRUE(GSRects::IsEmpty(z->drawn_rect));

  // While the draw renders into the depth buffer the source serves that draw only.
  renderer.writes_depth = true;
  renderer.zbuf.ZBP = 0x3000 / 32;
  Source* temp = cache->FindDepthSource(false, TextureTex0(0x3000, 10, GSPsm::Z_24, 10, 9), {}, {}, {0, 0, 64, 64},
                                        false, false, renderer.frame, true, true, false);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(cache->temporary_source, temp);
  EXPECT_EQ(cache->source_map.all_sources.count(temp), 0u);

  g_gs_active_options.UserHacks_DisableDepthSupport = true;
  EXPECT_EQ(cache->FindDepthSource(true, depth, {}, {}, {0, 0, 64, 64}, false, false, renderer.frame, true, true,
                                   false),
            nullptr);
}

TEST_F(SourceLookupTest, ADepthTargetUsedThisFieldWinsOverOneFromTheLast)
{
  Target* current = AddDrawnTarget(*cache, 0x3000, 10, GSPsm::Z_32, DS, 640, 448, 99);
  Target* last = AddDrawnTarget(*cache, 0x3000, 10, GSPsm::Z_32, DS, 640, 448, 99); // met first
  current->age = 0;
  last->age = 1;
  Source* s = cache->FindDepthSource(false, TextureTex0(0x3000, 10, GSPsm::Z_32, 10, 9), {}, {}, {0, 0, 64, 64},
                                     false, false, renderer.frame, true, true, false);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->from_target, current);
}

TEST_F(SourceLookupTest, ADepthTextureInsideADepthTargetMustFitItsRows)
{
  // The texture, one page wide, starts at the second page of a depth target two pages wide: a
  // range within its first page lies in the target as it is, a taller one runs across the
  // target's rows.
  for (const int32_t bottom : {32, 40})
  {
    SCOPED_TRACE(bottom);
    Target* z = AddDrawnTarget(*cache, 0x0, 2, GSPsm::Z_32, DS, 128, 64, 99);
    Source* s = cache->FindDepthSource(false, TextureTex0(0x20, 1, GSPsm::Z_32, 6, 6), {}, {}, {0, 0, 64, bottom},
                                       false, false, renderer.frame, true, true, false);
    EXPECT_EQ(s != nullptr && s->from_target == z, bottom == 32);
    cache->DropAll(true, true, false);
  }
}

TEST_F(SourceLookupTest, ADepthTargetWithoutAlphaIsReadThroughTheRenderTargetAtItsBase)
{
  Target* rt = AddDrawnTarget(*cache, 0x3000, 10, GSPsm::C_32, RT, 640, 448, 99);
  rt->valid_rgb = false;
  Target* z = AddDrawnTarget(*cache, 0x3000, 10, GSPsm::Z_32, DS, 640, 448, 99);
  z->valid_alpha_low = z->valid_alpha_high = false;
  Source* s = cache->FindDepthSource(false, TextureTex0(0x3000, 10, GSPsm::Z_32, 10, 9), {}, {}, {0, 0, 640, 448},
                                     false, false, renderer.frame, true, true, false);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->from_target, rt);
  EXPECT_TRUE(rt->valid_rgb) << "its colour now holds the depth data";
}

} // namespace
