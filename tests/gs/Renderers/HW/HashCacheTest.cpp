// The hash cache: identical contents share one texture, keys follow the rules of what identifies
// a texture, and the fast key is the XXH3 of the raw blocks as xxhsum computes it.
#include "gs/GSReference.h"
#include "gs/Renderers/Common/ToolRun.h"
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Source = GSTextureCache::Source;
using HashCacheKey = GSTextureCache::HashCacheKey;

class HashCacheTest : public TextureCacheTest
{
protected:
  HashCacheTest() { g_gs_active_options.texture_preloading = 2; }

  Source* MakeFromMemory(const GIFRegTEX0& tex0, const GIFRegTEXA& texa = {})
  {
    const GSRect range = {0, 0, 1 << tex0.TW, 1 << tex0.TH};
    return cache->MakeSource(tex0, texa, GIFRegCLAMP{}, nullptr, 0, 0, nullptr, &range, nullptr, {}, false);
  }

  HashCacheKey KeyOf(const GIFRegTEX0& tex0, const GIFRegTEXA& texa = {}, const uint32_t* clut = nullptr)
  {
    HashCacheKey key;
    EXPECT_TRUE(HashCacheKey::Create(tex0, texa, clut, nullptr, {}, &key));
    return key;
  }
};

TEST_F(HashCacheTest, OneTextureAtTwoBasesSharesOneEntry)
{
  const GSRect whole = {0, 0, 256, 256};
  WriteRandomImage(mem, 0x0000, 4, GSPsm::C_32, whole, 7);
  WriteRandomImage(mem, 0x1000, 4, GSPsm::C_32, whole, 7);
  const GIFRegTEX0 first = TextureTex0(0x0000, 4, GSPsm::C_32, 8, 8);
  const GIFRegTEX0 second = TextureTex0(0x1000, 4, GSPsm::C_32, 8, 8);

  Source* a = MakeFromMemory(first);
  Source* b = MakeFromMemory(second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a->from_hash_cache, nullptr);
  EXPECT_EQ(a->from_hash_cache, b->from_hash_cache);
  EXPECT_EQ(a->texture, b->texture);
  EXPECT_EQ(cache->hash_cache.size(), 1u);
  EXPECT_EQ(a->from_hash_cache->refcount, 2u);
  EXPECT_EQ(cache->hash_cache_memory_usage, 256u * 256 * 4);
  EXPECT_EQ(cache->source_memory_usage, 0u);
  EXPECT_EQ(Cpu(a->texture)->contents, ReadTexels(mem, first, {}, whole, false));

  // Updates of a hash-cache source upload nothing: the entry holds the whole texture.
  const int uploads = Cpu(a->texture)->uploads + Cpu(a->texture)->maps;
  a->Update(whole, 0);
  EXPECT_EQ(Cpu(a->texture)->uploads + Cpu(a->texture)->maps, uploads);

  GSTextureCache::HashCacheEntry* entry = a->from_hash_cache;
  entry->age = 5;
  cache->source_map.RemoveSource(a);
  EXPECT_EQ(entry->refcount, 1u);
  EXPECT_EQ(entry->age, 5);
  cache->source_map.RemoveSource(b);
  EXPECT_EQ(entry->refcount, 0u);
  EXPECT_EQ(entry->age, 0);
  EXPECT_EQ(cache->hash_cache.size(), 1u);
}

// The key of a texture whose format owns every bit of its blocks is the XXH3 of those blocks in
// local memory, block rows from the top and blocks from the left, as xxhsum -H3 hashes them from a
// file.
TEST_F(HashCacheTest, TheDrawsOwnSourceGivesItsReferenceBack)
{
  WriteRandomImage(mem, 0x200, 1, GSPsm::C_32, {0, 0, 64, 64}, 9);
  const GSRect range = {0, 0, 64, 64};
  Source* s = cache->MakeSource(TextureTex0(0x200, 1, GSPsm::C_32, 6, 6), {}, GIFRegCLAMP{}, nullptr, 0, 0, nullptr,
                                &range, nullptr, {}, true);
  ASSERT_EQ(cache->temporary_source, s);
  ASSERT_NE(s->from_hash_cache, nullptr);
  GSTextureCache::HashCacheEntry* entry = s->from_hash_cache;
  EXPECT_EQ(entry->refcount, 1u);
  entry->age = 4;
  cache->DropTemporarySource();
  EXPECT_EQ(entry->refcount, 0u);
  EXPECT_EQ(entry->age, 0);
  EXPECT_FALSE(device.ListsInPool(entry->texture)) << "the entry keeps its texture";
}

