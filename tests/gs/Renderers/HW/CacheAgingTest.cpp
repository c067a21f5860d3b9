// Aging once per vsync: sources leave after their kind's limit, unreferenced hash-cache entries
// after 30 vsyncs or oldest first when the cache is over 800, idle targets only when they overlap
// another or are wholly dirty, and remembered sizes after 120 vsyncs; the counters follow.
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <gtest/gtest.h>

namespace {

using Source = GSTextureCache::Source;
using Target = GSTextureCache::Target;

class CacheAgingTest : public TextureCacheTest
{
protected:
  CacheAgingTest() { g_gs_active_options.texture_preloading = 1; }
  ~CacheAgingTest() override { g_gs_active_options.texture_preloading = 0; }

  Source* MakeFromMemory(uint32_t bp, uint32_t tw, uint32_t th)
  {
    const GIFRegTEX0 tex0 = TextureTex0(bp, 16, GSPsm::C_32, tw, th);
    const GSRect range = {0, 0, 8, 8};
    return cache->MakeSource(tex0, {}, GIFRegCLAMP{}, nullptr, 0, 0, nullptr, &range, nullptr, {}, false);
  }

  void AgeTimes(int count)
  {
    for (int i = 0; i < count; i++)
      cache->AgeCaches();
  }

  bool Listed(const Source* source) const { return cache->source_map.all_sources.count(const_cast<Source*>(source)); }

  // An unreferenced hash-cache entry of a small texture, `age` vsyncs old.
  void AddHashEntry(uint64_t hash, uint16_t age)
  {
    GSTextureCache::HashCacheKey key;
    key.TEX0_hash = hash;
    GSTexture* texture = g_active_gs_device->GetRenderTarget(4, 4, GSTextureFormat::Color, false, false);
    ASSERT_NE(texture, nullptr);
    cache->hash_cache_memory_usage += GSTextureCache::TextureBytes(texture);
    cache->hash_cache.emplace(key, GSTextureCache::HashCacheEntry{texture, 0, age, 0, 255, false, false});
  }
};

TEST_F(CacheAgingTest, UnusedSourcesLeaveAfterTheirKindsLimit)
{
  struct Case
  {
    uint32_t tw, th;
    int last_vsync; // the vsync that removes the source
  };
  // Small: at most 512 on a side, or 1024 by at most 256; everything else is large.
  for (const Case c : {Case{8, 8, 31}, Case{10, 8, 31}, Case{10, 9, 4}, Case{11, 2, 4}})
  {
    SCOPED_TRACE(testing::Message() << "TW " << c.tw << " TH " << c.th);
    Source* source = MakeFromMemory(0x1000, c.tw, c.th);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->from_hash_cache, nullptr);
    EXPECT_GT(cache->source_memory_usage, 0u);
    AgeTimes(c.last_vsync - 1);
    ASSERT_TRUE(Listed(source));
    EXPECT_EQ(source->age, c.last_vsync - 1);
    cache->AgeCaches();
    EXPECT_TRUE(cache->source_map.all_sources.empty());
    EXPECT_TRUE(cache->source_map.page_sources[0x1000 / 32].empty());
    EXPECT_EQ(cache->source_memory_usage, 0u);
  }
}

TEST_F(CacheAgingTest, ASourceUsedEveryFrameStaysAndWithoutPreloadingAllGoAfterFour)
{
  Source* kept = MakeFromMemory(0x1000, 11, 11);
  ASSERT_NE(kept, nullptr);
  for (int i = 0; i < 50; i++)
  {
    cache->AgeCaches();
    kept->age = 0;
  }
  EXPECT_TRUE(Listed(kept));

  g_gs_active_options.texture_preloading = 0;
  Source* small = MakeFromMemory(0x2000, 6, 6);
  ASSERT_NE(small, nullptr);
  AgeTimes(3);
  EXPECT_TRUE(Listed(small));
  cache->AgeCaches();
  EXPECT_FALSE(Listed(small));
}

TEST_F(CacheAgingTest, HashEntriesOverTheGoalLoseTheOldestAndIdleOnesGoAfterThirty)
{
  // 1000 free entries of ages 0 to 24 (40 of each): one vsync takes the 200 oldest.
  for (uint64_t i = 0; i < 1000; i++)
    AddHashEntry(i, static_cast<uint16_t>(i % 25));
  const uint64_t entry_bytes = 4 * 4 * 4;
  cache->AgeCaches();
  ASSERT_EQ(cache->hash_cache.size(), 800u);
  EXPECT_EQ(cache->hash_cache_memory_usage, 800 * entry_bytes);
  for (const auto& [key, entry] : cache->hash_cache)
    EXPECT_LE(entry.age, 20) << "entry " << key.TEX0_hash;
  EXPECT_TRUE(GSTextureCache::hash_cache_eviction_list.empty());

  // An entry a source holds never ages; free ones go on the vsync that takes them past 30.
  GSTextureCache::HashCacheEntry& held = cache->hash_cache.begin()->second;
  held.refcount = 1;
  const uint16_t held_age = held.age;
  AgeTimes(30);
  ASSERT_EQ(cache->hash_cache.size(), 1u);
  EXPECT_EQ(&cache->hash_cache.begin()->second, &held);
  EXPECT_EQ(held.age, held_age);
  EXPECT_EQ(cache->hash_cache_memory_usage, entry_bytes);
  held.refcount = 0;
}

TEST_F(CacheAgingTest, IdleTargetsGoOnlyWhenOverlappingOrWhollyDirty)
{
  Target* alone = MakeTarget(0x0000, 10, GSPsm::C_32, Target::RenderTarget, 640, 64);
  Target* under = MakeTarget(0x2000, 10, GSPsm::C_32, Target::RenderTarget, 640, 64);
  Target* over = MakeTarget(0x2000, 10, GSPsm::Z_32, Target::DepthStencil, 640, 64);
  Target* dirty = MakeTarget(0x3000, 10, GSPsm::C_32, Target::RenderTarget, 640, 64);
  ASSERT_TRUE(alone && under && over && dirty);
  dirty->AddDirtyRegion({0, 0, 640, 64}, GSPsm::C_32, 10, 0xF, false);
  const uint64_t one = GSTextureCache::TextureBytes(alone->texture);

  AgeTimes(60);
  EXPECT_EQ(cache->targets[0].size(), 3u);
  over->age = 0; // drawn again: still young when the others expire
  cache->AgeCaches();
  // The render target under the depth target went, and so did the wholly dirty one.
  ASSERT_EQ(cache->targets[0].size(), 1u);
  EXPECT_EQ(*cache->targets[0].begin(), alone);
  EXPECT_EQ(alone->age, 10);
  ASSERT_EQ(cache->targets[1].size(), 1u);
  EXPECT_EQ(cache->target_memory_usage, 2 * one);

  AgeTimes(50);
  EXPECT_EQ(alone->age, 60);
  cache->AgeCaches();
  EXPECT_EQ(alone->age, 10);
}

TEST_F(CacheAgingTest, RememberedSizesAreForgottenAfter120Vsyncs)
{
  cache->GetRememberedTargetSize(0x40, 10, GSPsm::C_32, 640, 448, false);
  AgeTimes(120);
  ASSERT_EQ(cache->target_sizes.size(), 1u);
  EXPECT_EQ(cache->target_sizes.begin()->age, 120u);
  cache->AgeCaches();
  EXPECT_TRUE(cache->target_sizes.empty());
  EXPECT_EQ(cache->GetRememberedTargetSize(0x40, 10, GSPsm::C_32, 320, 224, false).height, 224);
}

} // namespace
