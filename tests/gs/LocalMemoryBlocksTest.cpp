#include "GSReference.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSPsm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>

namespace {

using namespace GSPsm;

GIFRegFRAME Frame(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t fbmsk = 0)
{
  GIFRegFRAME f{};
  f.FBP = fbp;
  f.FBW = fbw;
  f.PSM = psm;
  f.FBMSK = fbmsk;
  return f;
}

GIFRegZBUF Zbuf(uint32_t zbp, uint32_t psm)
{
  GIFRegZBUF z{};
  z.ZBP = zbp;
  z.PSM = psm;
  return z;
}

GIFRegTEX0 Tex0(uint32_t tbp, uint32_t tbw, uint32_t psm, uint32_t tw, uint32_t th)
{
  GIFRegTEX0 t{};
  t.TBP0 = tbp;
  t.TBW = tbw;
  t.PSM = psm;
  t.TW = tw;
  t.TH = th;
  return t;
}

class LocalMemoryBlocks : public testing::Test
{
protected:
  GSLocalMemory mem;
};

// Offsets in 16-bit units for 32- and 16-bit formats, in elements otherwise, modulo 4 MiB.
uint32_t OffsetUnits(uint32_t psm)
{
  return gsref::StorageBits(psm) == 32 ? 2 : 1;
}

uint32_t OffsetMask(uint32_t psm)
{
  return (kGSLocalMemorySize * 8 / gsref::StorageBits(psm)) * OffsetUnits(psm) - 1;
}

} // namespace

// Row plus column offsets address every fourth pixel of both buffers, as the pixel rule does.
TEST_F(LocalMemoryBlocks, FrameDepthOffsetsAddressThePixelsOfBothBuffers)
{
  struct Case
  {
    uint32_t fbp, fbw, frame_psm, zbp, depth_psm;
  };
  const Case cases[] = {
    {0, 10, C_32, 0x100, Z_32},     {0x23, 5, C_24, 0x1F0, Z_24}, {0x40, 8, C_16, 0x80, Z_16},
    {0x1FF, 4, C_16S, 0x1FE, Z_16S}, {0x10, 1, Z_32, 0x30, C_32},
  };
  std::mt19937 rng(3);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "frame psm " << c.frame_psm << " depth psm " << c.depth_psm);
    const GSFrameDepthOffsets* t = mem.FrameDepthOffsetTable(Frame(c.fbp, c.fbw, c.frame_psm), Zbuf(c.zbp, c.depth_psm));
    EXPECT_EQ(t->frame_block, c.fbp * 32);
    EXPECT_EQ(t->depth_block, c.zbp * 32);
    EXPECT_EQ(t->frame_psm, c.frame_psm);
    EXPECT_EQ(t->depth_psm, c.depth_psm);
    EXPECT_EQ(t->frame_width, c.fbw);
    const uint32_t psm[2] = {c.frame_psm, c.depth_psm}, bp[2] = {c.fbp * 32, c.zbp * 32};
    for (int i = 0; i < 2000; i++)
    {
      const uint32_t x = (rng() % 512) * 4, y = rng() % 2048;
      for (int b = 0; b < 2; b++)
      {
        const uint32_t expected = gsref::ElementAddress(psm[b], x, y, bp[b], c.fbw) * OffsetUnits(psm[b]);
        const uint32_t got = static_cast<uint32_t>(t->rows[y][b] + t->columns[x / 4][b]);
        ASSERT_EQ(got & OffsetMask(psm[b]), expected & OffsetMask(psm[b])) << "buffer " << b << " at " << x << ", " << y;
      }
    }
  }
}

TEST_F(LocalMemoryBlocks, APairOfFrameAndDepthRegistersHasOneTable)
{
  const GSFrameDepthOffsets* t = mem.FrameDepthOffsetTable(Frame(0x40, 10, C_32), Zbuf(0x80, Z_24));
  EXPECT_EQ(mem.FrameDepthOffsetTable(Frame(0x40, 10, C_32), Zbuf(0x80, Z_24)), t);
  EXPECT_EQ(mem.FrameDepthOffsetTable(Frame(0x40, 10, C_32, 0xFF00FF00), Zbuf(0x80, Z_24)), t) << "FBMSK is no part";
  EXPECT_NE(mem.FrameDepthOffsetTable(Frame(0x40, 11, C_32), Zbuf(0x80, Z_24)), t);
  EXPECT_NE(mem.FrameDepthOffsetTable(Frame(0x40, 10, C_32), Zbuf(0x80, Z_32)), t);
  EXPECT_EQ(t->key, 0x40u | 0x80u << 9 | 10u << 18 | 0u << 24 | ((0x31 & 0xF) ^ ((0x31 >> 2) & 0xC)) << 28);
}

