#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

using Source = GSTextureCache::Source;
using Target = GSTextureCache::Target;
using Palette = GSTextureCache::Palette;

TEST(SourceRegion, AbsentDirectionsSpanTheWholeTexture)
{
  struct Case
  {
    const char* name;
    int32_t min_x, max_x, min_y, max_y;
    GSRect rect;
    GSSize size;
  };
  constexpr Case kCases[] = {
    {"no region", 0, 0, 0, 0, {0, 0, 64, 32}, {64, 32}},
    {"vertical part only", 0, 0, 4, 20, {0, 4, 64, 20}, {64, 16}},
    {"horizontal part only", 8, 40, 0, 0, {8, 0, 40, 32}, {32, 32}},
    {"signed bounds", -4, 12, 16, 48, {-4, 16, 12, 48}, {16, 32}},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    GSTextureCache::SourceRegion region;
    region.SetX(c.min_x, c.max_x);
    region.SetY(c.min_y, c.max_y);
    EXPECT_EQ(region.ToRect(64, 32), c.rect);
    const GSSize size = region.GetSize(64, 32);
    EXPECT_EQ(size.width, c.size.width);
    EXPECT_EQ(size.height, c.size.height);
  }
}

class DirtyRegionTest : public testing::Test
{
protected:
  GSLocalMemory mem; // fills the format table
};

TEST_F(DirtyRegionTest, RectangleInAnotherFormatScalesByBlockSizes)
{
  struct Case
  {
    const char* name;
    uint32_t psm;
    GSRect rect;
    uint32_t to_psm;
    bool align;
    GSRect expected;
  };
  constexpr Case kCases[] = {
    {"same format", GSPsm::C_32, {3, 5, 17, 9}, GSPsm::C_32, false, {3, 5, 17, 9}},
    {"same format aligned", GSPsm::C_32, {3, 5, 17, 9}, GSPsm::C_32, true, {0, 0, 24, 16}},
    // 8 x 8 blocks read as 16 x 8 blocks: x doubles.
    {"32 to 16 bits", GSPsm::C_32, {8, 8, 24, 16}, GSPsm::C_16, false, {16, 8, 48, 16}},
    {"32 to 8 bits", GSPsm::C_32, {8, 8, 24, 16}, GSPsm::P_8, false, {16, 16, 48, 32}},
    {"4 to 32 bits", GSPsm::P_4, {32, 16, 64, 48}, GSPsm::C_32, false, {8, 8, 16, 24}},
    // The alignment is to the blocks of the region's own format.
    {"16 to 32 bits aligned", GSPsm::C_16, {16, 4, 40, 12}, GSPsm::C_32, true, {0, 0, 32, 16}},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GSDirtyRegion(c.rect, c.psm, 1, 0xF, false).RectInFormat(c.to_psm, c.align), c.expected);
  }
}

TEST_F(DirtyRegionTest, BoundingRectIsTheBlockAlignedUnionClampedToTheSize)
{
  GSDirtyRegionList list;
  EXPECT_EQ(list.GetBoundingRect(TargetTex0(0, 1, GSPsm::C_16), {64, 64}), (GSRect{0, 0, 0, 0}));
  EXPECT_EQ(list.GetChannels(), 0u);

  list.emplace_back(GSRect{8, 8, 16, 16}, GSPsm::C_32, 1, 0x7, false);
  EXPECT_EQ(list.GetBoundingRect(TargetTex0(0, 1, GSPsm::C_16), {64, 64}), (GSRect{16, 8, 32, 16}));
  list.emplace_back(GSRect{40, 30, 70, 70}, GSPsm::C_32, 1, 0x8, false);
  EXPECT_EQ(list.GetBoundingRect(TargetTex0(0, 1, GSPsm::C_32), {64, 64}), (GSRect{8, 8, 64, 64}));
  EXPECT_EQ(list.GetChannels(), 0xFu);
}

