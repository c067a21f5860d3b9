#include "GSReference.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSSwizzleTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

const GSSwizzleTables& Tables = g_gs_swizzle_tables;

uint32_t TableElement(int family, uint32_t x, uint32_t y)
{
  switch (family)
  {
    case 32: return Tables.element32[y][x];
    case 16: return Tables.element16[y][x];
    case 8: return Tables.element8[y][x];
    default: return Tables.element4[y][x];
  }
}

struct FirstRow
{
  int family;
  uint32_t y;
  std::vector<uint32_t> elements;
};

// The element indices of the first pixels of some rows, as the GS lays them out.
const FirstRow kFirstRows[] = {
  {32, 0, {0, 1, 4, 5, 8, 9, 12, 13}},
  {32, 1, {2, 3, 6, 7, 10, 11, 14, 15}},
  {32, 2, {16, 17, 20, 21, 24, 25, 28, 29}},
  {16, 0, {0, 2, 8, 10, 16, 18, 24, 26, 1, 3, 9, 11, 17, 19, 25, 27}},
  {16, 1, {4, 6, 12, 14, 20, 22, 28, 30, 5, 7, 13, 15, 21, 23, 29, 31}},
  {16, 2, {32, 34, 40, 42, 48, 50, 56, 58, 33, 35, 41, 43, 49, 51, 57, 59}},
  {8, 0, {0, 4, 16, 20, 32, 36, 48, 52, 2, 6, 18, 22, 34, 38, 50, 54}},
  {8, 1, {8, 12, 24, 28, 40, 44, 56, 60, 10, 14, 26, 30, 42, 46, 58, 62}},
  {8, 2, {33, 37, 49, 53, 1, 5, 17, 21, 35, 39, 51, 55, 3, 7, 19, 23}},
  {8, 3, {41, 45, 57, 61, 9, 13, 25, 29, 43, 47, 59, 63, 11, 15, 27, 31}},
  {8, 4, {96, 100, 112, 116, 64, 68, 80, 84, 98, 102, 114, 118, 66, 70, 82, 86}},
  {8, 6, {65, 69, 81, 85, 97, 101, 113, 117, 67, 71, 83, 87, 99, 103, 115, 119}},
  {4, 0, {0, 8, 32, 40, 64, 72, 96, 104, 2, 10, 34, 42, 66, 74, 98, 106, 4, 12, 36, 44, 68, 76, 100, 108, 6, 14, 38, 46, 70, 78, 102, 110}},
  {4, 1, {16, 24, 48, 56, 80, 88, 112, 120, 18, 26, 50, 58, 82, 90, 114, 122, 20, 28, 52, 60, 84, 92, 116, 124, 22, 30, 54, 62, 86, 94, 118, 126}},
  {4, 2, {65, 73, 97, 105, 1, 9, 33, 41, 67, 75, 99, 107, 3, 11, 35, 43, 69, 77, 101, 109, 5, 13, 37, 45, 71, 79, 103, 111, 7, 15, 39, 47}},
  {4, 4, {192, 200, 224, 232, 128, 136, 160, 168, 194, 202, 226, 234, 130, 138, 162, 170, 196, 204, 228, 236, 132, 140, 164, 172, 198, 206, 230, 238, 134, 142, 166, 174}},
};

struct Family
{
  int bits;
  uint32_t w, h;
};
constexpr Family kFamilies[] = {{32, 8, 8}, {16, 16, 8}, {8, 16, 16}, {4, 32, 16}};

} // namespace

TEST(BlockLayouts, ElementOrderMatchesTheKnownRows)
{
  for (const FirstRow& row : kFirstRows)
  {
    SCOPED_TRACE(testing::Message() << row.family << "-bit row " << row.y);
    for (uint32_t x = 0; x < row.elements.size(); x++)
    {
      EXPECT_EQ(gsref::ElementInBlock(row.family, x, row.y), row.elements[x]) << "x " << x;
      EXPECT_EQ(TableElement(row.family, x, row.y), row.elements[x]) << "x " << x;
    }
  }
}

TEST(BlockLayouts, EachBlockTableIsAPermutationOfItsElements)
{
  for (const Family& f : kFamilies)
  {
    SCOPED_TRACE(f.bits);
    std::vector<uint32_t> seen;
    for (uint32_t y = 0; y < f.h; y++)
      for (uint32_t x = 0; x < f.w; x++)
      {
        EXPECT_EQ(TableElement(f.bits, x, y), gsref::ElementInBlock(f.bits, x, y));
        seen.push_back(TableElement(f.bits, x, y));
      }
    std::sort(seen.begin(), seen.end());
    for (uint32_t i = 0; i < seen.size(); i++)
      ASSERT_EQ(seen[i], i);
  }
}

TEST(BlockLayouts, BlockTablesSplitIntoRowAndColumnParts)
{
  const uint8_t(*tables[])[8] = {Tables.block32, Tables.block16, Tables.block16s, Tables.block8, Tables.block4};
  for (const auto* table : tables)
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++)
        ASSERT_EQ(table[r][c], table[r][0] + table[0][c]) << r << "," << c;
}

// Row plus column offset of every pixel of the first page row of a 2048-pixel-wide buffer at
// block 0 is the pixel's element; columns 2048..4095 repeat 0..2047.
TEST(BlockLayouts, OffsetTablesGiveTheElementOfEveryPixel)
{
  struct Layout
  {
    uint32_t psm;
    const uint32_t* rows;
    const uint32_t* const* columns;
    uint32_t page_h, column_row_mask;
  };
  const Layout layouts[] = {
    {GSPsm::C_32, Tables.row32, g_gs_column_tables32, 32, 0},  {GSPsm::C_16, Tables.row16, g_gs_column_tables16, 64, 0},
    {GSPsm::C_16S, Tables.row16s, g_gs_column_tables16s, 64, 0}, {GSPsm::P_8, Tables.row8, g_gs_column_tables8, 64, 7},
    {GSPsm::P_4, Tables.row4, g_gs_column_tables4, 128, 7},
  };
  for (const Layout& l : layouts)
  {
    SCOPED_TRACE(l.psm);
    for (uint32_t y = 0; y < l.page_h; y++)
      for (uint32_t x = 0; x < 4096; x++)
        ASSERT_EQ(l.rows[y] + l.columns[y & l.column_row_mask][x], gsref::ElementAddress(l.psm, x, y, 0, 32))
          << "x " << x << " y " << y;
  }
  // Two's-complement column entries of the rotated rows of the 8-bit layout.
  EXPECT_EQ(static_cast<int32_t>(Tables.column8[1][4]), -32);
  EXPECT_EQ(static_cast<int32_t>(Tables.column4[1][4]), -64);
  EXPECT_EQ(Tables.row8[2], 33u);
  EXPECT_EQ(Tables.row4[2], 65u);
}
