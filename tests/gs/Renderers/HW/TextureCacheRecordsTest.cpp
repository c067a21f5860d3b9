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
