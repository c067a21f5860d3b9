#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSPsm.h"

#include <gtest/gtest.h>

namespace {

using Target = GSTextureCache::Target;
using Key = GSTextureCache::BlockOffsetKey;

class BlockOperationsTest : public TextureCacheTest
{
};

TEST_F(BlockOperationsTest, RectanglesOverlapABlockRangeByTheirFirstAndLastBlocks)
{
  struct Case
  {
    const char* name;
    uint32_t start, end;
    uint32_t bp, bw, psm;
    GSRect rect;
    bool overlaps;
  };
  constexpr Case kCases[] = {
    {"inside", 0x20, 0x5F, 0x40, 1, GSPsm::C_32, {0, 0, 8, 8}, true},
    {"ends before", 0x20, 0x5F, 0x00, 1, GSPsm::C_32, {0, 0, 64, 32}, false},
    {"ends on the first block", 0x20, 0x5F, 0x00, 1, GSPsm::C_32, {0, 32, 8, 40}, true},
    {"starts after", 0x20, 0x5F, 0x60, 1, GSPsm::C_32, {0, 0, 8, 8}, false},
    {"starts on the last block", 0x20, 0x5F, 0x40, 1, GSPsm::C_32, {56, 24, 64, 32}, true},
    // A page-aligned corner ends at the end of its last block's page (0x2F becomes 0x3F).
    {"page corner", 0x3F, 0x5F, 0x10, 1, GSPsm::C_32, {0, 0, 64, 32}, true},
    {"page corner short of the range", 0x40, 0x5F, 0x10, 1, GSPsm::C_32, {0, 0, 64, 32}, false},
    // The range runs past the end of memory; a rectangle at its start is found up there.
    {"wrapped range", 0x3FE0, 0x401F, 0x0000, 1, GSPsm::C_32, {0, 0, 8, 8}, true},
    {"wrapped range, past its end", 0x3FE0, 0x401F, 0x0020, 1, GSPsm::C_32, {0, 0, 8, 8}, false},
    {"16-bit inside a 32-bit range", 0x20, 0x3F, 0x20, 1, GSPsm::C_16, {16, 8, 32, 16}, true},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GSTextureCache::RectOverlapsBlockRange(c.start, c.end, c.bp, c.bw, c.psm, c.rect), c.overlaps);
  }
}

TEST_F(BlockOperationsTest, SurfacesTestRectanglesAgainstTheirBlocks)
{
  // Blocks 0x20 .. 0x5F, valid from the second page only.
  Target* t = MakeTarget(0x20, 1, GSPsm::C_32, Target::RenderTarget, 64, 64);
  EXPECT_EQ(t->end_block, 0x5Fu);
  EXPECT_TRUE(t->OverlapsRect(0x00, 1, GSPsm::C_32, {0, 32, 64, 64}));
  EXPECT_FALSE(t->OverlapsRect(0x00, 1, GSPsm::C_32, {0, 0, 64, 32}));
  EXPECT_TRUE(t->ContainsRect(0x20, 1, GSPsm::C_32, {0, 0, 64, 64}));
  EXPECT_FALSE(t->ContainsRect(0x20, 1, GSPsm::C_32, {0, 0, 64, 96}));
  EXPECT_FALSE(t->ContainsRect(0x00, 1, GSPsm::C_32, {0, 0, 64, 64}));

  t->valid_rect = {0, 32, 64, 64};
  EXPECT_FALSE(t->ValidAreaOverlapsRect(0x20, 1, GSPsm::C_32, {0, 0, 64, 32}));
  EXPECT_TRUE(t->ValidAreaOverlapsRect(0x20, 1, GSPsm::C_32, {0, 32, 8, 40}));
}

