// Emptying the texture cache on request, on the recording device: what each choice drops and
// what it leaves.
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"

namespace {

using Source = GSTextureCache::Source;
using Target = GSTextureCache::Target;

class CacheLifetimeTest : public TextureCacheTest
{
protected:
  // A hash-cache entry used by one listed source, a listed source with a texture of its own, a
  // palette and a target.
  void Fill()
  {
    GSTextureCache::HashCacheKey key;
    key.TEX0_hash = 1;
    GSTexture* shared = device.GetPooledTexture(64, 64, 1, GSTextureFormat::Color, true);
    entry = &cache->hash_cache.emplace(key, GSTextureCache::HashCacheEntry{shared, 1, 7, 0, 0, false, false})
               .first->second;
    cache->hash_cache_memory_usage += GSTextureCache::TextureBytes(shared);
    auto* hashed = new Source(TextureTex0(0, 1, GSPsm::C_32, 6, 6), GIFRegTEXA{});
    hashed->texture = shared;
    hashed->from_hash_cache = entry;
    cache->source_map.all_sources.insert(hashed);

    auto* own = new Source(TextureTex0(0x100, 1, GSPsm::C_32, 6, 6), GIFRegTEXA{});
    own->texture = device.GetPooledTexture(64, 64, 1, GSTextureFormat::Color, true);
    cache->source_memory_usage += GSTextureCache::TextureBytes(own->texture);
    cache->source_map.all_sources.insert(own);

    const uint32_t clut[16] = {1, 2, 3};
    cache->FindPalette(clut, 16, false);
    ASSERT_NE(MakeTarget(0x800, 1, GSPsm::C_32, Target::RenderTarget, 64, 64), nullptr);
  }

  GSTextureCache::HashCacheEntry* entry = nullptr;
};

} // namespace

TEST_F(CacheLifetimeTest, DroppingTargetsDropsSourcesAndPalettesButKeepsTheHashCache)
{
  Fill();
  cache->DropAll(false, true, false);
  EXPECT_TRUE(cache->source_map.all_sources.empty());
  EXPECT_EQ(cache->source_memory_usage, 0u);
  EXPECT_TRUE(cache->palette_cache.maps[0].empty());
  EXPECT_TRUE(cache->targets[0].empty());
  EXPECT_EQ(cache->target_memory_usage, 0u);
  ASSERT_EQ(cache->hash_cache.size(), 1u);
  EXPECT_EQ(entry->refcount, 0u) << "its source let go of it";
  EXPECT_EQ(entry->age, 0) << "ageing starts afresh";
  EXPECT_EQ(cache->hash_cache_memory_usage, uint64_t{64} * 64 * 4);

  cache->DropAll(false, false, true);
  EXPECT_TRUE(cache->hash_cache.empty());
  EXPECT_EQ(cache->hash_cache_memory_usage, 0u);
}

TEST_F(CacheLifetimeTest, DroppingSourcesAloneKeepsTargets)
{
  Fill();
  cache->SetTemporaryTexture(device.GetPooledTexture(8, 8, 1, GSTextureFormat::Color, true));
  cache->DropAll(true, false, false);
  EXPECT_TRUE(cache->source_map.all_sources.empty());
  EXPECT_EQ(cache->GetTemporaryTexture(), nullptr) << "the draw's temporary texture went back to the pool";
  EXPECT_EQ(cache->targets[0].size(), 1u);
  EXPECT_EQ(cache->hash_cache.size(), 1u);
}
