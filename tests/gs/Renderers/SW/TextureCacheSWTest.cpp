// The software texture cache: lookups, block-lazy unswizzling, invalidation per page, ageing.
#include "SWTestSupport.h"

#include "GSReference.h"
#include "IgnoredAssertions.h"
#include "common/AddressSpaceCap.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/GSPsm.h"

#include <cstring>

namespace VEMUX_ISA {
namespace {

using SW_SUITE(TextureCacheSW) = SWRendererTest;
using Texture = GSTextureCacheSW::Texture;

GIFRegTEX0 Tex0(uint32_t tbp0, uint32_t tbw, uint32_t psm, uint32_t tw, uint32_t th, uint32_t tcc = 1)
{
  GIFRegTEX0 t{};
  t.TBP0 = tbp0;
  t.TBW = tbw;
  t.PSM = psm;
  t.TW = tw;
  t.TH = th;
  t.TCC = tcc;
  return t;
}

GIFRegTEXA Texa(uint32_t ta0, uint32_t ta1, uint32_t aem = 0)
{
  GIFRegTEXA t{};
  t.TA0 = ta0;
  t.TA1 = ta1;
  t.AEM = aem;
  return t;
}

// The texel a cached texture holds for a stored value: RGBA8 with the alpha TEXA gives 16- and
// 24-bit colours, or the palette index.
uint32_t ExpectedTexel(uint32_t psm, uint32_t v, const GIFRegTEXA& texa)
{
  switch (psm)
  {
    case GSPsm::C_24:
    {
      const uint32_t a = texa.AEM && (v & 0xFFFFFF) == 0 ? 0 : static_cast<uint32_t>(texa.TA0);
      return (v & 0xFFFFFF) | a << 24;
    }
    case GSPsm::C_16:
    {
      uint32_t a = v & 0x8000 ? static_cast<uint32_t>(texa.TA1) : static_cast<uint32_t>(texa.TA0);
      if (!(v & 0x8000) && texa.AEM && (v & 0x7FFF) == 0)
        a = 0;
      return (v & 0x1F) << 3 | ((v >> 5) & 0x1F) << 11 | ((v >> 10) & 0x1F) << 19 | a << 24;
    }
    default: return v;
  }
}

bool Indexed(uint32_t psm)
{
  return g_gs_format_table[psm].pal != 0;
}

uint32_t CachedTexel(const Texture& t, uint32_t x, uint32_t y)
{
  if (Indexed(static_cast<uint32_t>(t.TEX0.PSM)))
    return t.buff[(y << t.tw) + x];
  uint32_t v;
  std::memcpy(&v, t.buff + ((static_cast<size_t>(y) << t.tw) + x) * 4, 4);
  return v;
}

class CacheTest : public SWRendererTest
{
protected:
  // Uploads random bytes over w x h pixels at (x, y) of (bp, bw, psm) through GIF IMAGE tags.
  void Upload(uint32_t bp, uint32_t bw, uint32_t psm, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t seed)
  {
    GifStream s;
    const size_t bits = static_cast<size_t>(gsref::TransferBits(psm));
    AppendUpload(s, bp, bw, psm, x, y, w, h, RandomBytes(w * h * bits / 8, seed));
    Send(s);
  }

