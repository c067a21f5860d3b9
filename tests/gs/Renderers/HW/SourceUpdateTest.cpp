// Sources in the source map and their uploads: regions from CLAMP, block-lazy updates, whole-level
// preloads, page registration, partial invalidation by outcome and the write-back to memory.
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

using Source = GSTextureCache::Source;
using Target = GSTextureCache::Target;
using SourceRegion = GSTextureCache::SourceRegion;

GIFRegCLAMP ClampRegion(uint32_t wms, uint32_t minu, uint32_t maxu, uint32_t wmt = 0, uint32_t minv = 0, uint32_t maxv = 0)
{
  GIFRegCLAMP clamp{};
  clamp.WMS = wms;
  clamp.MINU = minu;
  clamp.MAXU = maxu;
  clamp.WMT = wmt;
  clamp.MINV = minv;
  clamp.MAXV = maxv;
  return clamp;
}

TEST(SourceRegion, FromClampKeepsWhatRegionModesReach)
{
  struct Case
  {
    const char* name;
    GIFRegCLAMP clamp;
    uint32_t tw, th;
    GSRect rect; // on a texture of (1 << tw) x (1 << th)
    bool has_x, has_y;
  };
  const Case cases[] = {
    {"plain repeat and clamp", ClampRegion(0, 5, 9, 1, 3, 7), 6, 6, {0, 0, 64, 64}, false, false},
    {"region clamp inside", ClampRegion(2, 8, 23, 2, 4, 11), 6, 6, {8, 4, 24, 12}, true, true},
    // A clamp over the whole texture reaches what the texture is anyway.
    {"region clamp over the whole texture", ClampRegion(2, 0, 63), 6, 6, {0, 0, 64, 64}, false, false},
    {"region clamp past the texture", ClampRegion(2, 0, 99), 6, 6, {0, 0, 100, 64}, true, false},
    {"region clamp with max below min", ClampRegion(2, 20, 10), 6, 6, {0, 0, 64, 64}, false, false},
    {"region repeat", ClampRegion(0, 0, 0, 3, 15, 32), 6, 6, {0, 32, 64, 48}, false, true},
    {"region repeat spanning the texture", ClampRegion(3, 15, 0), 4, 4, {0, 0, 16, 16}, false, false},
    {"region repeat without a mask", ClampRegion(3, 0, 8), 4, 4, {0, 0, 16, 16}, false, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const SourceRegion region = SourceRegion::FromClamp(TextureTex0(0, 1, 0, c.tw, c.th), c.clamp);
    EXPECT_EQ(region.HasX(), c.has_x);
    EXPECT_EQ(region.HasY(), c.has_y);
    EXPECT_EQ(region.ToRect(1 << c.tw, 1 << c.th), c.rect);
  }
}

class SourceUpdateTest : public TextureCacheTest
{
protected:
  SourceUpdateTest() { g_gs_active_options.texture_preloading = 0; }

  Source* MakeFromMemory(const GIFRegTEX0& tex0, const GIFRegTEXA& texa = {}, SourceRegion region = {})
  {
    return cache->MakeSource(tex0, texa, GIFRegCLAMP{}, nullptr, 0, 0, nullptr, nullptr, nullptr, region, false);
  }

  // Uploads and mappings of the source's texture since the last call.
  int Writes(Source* s)
  {
    CpuTexture* t = Cpu(s->texture);
    const int now = t->uploads + t->maps;
    const int since = now - m_writes;
    m_writes = now;
    return since;
  }

  // The pages each list names the source in.
  std::set<uint32_t> ListedPages(const Source* s)
  {
    std::set<uint32_t> pages;
    for (uint32_t p = 0; p < 512; p++)
    {
      for (Source* listed : cache->source_map.page_sources[p])
      {
        if (listed == s)
          pages.insert(p);
      }
    }
    return pages;
  }

private:
  int m_writes = 0;
};

TEST_F(SourceUpdateTest, UpdatesUploadOnlyWhatWasNotUploaded)
{
  const GIFRegTEX0 tex0 = TextureTex0(0x200, 2, GSPsm::C_32, 7, 7);
  WriteRandomImage(mem, 0x200, 2, GSPsm::C_32, {0, 0, 128, 128}, 3);
  Source* s = MakeFromMemory(tex0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(cache->source_memory_usage, 128u * 128 * 4);
  Writes(s);

  s->Update({0, 0, 40, 20}, 0);
  EXPECT_GT(Writes(s), 0);
  EXPECT_EQ(s->complete_layers, 0);
  s->Update({0, 0, 40, 20}, 0);
  EXPECT_EQ(Writes(s), 0) << "the same rectangle again";
  s->Update({0, 0, 128, 128}, 0);
  EXPECT_EQ(s->complete_layers, 1);
  EXPECT_EQ(Cpu(s->texture)->contents, ReadTexels(mem, tex0, {}, {0, 0, 128, 128}, false));
  Writes(s);
  // A complete level returns at once, even after memory changed behind the cache's back.
  WriteRandomImage(mem, 0x200, 2, GSPsm::C_32, {0, 0, 8, 8}, 4);
  s->Update({0, 0, 128, 128}, 0);
  EXPECT_EQ(Writes(s), 0);
}

TEST_F(SourceUpdateTest, NeighbouringBlocksGoUpAsRuns)
{
  const GIFRegTEX0 tex0 = TextureTex0(0, 4, GSPsm::C_32, 8, 8);
  Source* s = MakeFromMemory(tex0);
  ASSERT_NE(s, nullptr);
  Cpu(s->texture)->mappable = false;
  Writes(s);
  // One row of 32 blocks is one run.
  s->Update({0, 0, 256, 8}, 0);
  EXPECT_EQ(Writes(s), 1);
  // Blocks below each other join downwards.
  s->Update({0, 8, 8, 64}, 0);
  EXPECT_EQ(Writes(s), 1);
}

TEST_F(SourceUpdateTest, PreloadLoadsALevelOnlyWhenItsContentChanged)
{
  g_gs_active_options.texture_preloading = 1;
  const GIFRegTEX0 tex0 = TextureTex0(0x400, 1, GSPsm::C_16, 6, 6);
  WriteRandomImage(mem, 0x400, 1, GSPsm::C_16, {0, 0, 64, 64}, 1);
  Source* s = MakeFromMemory(tex0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->from_hash_cache, nullptr);
  Writes(s);
  s->Update({0, 0, 8, 8}, 0);
  EXPECT_EQ(Writes(s), 1) << "the whole level at once";
  EXPECT_EQ(s->complete_layers, 1);
  EXPECT_EQ(Cpu(s->texture)->contents, ReadTexels(mem, tex0, {}, {0, 0, 64, 64}, false));

  s->complete_layers = 0;
  s->Update({0, 0, 8, 8}, 0);
  EXPECT_EQ(Writes(s), 0) << "same hash";
  mem.storage[0x400 * 256 + 100] ^= 0xFF;
  s->complete_layers = 0;
  s->Update({0, 0, 8, 8}, 0);
  EXPECT_EQ(Writes(s), 1) << "one byte changed";
  EXPECT_EQ(Cpu(s->texture)->contents, ReadTexels(mem, tex0, {}, {0, 0, 64, 64}, false));
}

TEST_F(SourceUpdateTest, MipLevelsLoadUnderTheirOwnRegisters)
{
  const GIFRegTEX0 tex0 = TextureTex0(0x000, 4, GSPsm::C_32, 8, 8);
  GIFRegTEX0 level1 = TextureTex0(0x800, 2, GSPsm::C_32, 7, 7);
  WriteRandomImage(mem, 0x800, 2, GSPsm::C_32, {0, 0, 128, 128}, 8);
  const GSTextureCache::MipRange lod = {0, 1};
  const GSRect range = {0, 0, 256, 256};
  g_gs_active_options.hw_mipmap = 1;
  Source* s = cache->MakeSource(tex0, {}, GIFRegCLAMP{}, nullptr, 0, 0, &lod, &range, nullptr, {}, false);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->texture->GetMipmapLevels(), 2);

  // Part of the level first, then all of it under the same registers.
  s->UpdateMipLevel(level1, {0, 0, 64, 64}, 1);
  EXPECT_EQ(s->TEX0.U64, tex0.U64);
  EXPECT_EQ(s->layer_TEX0[1].U64, level1.U64);
  EXPECT_EQ(s->complete_layers, 0);
  Writes(s);
  s->UpdateMipLevel(level1, {0, 0, 128, 128}, 1);
  EXPECT_GT(Writes(s), 0);
  EXPECT_EQ(s->complete_layers, 2);
  s->UpdateMipLevel(level1, {0, 0, 128, 128}, 1);
  EXPECT_EQ(Writes(s), 0);
  s->UpdateMipLevel(level1, {0, 0, 128, 128}, 7);
  EXPECT_EQ(Writes(s), 0);
  EXPECT_EQ(s->complete_layers, 2);
}

TEST_F(SourceUpdateTest, RepeatingFollowsTheBufferWidth)
{
  struct Case
  {
    const char* name;
    uint32_t psm, bw, tw, th;
    bool repeating;
  };
  constexpr Case kCases[] = {
    {"8-bit, width 1, 128 rows", GSPsm::P_8, 1, 6, 7, true},
    {"8-bit, width 1, small", GSPsm::P_8, 1, 6, 6, false},
    {"8-bit, width 2, 128 wide", GSPsm::P_8, 2, 7, 6, false},
    {"4-bit, width 1, 256 wide", GSPsm::P_4, 1, 8, 4, true},
    {"32-bit, narrower buffer", GSPsm::C_32, 1, 8, 4, true},
    {"32-bit, buffer as wide", GSPsm::C_32, 4, 8, 4, false},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    Source* s = MakeFromMemory(TextureTex0(0x1000, c.bw, c.psm, c.tw, c.th));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->repeating, c.repeating);
    EXPECT_EQ(s->page_to_texture != nullptr, c.repeating);
    cache->source_map.RemoveSource(s);
  }
}