TEST_F(BlockOperationsTest, BlockOffsetsAreFoundWhereTheBlocksLie)
{
  struct Case
  {
    const char* name;
    Key key;
    bool found;
    GSRect rect;
  };
  const Case cases[] = {
    // Block 4 sits at (16, 0) of a 32-bit page.
    {"one block inside", {{GSPsm::C_32, 4, 1, {0, 0, 8, 8}}, {GSPsm::C_32, 0, 1, {0, 0, 64, 32}}}, true,
     {16, 0, 24, 8}},
    // Below B's base the search starts at B's rectangle without looking; block 0x3E is the
    // seventh block column of B's first page.
    {"starts below", {{GSPsm::C_32, 0x1F, 1, {0, 0, 64, 32}}, {GSPsm::C_32, 0x20, 1, {0, 0, 64, 64}}}, true,
     {0, 0, 56, 32}},
    // Running to B's end or past it: B's right and bottom.
    {"to the end", {{GSPsm::C_32, 0x20, 1, {0, 0, 64, 64}}, {GSPsm::C_32, 0, 1, {3, 5, 60, 61}}}, true,
     {0, 32, 64, 64}},
    // A pixel's block is a whole block of B.
    {"one pixel at the base", {{GSPsm::C_32, 0, 1, {0, 0, 1, 1}}, {GSPsm::C_32, 0, 1, {0, 0, 64, 32}}}, true,
     {0, 0, 8, 8}},
    {"a 16-bit half page", {{GSPsm::C_16, 0x10, 1, {0, 0, 64, 32}}, {GSPsm::C_16, 0, 1, {0, 0, 64, 64}}}, true,
     {0, 32, 64, 64}},
    {"not in B", {{GSPsm::C_32, 0x40, 1, {0, 0, 8, 8}}, {GSPsm::C_32, 0, 1, {0, 0, 64, 32}}}, false, {0, 0, 0, 0}},
    {"negative rectangle", {{GSPsm::C_32, 4, 1, {-8, 0, 8, 8}}, {GSPsm::C_32, 0, 1, {0, 0, 64, 32}}}, false,
     {0, 0, 0, 0}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const GSTextureCache::BlockOffsetValue v = cache->FindBlockOffset(c.key);
    EXPECT_EQ(v.found, c.found);
    if (c.found)
    {
      EXPECT_EQ(v.rect, c.rect);
    }
  }
}

TEST_F(BlockOperationsTest, BlockOffsetSearchesAreRememberedUntilTheMemoIsFull)
{
  const Key key = {{GSPsm::C_32, 4, 1, {0, 0, 8, 8}}, {GSPsm::C_32, 0, 1, {0, 0, 64, 32}}};
  cache->FindBlockOffset(key);
  ASSERT_EQ(cache->block_offset_cache.size(), 1u);
  // A remembered answer is given back as it was stored.
  cache->block_offset_cache[key] = {true, {1, 2, 3, 4}};
  EXPECT_EQ(cache->FindBlockOffset(key).rect, (GSRect{1, 2, 3, 4}));
  // Rejected keys are not remembered.
  cache->FindBlockOffset({{GSPsm::C_32, 4, 1, {0, 0, 0, 8}}, {GSPsm::C_32, 0, 1, {0, 0, 64, 32}}});
  EXPECT_EQ(cache->block_offset_cache.size(), 1u);

  for (uint32_t i = 1; cache->block_offset_cache.size() < 65535; i++)
    cache->block_offset_cache[{{GSPsm::C_32, i, 1, {}}, {}}] = {false, {}};
  cache->FindBlockOffset({{GSPsm::C_32, 5, 1, {0, 0, 8, 8}}, {GSPsm::C_32, 0, 1, {0, 0, 64, 32}}});
  EXPECT_EQ(cache->block_offset_cache.size(), 1u);
}

TEST_F(BlockOperationsTest, OffsetsInATargetAreRefusedWhereMemoryIsNewer)
{
  EXPECT_FALSE(cache->FindBlockOffsetInTarget(4, 1, GSPsm::C_32, {0, 0, 8, 8}, nullptr).found);
  Target* t = MakeTarget(0, 1, GSPsm::C_32, Target::RenderTarget, 64, 64);
  const GSTextureCache::BlockOffsetValue clean = cache->FindBlockOffsetInTarget(4, 1, GSPsm::C_32, {0, 0, 8, 8}, t);
  EXPECT_TRUE(clean.found);
  EXPECT_EQ(clean.rect, (GSRect{16, 0, 24, 8}));

  // A dirty region elsewhere does not matter; one written in 16 bits over block 4 does.
  t->AddDirtyRegion({0, 32, 64, 64}, GSPsm::C_32, 1, 0xF, false);
  EXPECT_TRUE(cache->FindBlockOffsetInTarget(4, 1, GSPsm::C_32, {0, 0, 8, 8}, t).found);
  t->AddDirtyRegion({0, 16, 16, 24}, GSPsm::C_16, 1, 0xF, false);
  EXPECT_FALSE(cache->FindBlockOffsetInTarget(4, 1, GSPsm::C_32, {0, 0, 8, 8}, t).found);
}

} // namespace