TEST_F(DirtyRegionTest, ClampedRectIsAlignedToBothFormatsThenClamped)
{
  GSDirtyRegionList list;
  list.emplace_back(GSRect{4, 2, 12, 6}, GSPsm::C_32, 1, 0xF, false);
  const GIFRegTEX0 as16 = TargetTex0(0, 1, GSPsm::C_16);
  EXPECT_EQ(list.GetClampedRect(0, as16, {0, 0, 64, 64}, false), (GSRect{8, 2, 24, 6}));
  EXPECT_EQ(list.GetClampedRect(0, as16, {0, 0, 64, 64}, true), (GSRect{0, 0, 32, 8}));
  EXPECT_EQ(list.GetClampedRect(0, as16, {10, 0, 20, 4}, true), (GSRect{10, 0, 20, 4}));
}

class TextureCacheRecordsTest : public TextureCacheTest
{
};

TEST_F(TextureCacheRecordsTest, TexturesCountFourBytesPerPixelButR8OneByte)
{
  struct Case
  {
    GSTextureFormat format;
    int32_t width, height;
    uint64_t bytes;
  };
  constexpr Case kCases[] = {
    {GSTextureFormat::UNorm8, 256, 1, 256},
    {GSTextureFormat::Color, 256, 1, 1024},
    {GSTextureFormat::UInt16, 256, 1, 1024},
    {GSTextureFormat::Float32, 64, 32, 8192},
  };
  for (const Case& c : kCases)
  {
    GSTexture* texture = device.GetPooledTexture(c.width, c.height, 1, c.format, false);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(GSTextureCache::TextureBytes(texture), c.bytes) << int(c.format);
    device.ReturnToPool(texture);
  }
}

TEST_F(TextureCacheRecordsTest, NewTargetsStartEmptyWithTheirFormatsAlphaRange)
{
  struct Case
  {
    uint32_t psm;
    int32_t type;
    int32_t alpha;
    bool is_32bit;
  };
  constexpr Case kCases[] = {
    {GSPsm::C_32, Target::RenderTarget, 0, true},
    {GSPsm::C_24, Target::RenderTarget, 128, true},
    {GSPsm::Z_24, Target::DepthStencil, 128, true},
    {GSPsm::C_16S, Target::RenderTarget, 0, false},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.psm);
    GIFRegTEX0 tex0 = TargetTex0(0x1234, 5, c.psm);
    tex0.TW = 9; // not part of a target's identity
    const Target target(tex0, c.type);
    EXPECT_EQ(target.TEX0.U64, TargetTex0(0x1234, 5, c.psm).U64);
    EXPECT_EQ(target.alpha_min, c.alpha);
    EXPECT_EQ(target.alpha_max, c.alpha);
    EXPECT_EQ(target.is_32bit_format, c.is_32bit);
    EXPECT_EQ(target.used, c.type == Target::RenderTarget);
    EXPECT_EQ(target.end_block, 0x1234u);
    EXPECT_TRUE(target.dirty.empty());
    EXPECT_FALSE(target.alpha_corrected || target.valid_rgb || target.valid_alpha_low || target.valid_alpha_high);
  }
}