TEST_F(HashCacheTest, FastKeyIsTheXxh3OfTheRawBlocks)
{
  struct Case
  {
    uint32_t psm, bp, bw, tw, th;
  };
  constexpr Case kCases[] = {
    {GSPsm::C_32, 0x0040, 4, 8, 8},
    {GSPsm::C_32, 0x3F00, 1, 6, 7}, // runs past the end of memory
    {GSPsm::P_8, 0x0800, 2, 7, 6},
    {GSPsm::P_4, 0x1200, 2, 7, 7},
    {GSPsm::Z_32, 0x2000, 2, 7, 5},
  };
  const std::string path = testing::TempDir() + "hash-cache-blocks.bin";
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(testing::Message() << "psm " << c.psm << " bp " << c.bp);
    const int32_t w = 1 << c.tw, h = 1 << c.th;
    WriteRandomImage(mem, c.bp, c.bw, c.psm, {0, 0, w, h}, c.bp);

    const GSFormatInfo& f = g_gs_format_table[c.psm];
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      for (int32_t y = 0; y < h; y += f.block_size.y)
      {
        for (int32_t x = 0; x < w; x += f.block_size.x)
        {
          const uint32_t block = gsref::BlockNumber(c.psm, x, y, c.bp, c.bw);
          out.write(reinterpret_cast<const char*>(mem.storage + size_t{block} * 256), 256);
        }
      }
    }
    const ToolResult xxhsum = RunTool("xxhsum -H3 '" + path + "'");
    ASSERT_EQ(xxhsum.status, 0) << "xxhsum (package xxhash) is needed";
    const size_t eq = xxhsum.output.find("= ");
    ASSERT_NE(eq, std::string::npos) << xxhsum.output;
    const uint64_t expected = std::stoull(xxhsum.output.substr(eq + 2, 16), nullptr, 16);

    EXPECT_EQ(KeyOf(TextureTex0(c.bp, c.bw, c.psm, c.tw, c.th)).TEX0_hash, expected);
  }
  std::remove(path.c_str());
}

TEST_F(HashCacheTest, KeyHoldsWhatIdentifiesTheTexture)
{
  const GSRect area = {0, 0, 64, 64};
  WriteRandomImage(mem, 0x0000, 1, GSPsm::C_32, area, 1);
  WriteRandomImage(mem, 0x0400, 1, GSPsm::C_24, area, 2);
  WriteRandomImage(mem, 0x0800, 1, GSPsm::C_16, area, 3);
  GIFRegTEXA texa{};
  texa.TA0 = 0x40;
  GIFRegTEXA other = texa;
  other.AEM = 1;
  other.TA1 = 0x90;

  struct Case
  {
    uint32_t psm, bp;
    bool texa_counts;
  };
  constexpr Case kCases[] = {
    {GSPsm::C_32, 0x0000, false},
    {GSPsm::C_24, 0x0400, true},
    {GSPsm::C_16, 0x0800, true},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.psm);
    const GIFRegTEX0 tex0 = TextureTex0(c.bp, 1, c.psm, 6, 6);
    const HashCacheKey a = KeyOf(tex0, texa), b = KeyOf(tex0, other);
    EXPECT_EQ(a == b, !c.texa_counts);
    // Base, width and the palette fields are not part of the identity.
    GIFRegTEX0 moved = tex0;
    moved.CBP = 0x3000;
    moved.TCC = 1;
    EXPECT_EQ(KeyOf(moved, texa).TEX0.U64, a.TEX0.U64);
    EXPECT_EQ(a.TEX0.U64, tex0.U64 & 0x3FFF00000ull);
  }
}