TEST_F(SourceUpdateTest, SourceMapListsASourceOverItsPagesUntilItIsRemoved)
{
  // 128 x 96 texels of a 32-bit buffer two pages wide: three rows of two pages.
  const GIFRegTEX0 tex0 = TextureTex0(0x20 * 7, 2, GSPsm::C_32, 7, 7);
  const SourceRegion region = [] {
    SourceRegion r;
    r.SetY(0, 96);
    return r;
  }();
  Source* s = MakeFromMemory(tex0, {}, region);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ListedPages(s), (std::set<uint32_t>{7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(cache->source_map.all_sources.count(s), 1u);
  cache->source_map.RemoveSource(s);
  for (uint32_t p = 0; p < 512; p++)
    EXPECT_TRUE(cache->source_map.page_sources[p].empty()) << p;
  EXPECT_TRUE(cache->source_map.all_sources.empty());
  EXPECT_EQ(cache->source_memory_usage, 0u);
}

// Rewriting one block of a complete source makes its next update upload that page again, and
// only that page; the texture then equals memory again. A write that shares no channels with the
// texture's format leaves it valid.
TEST_F(SourceUpdateTest, WritesInvalidateThePagesTheyTouch)
{
  const GIFRegTEX0 tex0 = TextureTex0(0x100, 4, GSPsm::C_24, 8, 7);
  const GSRect whole = {0, 0, 256, 128};
  WriteRandomImage(mem, 0x100, 4, GSPsm::C_24, whole, 21);
  Source* s = MakeFromMemory(tex0);
  ASSERT_NE(s, nullptr);
  Cpu(s->texture)->mappable = false;
  s->Update(whole, 0);
  ASSERT_EQ(s->complete_layers, 1);

  // The alpha bits of the same words: no channel in common.
  WriteRandomImage(mem, 0x100, 4, GSPsm::P_8H, {8, 8, 16, 16}, 22);
  cache->InvalidateMemoryRect(0x100, 4, GSPsm::P_8H, {8, 8, 16, 16}, false);
  EXPECT_EQ(s->complete_layers, 1);
  EXPECT_EQ(cache->source_map.all_sources.count(s), 1u);

  // One block of the page at (64, 32).
  const GSRect block = {72, 40, 80, 48};
  WriteRandomImage(mem, 0x100, 4, GSPsm::C_24, block, 23);
  cache->InvalidateMemoryRect(0x100, 4, GSPsm::C_24, block, true);
  EXPECT_EQ(s->complete_layers, 0);
  const int before = Cpu(s->texture)->uploads;
  const double unswizzled = g_gs_perf_counters.counters[GSPerfCounters::kUnswizzle];
  s->Update(whole, 0);
  EXPECT_EQ(Cpu(s->texture)->uploads - before, 1) << "one run: the page's 32 blocks";
  EXPECT_EQ(g_gs_perf_counters.counters[GSPerfCounters::kUnswizzle] - unswizzled, 64.0 * 32);
  EXPECT_EQ(Cpu(s->texture)->contents, ReadTexels(mem, tex0, {}, whole, false));
}

TEST_F(SourceUpdateTest, RepeatingSourcesLoseTheTextureBlocksOfAWrittenPage)
{
  // 256 texels wide in a buffer one page wide: every fourth page row repeats the first.
  const GIFRegTEX0 tex0 = TextureTex0(0, 1, GSPsm::C_32, 8, 6);
  const GSRect whole = {0, 0, 256, 64};
  WriteRandomImage(mem, 0, 1, GSPsm::C_32, {0, 0, 64, 256}, 31);
  Source* s = MakeFromMemory(tex0);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->repeating);
  Cpu(s->texture)->mappable = false;
  s->Update(whole, 0);
  const auto texels_of = [&] { return ReadTexels(mem, tex0, {}, whole, false); };
  EXPECT_EQ(Cpu(s->texture)->contents, texels_of());

  WriteRandomImage(mem, 0, 1, GSPsm::C_32, {0, 32, 8, 40}, 32);
  cache->InvalidateMemoryRect(0, 1, GSPsm::C_32, {0, 32, 8, 40}, false);
  s->Update(whole, 0);
  EXPECT_EQ(Cpu(s->texture)->contents, texels_of());
}

TEST_F(SourceUpdateTest, ChannelsWrittenFollowTheFormatAndMask)
{
  struct Case
  {
    const char* name;
    uint32_t psm, fbmsk;
    bool low, high, rgb;
  };
  constexpr Case kCases[] = {
    {"24-bit, nothing masked", GSPsm::C_24, 0, false, false, true},
    {"16-bit, all masked", GSPsm::C_16, 0xFFFFFFFF, true, true, true},
    {"32-bit, nothing masked", GSPsm::C_32, 0, true, true, true},
    {"32-bit, colour masked", GSPsm::C_32, 0x00FFFFFF, true, true, false},
    {"32-bit, low alpha masked", GSPsm::C_32, 0x0F000000, false, true, true},
    {"32-bit, high alpha masked", GSPsm::C_32, 0xF0000000, true, false, true},
    {"8-bit in alpha", GSPsm::P_8H, 0, false, false, false},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    Target t(TargetTex0(0, 1, GSPsm::C_32), Target::RenderTarget);
    t.MarkChannelsWritten(c.psm, c.fbmsk);
    EXPECT_EQ(t.valid_alpha_low, c.low);
    EXPECT_EQ(t.valid_alpha_high, c.high);
    EXPECT_EQ(t.valid_rgb, c.rgb);
    t.valid_alpha_low = t.valid_alpha_high = t.valid_rgb = true;
    t.MarkChannelsWritten(c.psm, c.fbmsk);
    EXPECT_TRUE(t.valid_alpha_low && t.valid_alpha_high && t.valid_rgb) << "flags are only set";
  }
}

// Each pixel goes back through the format's own writer, so the bits the format does not hold
// keep what they were.
TEST_F(SourceUpdateTest, WriteBackStoresPixelsAsTheFormatHoldsThem)
{
  for (const uint32_t psm : {GSPsm::C_32, GSPsm::C_24, GSPsm::C_16})
  {
    SCOPED_TRACE(psm);
    std::memset(mem.storage, 0xA5, kGSLocalMemorySize);
    const GIFRegTEX0 tex0 = TextureTex0(0, 1, psm, 6, 6);
    Source* s = MakeFromMemory(tex0);
    ASSERT_NE(s, nullptr);
    CpuTexture* texture = Cpu(s->texture);
    for (int32_t y = 0; y < 64; y++)
    {
      for (int32_t x = 0; x < 64; x++)
        texture->SetPixel32(x, y, 0x80000000u | static_cast<uint32_t>(y * 64 + x) * 0x01020308u);
    }
    const GSRect rect = {8, 4, 24, 12};
    const int64_t count = g_gs_readback_stats.count[g_gs_readback_stats.reason];
    cache->ReadSourceToMemory(s, rect);
    EXPECT_EQ(g_gs_readback_stats.count[g_gs_readback_stats.reason], count + 1);

    const GSFormatInfo& f = g_gs_format_table[psm];
    for (int32_t y = 0; y < 64; y++)
    {
      for (int32_t x = 0; x < 64; x++)
      {
        const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
        const uint32_t rgba = texture->Pixel32(x, y);
        const uint32_t got = f.read_pixel(mem, x, y, 0, 1);
        uint32_t want = f.bpp == 16 ? 0xA5A5 : 0xA5A5A5A5u & f.channel_mask;
        if (inside)
        {
          want = f.bpp == 16 ? ((rgba >> 3) & 0x1F) | ((rgba >> 11) & 0x1F) << 5 | ((rgba >> 19) & 0x1F) << 10 | 0x8000
                             : rgba & f.channel_mask;
        }
        ASSERT_EQ(got, want) << x << ", " << y;
        if (psm == GSPsm::C_24)
        {
          ASSERT_EQ(g_gs_format_table[GSPsm::C_32].read_pixel(mem, x, y, 0, 1) >> 24, 0xA5u) << "alpha kept";
        }
      }
    }
    cache->source_map.RemoveSource(s);
  }
}

TEST_F(SourceUpdateTest, SwappedTexturesAreCountedByWhoOwnsThem)
{
  g_gs_active_options.texture_preloading = 2;
  WriteRandomImage(mem, 0, 1, GSPsm::C_32, {0, 0, 64, 64}, 41);
  Source* cached = MakeFromMemory(TextureTex0(0, 1, GSPsm::C_32, 6, 6));
  ASSERT_NE(cached->from_hash_cache, nullptr);
  GSTextureCache::HashCacheEntry* entry = cached->from_hash_cache;
  entry->age = 3;

  // Away from the hash cache onto a texture of the source's own.
  GSTexture* own = device.GetPooledTexture(64, 128, 1, GSTextureFormat::Color, false);
  cache->SwapSourceTexture(cached, own, 1.0f, {64, 128}, nullptr, false);
  EXPECT_EQ(entry->refcount, 0u);
  EXPECT_EQ(entry->age, 0) << "its last user left";
  EXPECT_EQ(cache->source_memory_usage, 64u * 128 * 4);
  EXPECT_EQ(cached->unscaled_size.height, 128);

  // Onto a shared texture: nothing more is counted, the owned one goes back.
  GSTexture* shared = device.GetPooledTexture(32, 32, 1, GSTextureFormat::Color, false);
  cache->SwapSourceTexture(cached, shared, 2.0f, {16, 16}, nullptr, true);
  EXPECT_EQ(cache->source_memory_usage, 0u);
  EXPECT_TRUE(device.ListsInPool(own));
  EXPECT_EQ(cached->scale, 2.0f);
  cache->source_map.RemoveSource(cached);
  EXPECT_FALSE(device.ListsInPool(shared)) << "a shared texture is not given back by the source";
  device.ReturnToPool(shared);
}

} // namespace