// A random life of surfaces: targets made, resized, filled from depth targets and dropped;
// sources with textures of their own, made from targets or sharing one; palettes with and without
// textures, held by sources; hash-cache entries of both kinds. After every step each counter holds
// the bytes of what lives in it, and once everything is gone all four are back at 0.
TEST_F(TextureCacheRecordsTest, CountersFollowEverySurfaceBackToZero)
{
  GSTextureCache& c = *cache;
  std::mt19937 rng(47);
  std::vector<Target*> live_targets;
  std::vector<std::unique_ptr<Source>> sources;
  std::vector<std::shared_ptr<Palette>> palettes;
  std::map<uint64_t, bool> hash_keys; // key hash -> replacement
  const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };

  const auto expected = [&] {
    struct Sums
    {
      uint64_t sources = 0, targets = 0, hash = 0, replacements = 0;
    } s;
    for (const Target* t : live_targets)
      s.targets += GSTextureCache::TextureBytes(t->texture);
    for (const auto& src : sources)
    {
      if (src->texture && !src->shared_texture && !src->from_hash_cache)
        (src->from_target ? s.targets : s.sources) += GSTextureCache::TextureBytes(src->texture);
    }
    // A palette lives while the cache, a source or the test holds it.
    std::set<const Palette*> live_palettes;
    for (const auto& map : c.palette_cache.maps)
    {
      for (const auto& entry : map)
        live_palettes.insert(entry.second.get());
    }
    for (const auto& src : sources)
      live_palettes.insert(src->palette_obj.get());
    for (const auto& palette : palettes)
      live_palettes.insert(palette.get());
    for (const Palette* palette : live_palettes)
      s.sources += palette && palette->texture ? GSTextureCache::TextureBytes(palette->texture) : 0;
    for (const auto& [key, entry] : c.hash_cache)
      (entry.is_replacement ? s.replacements : s.hash) += GSTextureCache::TextureBytes(entry.texture);
    return s;
  };

  for (int step = 0; step < 600; step++)
  {
    switch (pick(9))
    {
      case 0:
      {
        const int32_t type = static_cast<int32_t>(pick(2));
        const uint32_t psm = type ? GSPsm::Z_32 : GSPsm::C_32;
        Target* t = MakeTarget(static_cast<uint32_t>(pick(0x4000)), 1 + pick(10), psm, type, 16 + pick(200),
                               16 + pick(200), pick(2) ? 1.0f : 2.0f);
        ASSERT_NE(t, nullptr);
        live_targets.push_back(t);
        break;
      }
      case 1:
        if (!live_targets.empty())
        {
          Target* t = live_targets[pick(live_targets.size())];
          ASSERT_TRUE(t->ResizeTexture(8 + pick(300), 8 + pick(300), pick(2), false, GSRect{}, false));
        }
        break;
      case 2:
        if (!live_targets.empty())
        {
          const size_t i = pick(live_targets.size());
          // Sources made from a target go with it.
          std::erase_if(sources, [&](const auto& s) { return s->from_target == live_targets[i]; });
          RemoveTarget(c, live_targets[i]);
          live_targets.erase(live_targets.begin() + static_cast<ptrdiff_t>(i));
        }
        break;
      case 3:
      {
        Target* rt = nullptr;
        Target* depth = nullptr;
        for (Target* t : live_targets)
          (t->type == Target::RenderTarget ? rt : depth) = t;
        if (rt && depth)
        {
          ASSERT_TRUE(c.CopyDepthIntoTarget(rt, depth));
        }
        break;
      }
      case 4:
      {
        GIFRegTEX0 tex0 = TargetTex0(static_cast<uint32_t>(pick(0x4000)), 1, pick(2) ? GSPsm::P_8 : GSPsm::C_32);
        auto source = std::make_unique<Source>(tex0, GIFRegTEXA{});
        const GSTextureFormat format = pick(2) ? GSTextureFormat::UNorm8 : GSTextureFormat::Color;
        source->texture = device.GetPooledTexture(1 + pick(256), 1 + pick(256), 1, format, false);
        ASSERT_NE(source->texture, nullptr);
        if (!live_targets.empty() && pick(2))
          source->from_target = live_targets[pick(live_targets.size())];
        (source->from_target ? c.target_memory_usage : c.source_memory_usage) +=
          GSTextureCache::TextureBytes(source->texture);
        if (!palettes.empty())
          source->palette_obj = palettes[pick(palettes.size())];
        sources.push_back(std::move(source));
        break;
      }
      case 5:
        if (!live_targets.empty())
        {
          // A source that samples its target's texture counts nothing.
          Target* t = live_targets[pick(live_targets.size())];
          auto source = std::make_unique<Source>(t->TEX0, GIFRegTEXA{});
          source->texture = t->texture;
          source->shared_texture = true;
          source->from_target = t;
          sources.push_back(std::move(source));
        }
        break;
      case 6:
        if (!sources.empty())
          sources.erase(sources.begin() + static_cast<ptrdiff_t>(pick(sources.size())));
        break;
      case 7:
      {
        uint32_t entries[256];
        const uint16_t count = pick(2) ? 16 : 256;
        for (uint16_t i = 0; i < count; i++)
          entries[i] = static_cast<uint32_t>(pick(4)) << 24 | i;
        palettes.push_back(c.FindPalette(entries, count, pick(2)));
        if (pick(2))
          palettes.erase(palettes.begin() + static_cast<ptrdiff_t>(pick(palettes.size())));
        if (pick(8) == 0)
          c.palette_cache.Clear();
        break;
      }
      case 8:
        if (!hash_keys.empty() && pick(2))
        {
          auto it = c.hash_cache.begin();
          std::advance(it, static_cast<ptrdiff_t>(pick(c.hash_cache.size())));
          hash_keys.erase(it->first.TEX0_hash);
          c.RemoveFromHashCache(it);
        }
        else
        {
          GSTextureCache::HashCacheKey key;
          key.TEX0_hash = rng();
          const bool replacement = pick(2);
          GSTexture* texture = device.GetPooledTexture(1 + pick(128), 1 + pick(128), 1,
                                                       pick(2) ? GSTextureFormat::UNorm8 : GSTextureFormat::Color,
                                                       false);
          ASSERT_NE(texture, nullptr);
          if (!c.hash_cache.emplace(key, GSTextureCache::HashCacheEntry{texture, 1, 0, 0, 255, true, replacement})
                 .second)
          {
            device.ReturnToPool(texture);
            break;
          }
          (replacement ? c.hash_cache_replacement_memory_usage : c.hash_cache_memory_usage) +=
            GSTextureCache::TextureBytes(texture);
          hash_keys[key.TEX0_hash] = replacement;
        }
        break;
    }
    const auto sums = expected();
    ASSERT_EQ(c.source_memory_usage, sums.sources) << "step " << step;
    ASSERT_EQ(c.target_memory_usage, sums.targets) << "step " << step;
    ASSERT_EQ(c.hash_cache_memory_usage, sums.hash) << "step " << step;
    ASSERT_EQ(c.hash_cache_replacement_memory_usage, sums.replacements) << "step " << step;
  }

  sources.clear();
  palettes.clear();
  c.palette_cache.Clear();
  for (Target* t : live_targets)
    RemoveTarget(c, t);
  for (auto it = c.hash_cache.begin(); it != c.hash_cache.end();)
    it = c.RemoveFromHashCache(it);
  EXPECT_EQ(c.source_memory_usage, 0u);
  EXPECT_EQ(c.target_memory_usage, 0u);
  EXPECT_EQ(c.hash_cache_memory_usage, 0u);
  EXPECT_EQ(c.hash_cache_replacement_memory_usage, 0u);
}

TEST_F(TextureCacheRecordsTest, DestroyedSurfacesGiveTheirTexturesBackToThePool)
{
  Target* target = MakeTarget(0, 1, GSPsm::C_32, Target::RenderTarget, 64, 32);
  GSTexture* target_texture = target->texture;
  auto shared = std::make_unique<Source>(target->TEX0, GIFRegTEXA{});
  shared->texture = target_texture;
  shared->shared_texture = true;
  shared.reset();
  EXPECT_FALSE(device.ListsInPool(target_texture));
  RemoveTarget(*cache, target);
  EXPECT_TRUE(device.ListsInPool(target_texture));

  auto own = std::make_unique<Source>(TargetTex0(0, 1, GSPsm::C_32), GIFRegTEXA{});
  own->texture = device.GetPooledTexture(8, 8, 1, GSTextureFormat::Color, false);
  GSTexture* own_texture = own->texture;
  cache->source_memory_usage += GSTextureCache::TextureBytes(own_texture);
  own.reset();
  EXPECT_TRUE(device.ListsInPool(own_texture));
  EXPECT_EQ(cache->source_memory_usage, 0u);
}

} // namespace
