#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "common/LogRecorder.h"
#include "vemux/GS/GSPsm.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

using Target = GSTextureCache::Target;

struct Layout
{
  uint32_t psm, bp, bw;
};

// The blocks that the pixels of `rect` occupy in a layout, by the local memory's own arithmetic.
std::set<uint32_t> BlocksOf(const Layout& l, const GSRect& rect)
{
  std::set<uint32_t> blocks;
  for (int32_t y = rect.top; y < rect.bottom; y++)
  {
    for (int32_t x = rect.left; x < rect.right; x++)
      blocks.insert(GSLocalMemory::BlockOfPixel(l.bp, l.bw, l.psm, x, y));
  }
  return blocks;
}

std::string Describe(const std::set<uint32_t>& blocks)
{
  std::ostringstream out;
  out << std::hex;
  for (uint32_t b : blocks)
    out << b << " ";
  return out.str();
}

class LayoutTranslationTest : public TextureCacheTest
{
};

TEST_F(LayoutTranslationTest, BlockNumbersAreTheLocalMemorysOwn)
{
  const uint32_t formats[] = {GSPsm::C_32, GSPsm::C_24, GSPsm::C_16, GSPsm::C_16S, GSPsm::P_8, GSPsm::P_4,
                              GSPsm::P_8H, GSPsm::Z_32, GSPsm::Z_16, GSPsm::Z_16S};
  for (const uint32_t psm : formats)
  {
    for (const uint32_t bw : {1u, 2u, 5u, 10u})
    {
      for (const uint32_t bp : {0u, 0x20u, 0x3FE5u})
      {
        for (int32_t y = 0; y < 300; y += 7)
        {
          for (int32_t x = 0; x < 700; x += 5)
          {
            ASSERT_EQ(GSTextureCache::BlockNumberInLayout(psm, x, y, bp, bw),
                      GSLocalMemory::BlockOfPixel(bp, bw, psm, x, y))
              << psm << " " << bw << " " << bp << " " << x << "," << y;
          }
        }
      }
    }
  }
}