// An 8-bit frame takes its rows from the per-row tables and its columns from the first column
// table, so rows whose column pattern is the first one are addressed exactly.
TEST_F(LocalMemoryBlocks, An8BitFrameTakesColumnsFromTheFirstTable)
{
  const GSFrameDepthOffsets* t = mem.FrameDepthOffsetTable(Frame(0x20, 4, P_8), Zbuf(0, Z_32));
  for (uint32_t y = 0; y < 256; y++)
  {
    ASSERT_EQ(static_cast<uint32_t>(t->rows[y][0]), gsref::ElementAddress(P_8, 0, y, 0x400, 4)) << y;
    if ((y & 7) < 2 || (y & 7) > 5)
    {
      for (uint32_t x = 0; x < 256; x += 4)
        ASSERT_EQ(static_cast<uint32_t>(t->rows[y][0] + t->columns[x / 4][0]), gsref::ElementAddress(P_8, x, y, 0x400, 4));
    }
  }
}

namespace {

// The page map of a texture worked out block by block from the pixel rule.
GSTexturePageBlocks ExpectedPageMap(const GIFRegTEX0& t)
{
  const GSFormatInfo& f = g_gs_format_table[t.PSM];
  uint32_t w = std::max(1u << t.TW, f.block_size.x), h = std::max(1u << t.TH, f.block_size.y);
  if (uint64_t{w} * h > 0x400000)
    w = h = 2048;
  std::map<uint32_t, uint32_t> masks[512];
  GSTexturePageBlocks expected;
  expected.columns = w / f.block_size.x;
  expected.rows = h / f.block_size.y;
  for (uint32_t i = 0; i < expected.rows; i++)
  {
    for (uint32_t j = 0; j < expected.columns; j++)
    {
      const uint32_t page = gsref::BlockNumber(t.PSM, j * f.block_size.x, i * f.block_size.y, t.TBP0, t.TBW) >> 5;
      const uint32_t p = i * expected.columns + j;
      masks[page][p / 32] |= 1u << (p % 32);
    }
  }
  for (uint32_t page = 0; page < 512; page++)
    for (const auto& [word, mask] : masks[page])
      expected.pages[page].push_back(uint64_t{~mask} << 32 | word);
  return expected;
}

} // namespace

TEST_F(LocalMemoryBlocks, TexturePageMapsListTheBlocksInEachPage)
{
  const GIFRegTEX0 cases[] = {
    Tex0(0, 1, C_32, 0, 0),        // one block, one page
    Tex0(0x100, 4, C_32, 8, 6),    Tex0(0x3F0, 2, P_8, 7, 7),     Tex0(0x1234, 2, P_4, 9, 8),
    Tex0(0x20, 1, C_16S, 8, 8),    // a buffer narrower than the texture repeats its pages
    Tex0(0x3FC0, 8, Z_16, 9, 7),   // past the end of memory
    Tex0(0, 32, C_32, 11, 11),     // exactly 0x400000 texels
    Tex0(0x80, 40, C_32, 12, 3),   // texels past x = 2048 wrap to the start of the rows
    Tex0(0x40, 40, P_4, 12, 4),
    Tex0(0x200, 63, C_32, 15, 7),  // the widest texture: 32768 x 128, 4096 blocks a row
  };
  for (const GIFRegTEX0& t : cases)
  {
    SCOPED_TRACE(testing::Message() << "TEX0 0x" << std::hex << t.U64);
    const GSTexturePageBlocks* map = mem.TexturePageBlockMap(t);
    const GSTexturePageBlocks expected = ExpectedPageMap(t);
    EXPECT_EQ(map->columns, expected.columns);
    EXPECT_EQ(map->rows, expected.rows);
    for (uint32_t page = 0; page < 512; page++)
      ASSERT_EQ(map->pages[page], expected.pages[page]) << "page " << page;

    // Every block of the texture is listed once, in one page.
    std::vector<uint8_t> seen(size_t{map->columns} * map->rows);
    for (const std::vector<uint64_t>& list : map->pages)
    {
      for (const uint64_t entry : list)
      {
        const uint32_t word = static_cast<uint32_t>(entry), mask = ~static_cast<uint32_t>(entry >> 32);
        for (uint32_t bit = 0; bit < 32; bit++)
        {
          if (mask & 1u << bit)
          {
            ASSERT_LT(word * 32 + bit, seen.size());
            seen[word * 32 + bit]++;
          }
        }
      }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<std::ptrdiff_t>(seen.size()));
  }

  const GSTexturePageBlocks* one = mem.TexturePageBlockMap(Tex0(0x40, 1, C_32, 0, 0));
  EXPECT_EQ(one->pages[2], (std::vector<uint64_t>{uint64_t{~1u} << 32}));
  EXPECT_EQ(one->columns * one->rows, 1u);

  // Too large a texture is mapped as 2048 x 2048; fields above bit 33 are no part of the key.
  GIFRegTEX0 big = Tex0(0, 32, C_32, 12, 11);
  const GSTexturePageBlocks* capped = mem.TexturePageBlockMap(big);
  const GSTexturePageBlocks* exact = mem.TexturePageBlockMap(Tex0(0, 32, C_32, 11, 11));
  for (uint32_t page = 0; page < 512; page++)
    ASSERT_EQ(capped->pages[page], exact->pages[page]);
  big.TCC = 1;
  big.CBP = 0x123;
  EXPECT_EQ(mem.TexturePageBlockMap(big), capped);
}