TEST_F(HashCacheTest, IndicesWithoutDumpingShareOneR8TextureAcrossPalettes)
{
  g_gs_active_options.paltex = 1;
  const GSRect area = {0, 0, 128, 64};
  WriteRandomImage(mem, 0x0000, 2, GSPsm::P_8, area, 11);
  WriteRandomImage(mem, 0x1000, 2, GSPsm::P_8, area, 11);
  const GIFRegTEX0 tex0 = TextureTex0(0x0000, 2, GSPsm::P_8, 7, 6);
  for (uint32_t i = 0; i < 256; i++)
    renderer.clut[i] = i * 0x01010101u;
  Source* a = MakeFromMemory(tex0);
  for (uint32_t i = 0; i < 256; i++)
    renderer.clut[i] = ~i;
  Source* b = MakeFromMemory(TextureTex0(0x1000, 2, GSPsm::P_8, 7, 6));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->texture, b->texture);
  EXPECT_EQ(a->texture->GetFormat(), GSTextureFormat::UNorm8);
  EXPECT_EQ(a->from_hash_cache->refcount, 2u);
  EXPECT_EQ(cache->hash_cache.begin()->first.CLUT_hash, 0u);
  EXPECT_NE(a->palette_texture, b->palette_texture);
  EXPECT_EQ(Cpu(a->texture)->contents, ReadTexels(mem, tex0, {}, area, true));
  // Measured alpha means nothing for indices.
  EXPECT_FALSE(a->from_hash_cache->valid_alpha_minmax);
}

TEST_F(HashCacheTest, OnlySmallTexturesAreCached)
{
  struct Case
  {
    const char* name;
    uint32_t psm, tw, th, preloading;
    bool cached;
  };
  constexpr Case kCases[] = {
    {"1024 x 1024 direct colour", GSPsm::C_32, 10, 10, 2, true},
    {"2048 wide", GSPsm::C_32, 11, 4, 2, false},
    {"direct colour with partial preloading", GSPsm::C_32, 6, 6, 1, false},
    {"4-bit in alpha, 512 x 512, partial", GSPsm::P_4HL, 9, 9, 1, true},
    {"4-bit in alpha, 1024 x 256, partial", GSPsm::P_4HL, 10, 8, 1, true},
    {"4-bit in alpha, 1024 x 512, partial", GSPsm::P_4HL, 10, 9, 1, false},
    {"no preloading", GSPsm::P_8H, 6, 6, 0, false},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    g_gs_active_options.texture_preloading = c.preloading;
    bool paltex = false;
    GSTextureCache::HashCacheEntry* entry =
      cache->LookupHashCache(TextureTex0(0, 16, c.psm, c.tw, c.th), {}, paltex, renderer.clut, nullptr, {});
    EXPECT_EQ(entry != nullptr, c.cached);
    if (entry)
      entry->refcount--;
  }
}