// A write in one layout, translated into a target kept in another, covers in the target's layout
// the blocks the write covers (rectangles aligned to what the translation aligns to).
TEST_F(LayoutTranslationTest, TranslatedRectanglesCoverTheWrittenBlocks)
{
  struct Case
  {
    const char* name;
    Layout write;
    GSRect rect;
    Layout target;
  };
  const Case cases[] = {
    // Same format and width, whole pages apart.
    {"32 one page on", {GSPsm::C_32, 0x20, 1}, {0, 0, 64, 32}, {GSPsm::C_32, 0, 1}},
    {"32 page into a wide buffer", {GSPsm::C_32, 0x40, 2}, {0, 0, 64, 32}, {GSPsm::C_32, 0, 2}},
    {"32 two rows down", {GSPsm::C_32, 0x140, 5}, {64, 0, 192, 64}, {GSPsm::C_32, 0, 5}},
    {"24 into 32", {GSPsm::C_24, 0x20, 1}, {0, 0, 64, 32}, {GSPsm::C_32, 0, 1}},
    {"Z32 into Z24", {GSPsm::Z_32, 0x60, 2}, {0, 0, 128, 32}, {GSPsm::Z_24, 0x20, 2}},
    {"16 one page on", {GSPsm::C_16, 0x20, 1}, {0, 0, 64, 64}, {GSPsm::C_16, 0, 1}},
    {"16S two pages on", {GSPsm::C_16S, 0x40, 2}, {0, 0, 128, 64}, {GSPsm::C_16S, 0, 2}},
    {"Z16 into Z16", {GSPsm::Z_16, 0x80, 2}, {64, 0, 128, 64}, {GSPsm::Z_16, 0, 2}},
    {"8 whole page", {GSPsm::P_8, 0x20, 2}, {0, 0, 128, 64}, {GSPsm::P_8, 0, 2}},
    {"4 whole page", {GSPsm::P_4, 0x20, 2}, {0, 0, 128, 128}, {GSPsm::P_4, 0, 2}},
    // Other bits per pixel: whole pages.
    {"16 page into 32", {GSPsm::C_16, 0x20, 1}, {0, 0, 64, 64}, {GSPsm::C_32, 0, 1}},
    {"32 page into 16", {GSPsm::C_32, 0x20, 1}, {0, 0, 64, 32}, {GSPsm::C_16, 0, 1}},
    {"8 pages into 32", {GSPsm::P_8, 0x40, 2}, {0, 0, 128, 64}, {GSPsm::C_32, 0, 1}},
    {"4 page into 16", {GSPsm::P_4, 0x20, 2}, {0, 0, 128, 128}, {GSPsm::C_16, 0, 1}},
    {"32 page into 8", {GSPsm::C_32, 0x20, 2}, {0, 0, 64, 32}, {GSPsm::P_8, 0, 2}},
    {"16 pages into Z32", {GSPsm::Z_16, 0, 2}, {0, 0, 128, 64}, {GSPsm::Z_32, 0, 2}},
    // Same bits per pixel, off a page boundary: blocks.
    {"32 half a page on", {GSPsm::C_32, 0x10, 1}, {0, 0, 32, 16}, {GSPsm::C_32, 0, 1}},
    {"32 one block on", {GSPsm::C_32, 0x01, 1}, {0, 0, 8, 8}, {GSPsm::C_32, 0, 1}},
    {"16 two blocks on", {GSPsm::C_16, 0x02, 1}, {0, 0, 16, 8}, {GSPsm::C_16, 0, 1}},
    {"8 a block into a wide target", {GSPsm::P_8, 0x44, 2}, {0, 0, 16, 16}, {GSPsm::P_8, 0, 2}},
    // A target that runs past block 0x3FFF, written at the start of memory.
    {"32 wrapping", {GSPsm::C_32, 0x0020, 1}, {0, 0, 64, 32}, {GSPsm::C_32, 0x3FE0, 1}},
    {"16 wrapping", {GSPsm::C_16, 0x0000, 2}, {0, 0, 128, 64}, {GSPsm::C_16, 0x3FC0, 2}},
    {"32 block past the end", {GSPsm::C_32, 0x0008, 1}, {0, 0, 8, 8}, {GSPsm::C_32, 0x3FF0, 1}},
    // 8- and 4-bit pages are two width units wide: a page offset counts in pages per row.
    {"8 second page row", {GSPsm::P_8, 0x80, 4}, {0, 0, 128, 64}, {GSPsm::P_8, 0, 4}},
    {"8 second page row, second column", {GSPsm::P_8, 0xA0, 4}, {0, 0, 128, 64}, {GSPsm::P_8, 0, 4}},
    {"4 second page row", {GSPsm::P_4, 0x80, 4}, {0, 0, 128, 128}, {GSPsm::P_4, 0, 4}},
    {"32 page into an 8-bit row below", {GSPsm::C_32, 0x80, 2}, {0, 0, 64, 32}, {GSPsm::P_8, 0, 4}},
    {"16 page into a 4-bit row below", {GSPsm::C_16, 0x80, 2}, {0, 0, 64, 64}, {GSPsm::P_4, 0, 4}},
    {"8 narrow buffer into a wide one", {GSPsm::P_8, 0x60, 2}, {0, 0, 128, 64}, {GSPsm::P_8, 0, 4}},
    {"8 narrow buffer into a wider one", {GSPsm::P_8, 0x80, 2}, {0, 0, 128, 64}, {GSPsm::P_8, 0, 6}},
    // Other widths.
    {"32 fifth page", {GSPsm::C_32, 0xA0, 2}, {0, 0, 64, 32}, {GSPsm::C_32, 0, 2}},
    {"32 narrow buffer into a wide one", {GSPsm::C_32, 0x20, 1}, {0, 0, 64, 32}, {GSPsm::C_32, 0, 2}},
    {"32 two pages into a wider buffer", {GSPsm::C_32, 0x20, 2}, {0, 0, 128, 32}, {GSPsm::C_32, 0, 4}},
    {"32 wide buffer into a narrow one", {GSPsm::C_32, 0x20, 2}, {0, 0, 64, 32}, {GSPsm::C_32, 0, 1}},
    {"32 second page of a wide buffer", {GSPsm::C_32, 0x00, 2}, {64, 0, 128, 32}, {GSPsm::C_32, 0, 1}},
    {"32 second row into a wider buffer", {GSPsm::C_32, 0x00, 2}, {0, 32, 128, 64}, {GSPsm::C_32, 0, 4}},
    {"32 rectangle off the origin", {GSPsm::C_32, 0x20, 2}, {64, 32, 128, 64}, {GSPsm::C_32, 0, 2}},
    {"16 page into 32 in a row below", {GSPsm::C_16, 0x60, 2}, {0, 0, 64, 64}, {GSPsm::C_32, 0, 2}},
    {"32 page into 16 in a row below", {GSPsm::C_32, 0x60, 2}, {0, 0, 64, 32}, {GSPsm::C_16, 0, 2}},
    {"8 page into 32", {GSPsm::P_8, 0x20, 2}, {0, 0, 128, 64}, {GSPsm::C_32, 0, 2}},
    {"8 page into 32 in a row below", {GSPsm::P_8, 0x60, 4}, {0, 0, 128, 64}, {GSPsm::C_32, 0, 4}},
    {"16 two pages into 32", {GSPsm::C_16, 0x40, 2}, {0, 0, 128, 64}, {GSPsm::C_32, 0, 2}},
    {"Z16 page into Z16S", {GSPsm::Z_16, 0x20, 1}, {0, 0, 64, 64}, {GSPsm::Z_16S, 0, 1}},
    {"32 block of a wide buffer", {GSPsm::C_32, 0x45, 2}, {0, 0, 8, 8}, {GSPsm::C_32, 0, 2}},
    {"24 block into 32", {GSPsm::C_24, 0x3, 1}, {0, 0, 8, 8}, {GSPsm::C_32, 0, 1}},
    {"16 row of pages below", {GSPsm::C_16, 0x20, 1}, {0, 64, 64, 128}, {GSPsm::C_16, 0, 1}},
    {"16S wrapping", {GSPsm::C_16S, 0x10, 1}, {0, 0, 32, 8}, {GSPsm::C_16S, 0x3FF0, 1}},
    {"4 into 32 wrapping", {GSPsm::P_4, 0x0, 2}, {0, 0, 128, 128}, {GSPsm::C_32, 0x3FE0, 1}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Target target(TargetTex0(c.target.bp, c.target.bw, c.target.psm), Target::RenderTarget);
    target.ExtendValidRect({0, 0, 512, 512}, false);
    const GSRect t = cache->TranslateRectForTarget(&target, c.write.bp, c.write.psm, c.write.bw, c.rect, false);
    const std::set<uint32_t> written = BlocksOf(c.write, c.rect);
    const std::set<uint32_t> translated = BlocksOf(c.target, t);
    EXPECT_EQ(translated, written) << "rect " << t << ": " << Describe(translated) << "/ " << Describe(written);
  }
}

// Two page rows of a one-page buffer read through a two-page buffer do not line up: a read
// refuses, an invalidation takes the whole page rows.
TEST_F(LayoutTranslationTest, UnevenPageRowsAreRefusedForReads)
{
  Target target(TargetTex0(0, 2, GSPsm::C_32), Target::RenderTarget);
  target.ExtendValidRect({0, 0, 128, 128}, false);
  LogRecorder log(4);
  EXPECT_EQ(cache->TranslateRectForTarget(&target, 0x20, GSPsm::C_32, 1, {0, 0, 64, 64}, false), (GSRect{0, 0, 0, 0}));
  EXPECT_NE(log.Text().find("Uneven pages mess up sbp 20 dbp 0 spgw 1 dpgw 2"), std::string::npos) << log.Text();

  const GSRect rows = cache->TranslateRectForTarget(&target, 0x20, GSPsm::C_32, 1, {0, 0, 64, 64}, true);
  EXPECT_EQ(rows, (GSRect{0, 0, 128, 64}));
  const std::set<uint32_t> covered = BlocksOf({GSPsm::C_32, 0, 2}, rows);
  for (uint32_t b : BlocksOf({GSPsm::C_32, 0x20, 1}, {0, 0, 64, 64}))
    EXPECT_TRUE(covered.count(b)) << b;
}

TEST_F(LayoutTranslationTest, ARectangleThatVanishesOnTheOtherGridIsNotTranslated)
{
  LogRecorder log(4);
  Target target(TargetTex0(0, 1, GSPsm::C_32), Target::RenderTarget);
  target.ExtendValidRect({0, 0, 64, 64}, false);
  // A rectangle of no width on a page edge stays empty in 32-bit pixels.
  const GSRect t = cache->TranslateRectForTarget(&target, 0x20, GSPsm::P_8, 2, {128, 0, 128, 64}, false);
  EXPECT_EQ(t, (GSRect{0, 0, 0, 0}));
  EXPECT_NE(log.Text().find("Error translating rect"), std::string::npos) << log.Text();
}

// A write marks dirty, in the target's own format and width, every block of the target's valid
// area that it writes, and nothing outside the pages it writes.
TEST_F(LayoutTranslationTest, WritesMarkEveryValidBlockTheyTouchDirty)
{
  struct Case
  {
    const char* name;
    Layout write;
    GSRect rect;
    Layout target;
    GSSize size;
  };
  const Case cases[] = {
    {"32 own layout", {GSPsm::C_32, 0, 2}, {16, 8, 100, 40}, {GSPsm::C_32, 0, 2}, {128, 128}},
    {"32 second page row", {GSPsm::C_32, 0x40, 2}, {0, 0, 128, 32}, {GSPsm::C_32, 0, 2}, {128, 128}},
    {"32 half page on", {GSPsm::C_32, 0x10, 2}, {0, 0, 32, 16}, {GSPsm::C_32, 0, 2}, {128, 128}},
    {"32 one block on", {GSPsm::C_32, 0x01, 1}, {0, 0, 8, 8}, {GSPsm::C_32, 0, 1}, {64, 64}},
    {"32 page in a narrower buffer", {GSPsm::C_32, 0x20, 1}, {0, 0, 64, 32}, {GSPsm::C_32, 0, 2}, {128, 128}},
    {"32 pages of a wider buffer", {GSPsm::C_32, 0x20, 4}, {0, 0, 128, 64}, {GSPsm::C_32, 0, 2}, {128, 256}},
    {"24 into 32", {GSPsm::C_24, 0x20, 2}, {0, 0, 128, 32}, {GSPsm::C_32, 0, 2}, {128, 128}},
    {"16 page into 32", {GSPsm::C_16, 0x20, 2}, {0, 0, 64, 64}, {GSPsm::C_32, 0, 2}, {128, 128}},
    {"16 part of a page into 32", {GSPsm::C_16, 0x20, 2}, {16, 8, 48, 40}, {GSPsm::C_32, 0, 2}, {128, 128}},
    {"32 into 16", {GSPsm::C_32, 0x20, 2}, {0, 0, 64, 32}, {GSPsm::C_16, 0, 2}, {128, 128}},
    {"8 page into 32", {GSPsm::P_8, 0x40, 4}, {0, 0, 128, 64}, {GSPsm::C_32, 0, 4}, {256, 128}},
    {"4 pages into 16", {GSPsm::P_4, 0x20, 4}, {0, 0, 256, 128}, {GSPsm::C_16, 0, 2}, {128, 256}},
    {"Z32 rows into Z16", {GSPsm::Z_32, 0x20, 2}, {0, 0, 128, 32}, {GSPsm::Z_16, 0, 2}, {128, 128}},
    {"Z16 part into Z32", {GSPsm::Z_16, 0x20, 2}, {8, 8, 40, 24}, {GSPsm::Z_32, 0, 2}, {128, 128}},
    {"32 column at the base in 8 bits", {GSPsm::P_8, 0, 2}, {0, 0, 16, 4}, {GSPsm::C_32, 0, 2}, {128, 64}},
    {"32 wrapping target", {GSPsm::C_32, 0x0000, 1}, {0, 0, 64, 32}, {GSPsm::C_32, 0x3FE0, 1}, {64, 64}},
    {"32 before the target", {GSPsm::C_32, 0x0, 1}, {0, 0, 64, 96}, {GSPsm::C_32, 0x20, 1}, {64, 64}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Target* t = MakeTarget(c.target.bp, c.target.bw, c.target.psm, Target::RenderTarget, c.size.width,
                           c.size.height);
    cache->MarkTargetDirtyForWrite(c.write.bp, c.write.psm, c.write.bw, t, c.rect);
    std::set<uint32_t> dirty;
    for (const GSDirtyRegion& d : t->dirty)
    {
      EXPECT_EQ(d.psm, c.target.psm);
      EXPECT_EQ(d.bw, c.target.bw);
      const std::set<uint32_t> blocks = BlocksOf(c.target, d.rect);
      dirty.insert(blocks.begin(), blocks.end());
    }
    const std::set<uint32_t> valid = BlocksOf(c.target, t->valid_rect);
    std::set<uint32_t> missing;
    for (uint32_t b : BlocksOf(c.write, c.rect))
    {
      if (valid.count(b) && !dirty.count(b))
        missing.insert(b);
    }
    EXPECT_TRUE(missing.empty()) << "not marked: " << Describe(missing) << "marked: " << Describe(dirty);
    // Nothing outside the pages written is marked.
    std::set<uint32_t> pages;
    for (uint32_t b : BlocksOf(c.write, c.rect))
      pages.insert(b >> 5);
    std::set<uint32_t> beyond;
    for (uint32_t b : dirty)
    {
      if (!pages.count(b >> 5))
        beyond.insert(b);
    }
    EXPECT_TRUE(beyond.empty()) << "marked beyond: " << Describe(beyond);
    RemoveTarget(*cache, t);
  }
}

TEST_F(LayoutTranslationTest, WritesOverAWholeTargetOrOnePageMarkOneRegion)
{
  Target* t = MakeTarget(0x20, 1, GSPsm::C_32, Target::RenderTarget, 64, 64);
  cache->MarkTargetDirtyForWrite(0, GSPsm::C_16, 1, t, {0, 0, 64, 256});
  ASSERT_EQ(t->dirty.size(), 1u);
  EXPECT_EQ(t->dirty[0].rect, t->valid_rect);
  EXPECT_EQ(t->dirty[0].channels, 0xFu);

  t->dirty.clear();
  cache->MarkTargetDirtyForWrite(0x40, GSPsm::C_32, 1, t, {0, 0, 64, 32});
  ASSERT_EQ(t->dirty.size(), 1u);
  EXPECT_EQ(t->dirty[0].rect, (GSRect{0, 32, 64, 64}));

  // A 24-bit write leaves alpha alone.
  t->dirty.clear();
  cache->MarkTargetDirtyForWrite(0x20, GSPsm::C_24, 1, t, {0, 0, 8, 8});
  ASSERT_EQ(t->dirty.size(), 1u);
  EXPECT_EQ(t->dirty[0].rect, (GSRect{0, 0, 8, 8}));
  EXPECT_EQ(t->dirty[0].channels, 0x7u);

  t->dirty.clear();
  cache->MarkTargetDirtyForWrite(0x20, GSPsm::C_32, 1, t, {8, 8, 8, 16});
  EXPECT_TRUE(t->dirty.empty());
}

} // namespace