TEST_F(LocalMemoryBlocks, PageAlignmentOfRectangles)
{
  struct Case
  {
    uint32_t psm;
    GSRect rect;
    uint32_t mask;
  };
  const Case cases[] = {
    {C_32, {0, 0, 64, 32}, 0xFFFF},   {C_32, {64, 32, 640, 64}, 0xFFFF}, {C_32, {8, 0, 64, 33}, 0x0FF0},
    {C_16, {0, 32, 64, 64}, 0xFF0F},  {P_8, {128, 64, 256, 96}, 0x0FFF}, {P_4, {0, 0, 128, 128}, 0xFFFF},
    {P_4, {64, 0, 128, 128}, 0xFFF0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.psm << " " << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                    << c.rect.bottom);
    EXPECT_EQ(GSLocalMemory::RectPageAlignMask(c.psm, c.rect), c.mask);
    EXPECT_EQ(GSLocalMemory::RectIsPageAligned(c.psm, c.rect), c.mask == 0xFFFF);
  }
}

TEST_F(LocalMemoryBlocks, FirstAndLastBlocksOfRectangles)
{
  struct Case
  {
    uint32_t bp, bw, psm;
    GSRect rect;
  };
  const Case cases[] = {
    {0, 1, C_32, {0, 0, 64, 32}},          {0x120, 4, C_32, {8, 8, 100, 50}},   {0x3FF0, 2, C_32, {0, 0, 128, 64}},
    {0x55, 3, C_16, {16, 8, 40, 20}},      {0x200, 4, P_8, {0, 0, 256, 128}},  {0x3FE0, 2, Z_32, {0, 0, 64, 32}},
    {0x3FF0, 2, Z_16S, {3, 5, 70, 100}},   {0x1000, 6, P_4, {32, 16, 200, 130}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.bp << " psm " << c.psm);
    const bool first_corner = (GSLocalMemory::RectPageAlignMask(c.psm, c.rect) & 0xFF) == 0xFF;
    const bool last_corner = (GSLocalMemory::RectPageAlignMask(c.psm, c.rect) & 0xFF00) == 0xFF00;
    uint32_t first = gsref::BlockNumber(c.psm, c.rect.left, c.rect.top, c.bp, c.bw);
    uint32_t last = gsref::BlockNumber(c.psm, c.rect.right - 1, c.rect.bottom - 1, c.bp, c.bw);
    if (first_corner)
      first &= ~31u;
    if (last_corner)
      last |= 31;
    EXPECT_EQ(GSLocalMemory::FirstBlockOfRect(c.bp, c.bw, c.psm, c.rect), first);
    EXPECT_EQ(GSLocalMemory::LastBlockOfRect(c.bp, c.bw, c.psm, c.rect), last);
    EXPECT_EQ(GSLocalMemory::LastBlockOfRectUnwrapped(c.bp, c.bw, c.psm, c.rect), last < c.bp ? last + 0x4000 : last);
  }
  // A buffer at 0x3FF0 whose rectangle runs past the end of memory.
  EXPECT_GT(GSLocalMemory::LastBlockOfRectUnwrapped(0x3FF0, 2, C_32, {0, 0, 128, 64}), 0x3FFFu);
}