TEST_F(HashCacheTest, InjectedReplacementTakesOverTheEntryAndItsSources)
{
  WriteRandomImage(mem, 0, 1, GSPsm::C_32, {0, 0, 64, 64}, 5);
  const GIFRegTEX0 tex0 = TextureTex0(0, 1, GSPsm::C_32, 6, 6);
  Source* s = MakeFromMemory(tex0);
  ASSERT_NE(s, nullptr);
  GSTexture* cached = s->texture;
  const HashCacheKey key = KeyOf(tex0);

  GSTexture* replacement = device.GetPooledTexture(128, 128, 1, GSTextureFormat::Color, false);
  cache->InjectHashCacheTexture(key, replacement, 10, 200);
  EXPECT_EQ(s->texture, replacement);
  EXPECT_FALSE(CpuTexture::IsLive(cached) && !device.ListsInPool(cached));
  const GSTextureCache::HashCacheEntry& entry = cache->hash_cache.at(key);
  EXPECT_TRUE(entry.is_replacement);
  EXPECT_EQ(entry.refcount, 1u);
  EXPECT_EQ(entry.alpha_min, 10);
  EXPECT_EQ(entry.alpha_max, 200);
  EXPECT_EQ(cache->hash_cache_memory_usage, 0u);
  EXPECT_EQ(cache->hash_cache_replacement_memory_usage, 128u * 128 * 4);

  // A key nobody asked for yet gets an entry that one reference keeps.
  HashCacheKey lone = key;
  lone.TEX0_hash ^= 1;
  cache->InjectHashCacheTexture(lone, device.GetPooledTexture(16, 16, 1, GSTextureFormat::Color, false), 0, 255);
  EXPECT_EQ(cache->hash_cache.at(lone).refcount, 1u);
  EXPECT_TRUE(cache->hash_cache.at(lone).is_replacement);
  EXPECT_EQ(cache->hash_cache_replacement_memory_usage, (128u * 128 + 16 * 16) * 4);
}

TEST_F(HashCacheTest, MipLevelsAreHashedAndLoadedUnderTheirOwnRegisters)
{
  g_gs_active_options.hw_mipmap = 1;
  const GIFRegTEX0 tex0 = TextureTex0(0x000, 1, GSPsm::C_32, 6, 6);
  renderer.mip_tex0[1] = TextureTex0(0x400, 1, GSPsm::C_32, 5, 5);
  renderer.mip_tex0[2] = TextureTex0(0x800, 1, GSPsm::C_32, 4, 4);
  WriteRandomImage(mem, 0x000, 1, GSPsm::C_32, {0, 0, 64, 64}, 51);
  WriteRandomImage(mem, 0x400, 1, GSPsm::C_32, {0, 0, 32, 32}, 52);
  WriteRandomImage(mem, 0x800, 1, GSPsm::C_32, {0, 0, 16, 16}, 53);
  const GSTextureCache::MipRange lod = {0, 2};
  const auto key_with_levels = [&] {
    HashCacheKey key;
    EXPECT_TRUE(HashCacheKey::Create(tex0, {}, nullptr, &lod, {}, &key));
    return key;
  };
  const HashCacheKey with_levels = key_with_levels();
  EXPECT_NE(with_levels.TEX0_hash, KeyOf(tex0).TEX0_hash);
  mem.storage[0x800 * 256 + 7] ^= 1;
  EXPECT_NE(key_with_levels().TEX0_hash, with_levels.TEX0_hash) << "the last level counts";

  bool paltex = false;
  GSTextureCache::HashCacheEntry* entry = cache->LookupHashCache(tex0, {}, paltex, nullptr, &lod, {});
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->texture->GetMipmapLevels(), 3);
  EXPECT_EQ(Cpu(entry->texture)->uploads, 3) << "one per level, each measured for its alpha";
  entry->refcount--;
}

// A level larger than the shared 9 MiB scratch is decoded in an allocation of its own.
TEST_F(HashCacheTest, LevelBeyondTheSharedScratchLoadsWhole)
{
  const GIFRegTEX0 tex0 = TextureTex0(0, 32, GSPsm::C_16, 11, 11);
  const GSRect whole = {0, 0, 2048, 2048};
  WriteRandomImage(mem, 0, 32, GSPsm::C_16, whole, 9);
  GSTexture* texture = device.GetPooledTexture(2048, 2048, 1, GSTextureFormat::Color, false);
  ASSERT_NE(texture, nullptr);
  Cpu(texture)->mappable = false;
  uint8_t alpha[2];
  ASSERT_TRUE(GSTextureCache::LoadTextureLevel(tex0, {}, {}, mem, false, texture, 0, alpha));
  EXPECT_EQ(Cpu(texture)->contents, ReadTexels(mem, tex0, {}, whole, false));
  device.ReturnToPool(texture);
}

} // namespace