  // Whether the texels of rect hold what local memory holds, by the plain reference addressing.
  ::testing::AssertionResult Matches(const Texture& t, const GSRect& rect)
  {
    const uint32_t psm = static_cast<uint32_t>(t.TEX0.PSM);
    for (int32_t y = rect.top; y < rect.bottom; y++)
    {
      for (int32_t x = rect.left; x < rect.right; x++)
      {
        const uint32_t stored = gsref::ReadPixel(gs->mem.storage, psm, static_cast<uint32_t>(x),
                                                 static_cast<uint32_t>(y), static_cast<uint32_t>(t.TEX0.TBP0),
                                                 static_cast<uint32_t>(t.TEX0.TBW));
        const uint32_t expected = ExpectedTexel(psm, stored, t.TEXA);
        const uint32_t got = CachedTexel(t, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        if (got != expected)
          return ::testing::AssertionFailure() << "texel (" << x << ", " << y << ") is " << std::hex << got
                                               << ", local memory gives " << expected;
      }
    }
    return ::testing::AssertionSuccess();
  }

  static double Unswizzled() { return g_gs_perf_counters.counters[GSPerfCounters::kUnswizzle]; }
};

using SW_SUITE(TextureCacheUpdate) = CacheTest;

TEST_F(SW_SUITE(TextureCacheSW), LookupsMatchOnTheTextureAndWhereItMattersTexaAndRowWidth)
{
  GSTextureCacheSW& cache = *gs->texture_cache;
  const GIFRegTEXA texa = Texa(0x80, 0x40);
  Texture* t32 = cache.Lookup(Tex0(0x100, 2, GSPsm::C_32, 6, 6), texa);
  EXPECT_EQ(cache.Lookup(Tex0(0x100, 2, GSPsm::C_32, 6, 6), texa), t32);
  // CBP and the other fields above bit 33 do not name another texture.
  GIFRegTEX0 other_clut = Tex0(0x100, 2, GSPsm::C_32, 6, 6);
  other_clut.CBP = 0x3000;
  EXPECT_EQ(cache.Lookup(other_clut, Texa(1, 2)), t32);
  EXPECT_NE(cache.Lookup(Tex0(0x100, 2, GSPsm::C_32, 6, 5), texa), t32);

  // TEXA names another texture only where 16- and 24-bit alpha is expanded for the draw.
  Texture* t16 = cache.Lookup(Tex0(0x200, 2, GSPsm::C_16, 6, 6), texa);
  EXPECT_NE(cache.Lookup(Tex0(0x200, 2, GSPsm::C_16, 6, 6), Texa(0x80, 0x00)), t16);
  Texture* t16_rgb = cache.Lookup(Tex0(0x300, 2, GSPsm::C_16, 6, 6, 0), texa);
  EXPECT_EQ(cache.Lookup(Tex0(0x300, 2, GSPsm::C_16, 6, 6, 0), Texa(0x80, 0x00)), t16_rgb);

  // A row width asked for must be the texture's.
  Texture* narrow = cache.Lookup(Tex0(0x400, 1, GSPsm::C_32, 5, 5), texa);
  EXPECT_EQ(narrow->tw, 5u);
  Texture* wide = cache.Lookup(Tex0(0x400, 1, GSPsm::C_32, 5, 5), texa, 6);
  EXPECT_NE(wide, narrow);
  EXPECT_EQ(wide->tw, 6u);
  EXPECT_EQ(cache.Lookup(Tex0(0x400, 1, GSPsm::C_32, 5, 5), texa, 6), wide);
  EXPECT_EQ(cache.Lookup(Tex0(0x400, 1, GSPsm::C_32, 5, 5), texa, 0), wide);  // 0 takes any row width

  // Rows hold at least 8 texels, or 32 palette indices.
  EXPECT_EQ(cache.Lookup(Tex0(0x500, 1, GSPsm::C_32, 1, 1), texa)->tw, 3u);
  EXPECT_EQ(cache.Lookup(Tex0(0x600, 1, GSPsm::P_8, 1, 1), texa)->tw, 5u);
}

TEST_F(SW_SUITE(TextureCacheSW), AHitMovesToTheFrontAndAFullPageListGrows)
{
  GSTextureCacheSW& cache = *gs->texture_cache;
  const GIFRegTEXA texa{};
  // Five small textures based in page 8.
  Texture* t[5];
  for (uint32_t i = 0; i < 5; i++)
    t[i] = cache.Lookup(Tex0(0x100 + i * 4, 1, GSPsm::C_32, 3, 3), texa);
  FastList<Texture*>& list = cache.page_lists[8];
  EXPECT_EQ(list.size(), 5u);
  EXPECT_EQ(list.capacity(), 8u);  // the fifth doubled the four slots
  EXPECT_EQ(list.ValueAt(list.First()), t[4]);
  EXPECT_EQ(cache.Lookup(Tex0(0x100, 1, GSPsm::C_32, 3, 3), texa), t[0]);
  EXPECT_EQ(list.ValueAt(list.First()), t[0]);
  EXPECT_EQ(cache.textures.size(), 5u);
}

TEST_F(SW_SUITE(TextureCacheSW), TexturesNotLookedUpForElevenVsyncsAreDeleted)
{
  GSTextureCacheSW& cache = *gs->texture_cache;
  const GIFRegTEXA texa{};
  const GIFRegTEX0 kept_tex0 = Tex0(0x100, 1, GSPsm::C_32, 6, 6), dropped_tex0 = Tex0(0x140, 1, GSPsm::C_32, 6, 6);
  Texture* kept = cache.Lookup(kept_tex0, texa);
  cache.Lookup(dropped_tex0, texa);
  for (int vsync = 1; vsync <= 10; vsync++)
  {
    cache.IncAge();
    if (vsync == 5)
    {
      EXPECT_EQ(cache.Lookup(kept_tex0, texa), kept);
    }
  }
  EXPECT_EQ(cache.textures.size(), 2u);  // ten vsyncs are not yet too old
  cache.IncAge();
  EXPECT_EQ(cache.textures.size(), 1u);
  EXPECT_EQ(*cache.textures.begin(), kept);
  // The deleted texture left every page list it was in.
  for (const FastList<Texture*>& list : cache.page_lists)
  {
    for (uint16_t slot = list.First(); slot; slot = list.NextOf(slot))
      EXPECT_EQ(list.ValueAt(slot), kept);
  }
  cache.RemoveAll();
  EXPECT_TRUE(cache.textures.empty());
  EXPECT_TRUE(cache.page_lists[8].empty());
}

TEST_F(SW_SUITE(TextureCacheSW), RepeatingFollowsTheBufferWidth)
{
  struct Case
  {
    uint32_t tbw, psm, tw, th;
    bool repeating;
  };
  const Case cases[] = {
    {1, GSPsm::P_8, 8, 6, true},   // 8-bit with a narrow buffer: wider than 128
    {1, GSPsm::P_8, 7, 6, false},
    {1, GSPsm::P_8, 7, 7, true},   // taller than 64
    {0, GSPsm::P_4, 7, 7, false},
    {1, GSPsm::P_4, 7, 8, true},
    {2, GSPsm::C_32, 7, 7, false},  // 128 fits two units of 64
    {2, GSPsm::C_32, 8, 2, true},
    {2, GSPsm::P_8, 8, 8, true},
  };
  for (const Case& c : cases)
  {
    Texture t(gs->mem, 0, Tex0(0, c.tbw, c.psm, c.tw, c.th), GIFRegTEXA{});
    EXPECT_EQ(t.repeating != 0, c.repeating) << c.tbw << " " << c.psm << " " << c.tw << " " << c.th;
    EXPECT_EQ(t.p2t != nullptr, c.repeating);
  }
}

TEST_F(SW_SUITE(TextureCacheUpdate), OnlyTheBlocksReadAreUnswizzled)
{
  struct Case
  {
    uint32_t psm, tbw, tw, th;
    GSRect first;  // a part of the texture, then the whole
  };
  const Case cases[] = {
    {GSPsm::C_32, 2, 7, 6, {9, 3, 17, 12}},
    {GSPsm::C_24, 1, 6, 6, {0, 0, 1, 1}},
    {GSPsm::C_16, 4, 8, 7, {20, 40, 70, 41}},
    {GSPsm::P_8, 2, 7, 7, {100, 60, 128, 128}},
    {GSPsm::P_4, 2, 7, 7, {31, 15, 33, 17}},
    {GSPsm::P_8, 1, 8, 6, {120, 0, 136, 16}},  // repeating
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.psm);
    Restart();
    const uint32_t w = 1u << c.tw, h = 1u << c.th;
    Upload(0x1000, c.tbw, c.psm, 0, 0, 64 * c.tbw, h, c.psm);
    const GIFRegTEXA texa = Texa(0x80, 0x20, 1);
    Texture* t = gs->texture_cache->Lookup(Tex0(0x1000, c.tbw, c.psm, c.tw, c.th), texa);
    ASSERT_EQ(t->buff, nullptr);

    const double before = Unswizzled();
    ASSERT_TRUE(t->UpdateRect(c.first));
    ASSERT_NE(t->buff, nullptr);
    EXPECT_FALSE(t->complete);
    EXPECT_GT(Unswizzled(), before);
    // The blocks under the rectangle are read; a texel of a block outside it is still zero.
    const GSFormatInfo& f = g_gs_format_table[c.psm];
    const GSRect blocks = {c.first.left & ~static_cast<int32_t>(f.block_size.x - 1),
                           c.first.top & ~static_cast<int32_t>(f.block_size.y - 1),
                           (c.first.right + static_cast<int32_t>(f.block_size.x) - 1) &
                             ~static_cast<int32_t>(f.block_size.x - 1),
                           (c.first.bottom + static_cast<int32_t>(f.block_size.y) - 1) &
                             ~static_cast<int32_t>(f.block_size.y - 1)};
    EXPECT_TRUE(Matches(*t, blocks));
    if (!t->repeating)
    {
      const uint32_t outside_y = static_cast<uint32_t>(blocks.bottom) % h;
      if (outside_y != static_cast<uint32_t>(blocks.top))
      {
        EXPECT_EQ(CachedTexel(*t, static_cast<uint32_t>(blocks.left), outside_y), 0u);
      }
    }

    // A second update of the same blocks reads nothing.
    const double after_first = Unswizzled();
    ASSERT_TRUE(t->UpdateRect(c.first));
    EXPECT_EQ(Unswizzled(), after_first);

    const GSRect whole = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    ASSERT_TRUE(t->UpdateRect(whole));
    EXPECT_TRUE(t->complete);
    EXPECT_TRUE(Matches(*t, whole));
  }
}

TEST_F(SW_SUITE(TextureCacheUpdate), AnUploadOverATextureInvalidatesItsPagesOnly)
{
  struct Case
  {
    const char* name;
    uint32_t psm, tbw, tw, th;
    uint32_t upload_psm;
    GSRect upload;
    bool invalidated;
  };
  const Case cases[] = {
    {"32-bit texture, 32-bit upload into its second page", GSPsm::C_32, 2, 7, 6, GSPsm::C_32, {70, 5, 80, 9}, true},
    {"8-bit texture, upload into a corner", GSPsm::P_8, 2, 7, 7, GSPsm::P_8, {120, 120, 128, 128}, true},
    {"repeating 8-bit texture", GSPsm::P_8, 1, 8, 6, GSPsm::P_8, {0, 0, 16, 16}, true},
    // The page map numbers a repeating texture's blocks row by row across its own block columns.
    {"repeating 8-bit texture, a block of its second block row", GSPsm::P_8, 1, 8, 6, GSPsm::P_8, {16, 16, 32, 32},
     true},
    {"8-bit high texture under a 24-bit upload", GSPsm::P_8H, 1, 6, 6, GSPsm::C_24, {0, 0, 32, 32}, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    const int32_t w = 1 << c.tw, h = 1 << c.th;
    Upload(0x1000, c.tbw, c.psm, 0, 0, 64 * c.tbw, static_cast<uint32_t>(h), 1);
    const GIFRegTEXA texa = Texa(0x80, 0x20);
    Texture* t = gs->texture_cache->Lookup(Tex0(0x1000, c.tbw, c.psm, c.tw, c.th), texa);
    const GSRect whole = {0, 0, w, h};
    ASSERT_TRUE(t->UpdateRect(whole));
    ASSERT_TRUE(t->complete);
    std::vector<uint8_t> before(t->buff, t->buff + (static_cast<size_t>(h) << t->tw) * 4);

    Upload(0x1000, c.tbw, c.upload_psm, static_cast<uint32_t>(c.upload.left), static_cast<uint32_t>(c.upload.top),
           static_cast<uint32_t>(c.upload.right - c.upload.left),
           static_cast<uint32_t>(c.upload.bottom - c.upload.top), 2);
    EXPECT_EQ(!t->complete, c.invalidated);
    const double unswizzled = Unswizzled();
    ASSERT_TRUE(t->UpdateRect(whole));
    if (!c.invalidated)
    {
      EXPECT_EQ(Unswizzled(), unswizzled);
      continue;
    }
    EXPECT_TRUE(Matches(*t, whole));
    // Only the written page's blocks were read again: less than the whole texture.
    const GSFormatInfo& f = g_gs_format_table[c.psm];
    const double whole_volume = static_cast<double>(
      (static_cast<uint64_t>(w) * static_cast<uint64_t>(h)) << ((f.pal ? 0 : 2) + f.block_shift_x));
    EXPECT_GT(Unswizzled(), unswizzled);
    EXPECT_LT(Unswizzled() - unswizzled, whole_volume);
    EXPECT_NE(std::memcmp(before.data(), t->buff, before.size()), 0);
  }
}

// A texture read whole, or a rectangle inside the last one read, is not looked at again until
// its pages are invalidated; then the next update reads the changed page again.
TEST_F(SW_SUITE(TextureCacheUpdate), WhatWasReadIsNotReadAgainUntilInvalidated)
{
  struct Case
  {
    const char* name;
    GSRect read;
    bool complete;
  };
  const Case cases[] = {{"the whole texture", {0, 0, 32, 32}, true}, {"a part of it", {0, 0, 16, 16}, false}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    Upload(0x1000, 1, GSPsm::C_32, 0, 0, 64, 32, 3);
    Texture* t = gs->texture_cache->Lookup(Tex0(0x1000, 1, GSPsm::C_32, 5, 5), GIFRegTEXA{});
    ASSERT_TRUE(t->UpdateRect(c.read));
    ASSERT_EQ(t->complete != 0, c.complete);
    // Local memory changed behind the cache's back: the texture does not look.
    std::memset(gs->mem.storage + 0x1000 * 256, 0x55, 256);
    const double unswizzled = Unswizzled();
    ASSERT_TRUE(t->UpdateRect({0, 0, 8, 8}));
    EXPECT_EQ(Unswizzled(), unswizzled);
    EXPECT_NE(CachedTexel(*t, 0, 0), 0x55555555u);
    // Telling the cache brings the page back.
    GSSwizzleOffset off(0x1000, 1, GSPsm::C_32);
    gs->texture_cache->InvalidatePages(off.PagesCoveringRect({0, 0, 8, 8}), GSPsm::C_32);
    ASSERT_TRUE(t->UpdateRect({0, 0, 8, 8}));
    EXPECT_GT(Unswizzled(), unswizzled);
    EXPECT_TRUE(Matches(*t, c.read));
  }
}

TEST_F(SW_SUITE(TextureCacheUpdate), SizesBeyondTheLargestTextureStayInsideTheBuffer)
{
  // TW and TH of 11: the texture is kept at 1024 x 1024, which is all any draw samples.
  Texture* t = gs->texture_cache->Lookup(Tex0(0, 1, GSPsm::P_8, 11, 11), GIFRegTEXA{});
  EXPECT_TRUE(t->repeating);
  EXPECT_EQ(t->tw, 10u);
  ASSERT_TRUE(t->UpdateRect({-100, -100, 5000, 5000}));
  EXPECT_TRUE(t->complete);
  EXPECT_TRUE(Matches(*t, {0, 0, 1024, 1024}));
  gs->texture_cache->InvalidatePages(GSSwizzleOffset(0, 1, GSPsm::P_8).PagesCoveringRect({0, 0, 128, 64}),
                                     GSPsm::P_8);
  EXPECT_FALSE(t->complete);
}

TEST_F(SW_SUITE(TextureCacheUpdate), ATextureAFullPageListRefusesIsReadAgainOnEveryUpdate)
{
  GSTextureCacheSW& cache = *gs->texture_cache;
  Texture filler(gs->mem, 0, Tex0(0x3000, 1, GSPsm::C_32, 3, 3), GIFRegTEXA{});
  FastList<Texture*>& list = cache.page_lists[8];
  for (int i = 0; i < FastList<Texture*>::kMaxElements; i++)
    list.PushFront(&filler);

  IgnoredAssertions ignored;
  Texture* t = cache.Lookup(Tex0(0x100, 1, GSPsm::C_32, 5, 5), GIFRegTEXA{});
  ASSERT_EQ(ignored.reports().size(), 1u);
  EXPECT_NE(ignored.reports()[0].find("FastList size maxed out"), std::string::npos);
  EXPECT_EQ(list.size(), FastList<Texture*>::kMaxElements);
  EXPECT_TRUE(t->untracked);

  // Its validity cannot follow the page's writes, so it reads again every time.
  Upload(0x100, 1, GSPsm::C_32, 0, 0, 32, 32, 5);
  for (int update = 0; update < 2; update++)
  {
    const double before = Unswizzled();
    ASSERT_TRUE(t->UpdateRect({0, 0, 32, 32}));
    EXPECT_GT(Unswizzled(), before);
    EXPECT_FALSE(t->complete);
    EXPECT_TRUE(Matches(*t, {0, 0, 32, 32}));
  }
  list.Clear();
}

// Two packets sample a 1024 x 1024 texture whose 16 MiB buffer cannot be had, then memory comes
// back for a third. Runs in a process of its own, whose heap holds no free block that large.
void DrawWithoutMemory(SWRendererTest& test, TestRendererSW& gs)
{
  gs.on_draw = [](TestRendererSW& r) {
    for (int i = 0; i < 3; i++)
    {
      GSRingHeap::SharedPtr<GSRendererSW::SharedData> p = r.CreateDrawPacket();
      ASSERT_TRUE(p);
      ASSERT_TRUE(r.BuildScanlineGlobalData(*p));
      r.made.push_back({std::move(p), true});
    }
  };
  GifStream s;
  s.Writes({{0x4C, Frame(0, 10, 0)}, {0x40, Scissor(0, 639, 0, 447)}, {0x06, 0x2000 | 16ull << 14 | 10ull << 26 | 10ull << 30},
            {0x00, 6 | 1 << 4 | 1 << 8}});
  test.Send(s);
  Vtx b{16, 16};
  b.u = 1000 * 16;
  b.v = 1000 * 16;
  test.Vertices({{0, 0}, b});
  gs.FlushPending(GSFlushReason::CONTEXTCHANGE);
  ASSERT_EQ(gs.made.size(), 3u);
  GSRendererSW::SharedData& first = *gs.made[0].packet;
  GSRendererSW::SharedData& second = *gs.made[1].packet;
  ASSERT_NE(first.tex[0].t, nullptr);
  ASSERT_EQ(first.global.sel.tfx, 0u);

  std::string printed;
  {
    testing::internal::CaptureStdout();
    AddressSpaceCap cap(size_t{4} << 20);
    first.UpdateSources();
    second.UpdateSources();
    printed = testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(printed, "GS: out-of-memory, texturing temporarily disabled\n");
  EXPECT_EQ(first.global.sel.tfx, 4u);
  EXPECT_EQ(second.global.sel.tfx, 4u);
  EXPECT_EQ(first.global.tex[0], nullptr);
  EXPECT_EQ(first.tex[0].t->buff, nullptr);

  GSRendererSW::SharedData& third = *gs.made[2].packet;
  third.UpdateSources();
  EXPECT_EQ(third.global.sel.tfx, 0u);
  EXPECT_NE(third.global.tex[0], nullptr);
}

TEST_F(SW_SUITE(TextureCacheUpdate), ATextureWithoutMemoryDrawsUntexturedAndIsReportedOnce)
{
#ifdef VEMUX_SANITIZER_BUILD
  GTEST_SKIP() << "the sanitizers need the address space this test takes away";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
    {
      DrawWithoutMemory(*this, *gs);
      // Without the exit-time destructors: the renderer's local memory is still mapped.
      std::_Exit(HasFailure() ? 1 : 0);
    },
    testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace VEMUX_ISA