TEST_F(LocalMemoryBlocks, PageRectanglesOfBlocks)
{
  struct Case
  {
    uint32_t base, bp, width, psm;
    GSRect rect;
  };
  const Case cases[] = {
    {0, 0, 4, C_32, {0, 0, 64, 32}},        {0, 0x25, 4, C_32, {64, 0, 128, 32}},
    {0x100, 0x1A0, 4, C_32, {64, 32, 128, 64}}, {0, 0x60, 0, P_4, {0, 384, 128, 512}},
    {0x40, 0x80, 2, C_16, {0, 64, 64, 128}},
  };
  for (const Case& c : cases)
  {
    const GSRect r = GSLocalMemory::PageRectAtBlock(c.base, c.bp, c.width, c.psm);
    EXPECT_EQ(std::make_tuple(r.left, r.top, r.right, r.bottom),
              std::make_tuple(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom))
      << std::hex << c.base << " " << c.bp;
  }
}

TEST_F(LocalMemoryBlocks, RegionsSharePagesAcrossTheEndOfMemory)
{
  struct Case
  {
    const char* what;
    uint32_t bp1, bw1, psm1;
    GSRect rect1;
    uint32_t bp2, bw2, psm2;
    GSRect rect2;
    bool shared;
  };
  const Case cases[] = {
    {"the same page", 0, 1, C_32, {0, 0, 8, 8}, 0x10, 1, C_16, {0, 0, 16, 8}, true},
    {"neighbouring pages", 0, 1, C_32, {0, 0, 64, 32}, 0x20, 1, C_32, {0, 0, 64, 32}, false},
    {"overlapping buffers", 0, 1, C_32, {0, 0, 64, 96}, 0x40, 1, P_8, {0, 0, 16, 16}, true},
    {"the last page and page 0 reached by wrapping", 0x3FE0, 1, C_32, {0, 0, 64, 64}, 0, 1, C_32, {0, 0, 8, 8}, true},
    {"page 0 and the last page reached by wrapping", 0, 1, C_32, {0, 0, 8, 8}, 0x3FE0, 1, C_32, {0, 0, 64, 64}, true},
    {"wrapping past page 0 only", 0x3FE0, 1, C_32, {0, 0, 64, 64}, 0x20, 1, C_32, {0, 0, 8, 8}, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GSLocalMemory::RegionsSharePages(c.bp1, c.bw1, c.psm1, c.rect1, c.bp2, c.bw2, c.psm2, c.rect2), c.shared);
  }
}

namespace {

// The pages a coverage names.
std::set<uint32_t> CoveredPages(const GSPageCoverage& c)
{
  std::set<uint32_t> pages;
  for (uint32_t k = 0; k < c.rows; k++)
  {
    uint32_t start = c.middle_start, end = c.middle_end;
    if (k == 0)
      start = c.first_start, end = c.first_end;
    else if (k == c.rows - 1)
      start = c.last_start, end = c.last_end;
    for (uint32_t col = start; col < end; col++)
      pages.insert((c.base + k * c.stride + col) % 512);
  }
  return pages;
}

// The pages that the blocks of a rectangle really lie in.
std::set<uint32_t> TouchedPages(uint32_t psm, uint32_t bp, uint32_t bw, const GSRect& r)
{
  const GSFormatInfo& f = g_gs_format_table[psm];
  std::set<uint32_t> pages;
  for (int y = r.top / static_cast<int>(f.block_size.y) * static_cast<int>(f.block_size.y); y < r.bottom;
       y += f.block_size.y)
    for (int x = r.left / static_cast<int>(f.block_size.x) * static_cast<int>(f.block_size.x); x < r.right;
         x += f.block_size.x)
      pages.insert(gsref::BlockNumber(psm, x, y, bp, bw) >> 5);
  return pages;
}

} // namespace

TEST_F(LocalMemoryBlocks, PageCoverageNeverMissesAPageAndDropsUnusedEdgeColumns)
{
  // Aligned buffers: three equal ranges, every page of the rows.
  const GSPageCoverage aligned = GSSwizzleOffset(0x40, 4, C_32).PagesCoveringRect({10, 5, 130, 70});
  EXPECT_EQ(aligned.first_start, 0u);
  EXPECT_EQ(aligned.first_end, 3u);
  EXPECT_EQ(std::make_pair(aligned.middle_start, aligned.middle_end), std::make_pair(0u, 3u));
  EXPECT_EQ(std::make_pair(aligned.last_start, aligned.last_end), std::make_pair(0u, 3u));
  EXPECT_EQ(aligned.base, 2u);
  EXPECT_EQ(aligned.stride, 4u);
  EXPECT_EQ(aligned.rows, 3u);
  EXPECT_FALSE(aligned.overflow);

  // bp 31 blocks into a page: only block 0 of each buffer page lies in the first memory page. A
  // rectangle of one block at the left of a page, in block 1, drops the first page column.
  const GSPageCoverage narrow = GSSwizzleOffset(0x41F, 2, C_16).PagesCoveringRect({0, 8, 16, 16});
  EXPECT_EQ(CoveredPages(narrow), TouchedPages(C_16, 0x41F, 2, {0, 8, 16, 16}));
  EXPECT_EQ(narrow.first_end, 2u);
  EXPECT_EQ(narrow.first_start, 1u);

  std::mt19937 rng(11);
  for (uint32_t psm : {C_32, C_16, C_16S, P_8, P_4, Z_32, Z_16})
  {
    for (int i = 0; i < 300; i++)
    {
      const uint32_t bp = rng() % 0x4000, bw = 2 + 2 * (rng() % 6);
      const int left = static_cast<int>(rng() % 400), top = static_cast<int>(rng() % 400);
      const GSRect r = {left, top, left + 1 + static_cast<int>(rng() % 300), top + 1 + static_cast<int>(rng() % 300)};
      SCOPED_TRACE(testing::Message() << "psm " << psm << " bp 0x" << std::hex << bp << std::dec << " bw " << bw
                                      << " rect " << r.left << "," << r.top << "," << r.right << "," << r.bottom);
      const GSPageCoverage c = GSSwizzleOffset(bp, bw, psm).PagesCoveringRect(r);
      const std::set<uint32_t> covered = CoveredPages(c), touched = TouchedPages(psm, bp, bw, r);
      for (uint32_t page : touched)
        ASSERT_TRUE(covered.count(page)) << "page " << page << " is missing";
      if ((bp & 31) == 0)
      {
        ASSERT_EQ(covered, touched);
      }
    }
  }
}

// Rectangles past x = 2048: the pages a transfer writes are the pages that the block and page
// arithmetic reports, as both wrap x at 2048.
TEST_F(LocalMemoryBlocks, BlockAndPageArithmeticWrapsXAsTransfersDo)
{
  struct Case
  {
    uint32_t psm, bp, bw;
    GSRect rect;
  };
  const Case cases[] = {
    {C_32, 0x100, 40, {2040, 0, 2104, 8}},   {P_8, 0, 40, {2000, 10, 2200, 40}},
    {C_16, 0x3F00, 36, {1990, 60, 2100, 70}}, {P_4, 0x800, 40, {2040, 0, 2060, 20}},
    {Z_32, 0x40, 34, {2047, 0, 2049, 1}},    {C_32, 0x200, 63, {100, 0, 2300, 2}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "psm " << c.psm << " rect " << c.rect.left << "," << c.rect.top << ","
                                    << c.rect.right << "," << c.rect.bottom);
    for (int y = c.rect.top; y < c.rect.bottom; y++)
    {
      for (int x = c.rect.left; x < c.rect.right; x++)
        ASSERT_EQ(GSLocalMemory::BlockOfPixel(c.bp, c.bw, c.psm, x, y), gsref::BlockNumber(c.psm, x, y, c.bp, c.bw))
          << x << "," << y;
    }

    std::memset(mem.storage, 0, kGSLocalMemorySize);
    GIFRegBITBLTBUF blit{};
    blit.DBP = c.bp;
    blit.DBW = c.bw;
    blit.DPSM = c.psm;
    GIFRegTRXPOS pos{};
    pos.DSAX = static_cast<uint32_t>(c.rect.left);
    pos.DSAY = static_cast<uint32_t>(c.rect.top);
    GIFRegTRXREG reg{};
    reg.RRW = static_cast<uint32_t>(c.rect.right - c.rect.left);
    reg.RRH = static_cast<uint32_t>(c.rect.bottom - c.rect.top);
    const std::vector<uint8_t> data(reg.RRW * reg.RRH * 4, 0xFF);
    int tx = c.rect.left, ty = c.rect.top;
    g_gs_format_table[c.psm].write_image(mem, tx, ty, data.data(), static_cast<int>(data.size()), blit, pos, reg);

    const GSPageCoverage coverage = GSSwizzleOffset(c.bp, c.bw, c.psm).PagesCoveringRect(c.rect);
    const std::set<uint32_t> covered = CoveredPages(coverage);
    for (uint32_t page = 0; page < 512; page++)
    {
      const uint8_t* p = mem.storage + page * 8192;
      if (std::all_of(p, p + 8192, [](uint8_t b) { return b == 0; }))
        continue;
      EXPECT_TRUE(GSLocalMemory::RegionsSharePages(c.bp, c.bw, c.psm, c.rect, page * 32, 1, C_32, {0, 0, 64, 32}))
        << "page " << page;
      EXPECT_TRUE(covered.count(page)) << "page " << page;
    }
  }
}
