#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSSwizzleTables.h"

#include <gtest/gtest.h>

namespace {

using namespace GSPsm;

const GSSwizzleTables& T = g_gs_swizzle_tables;

struct Values
{
  uint32_t psm;
  const uint8_t (*block_table)[8];
  uint32_t page_w, page_h, block_w, block_h, column_row_mask, block_xor, element_xor;
  uint16_t bpp, trbpp, pal, fmt;
  uint8_t depth;
  uint32_t channel_mask;
};

const Values kFormats[] = {
  {C_32, T.block32, 64, 32, 8, 8, 0, 0, 0, 32, 32, 0, 0, 0, 0xFFFFFFFF},
  {C_24, T.block32, 64, 32, 8, 8, 0, 0, 0, 32, 24, 0, 1, 0, 0x00FFFFFF},
  {C_16, T.block16, 64, 64, 16, 8, 0, 0, 0, 16, 16, 0, 2, 0, 0x80F8F8F8},
  {C_16S, T.block16s, 64, 64, 16, 8, 0, 0, 0, 16, 16, 0, 2, 0, 0x80F8F8F8},
  {PS24, T.block16, 64, 64, 16, 8, 0, 0, 0, 16, 16, 0, 3, 0, 0x00FFFFFF},
  {P_8, T.block8, 128, 64, 16, 16, 7, 0, 0, 8, 8, 256, 3, 0, 0xFFFFFFFF},
  {P_4, T.block4, 128, 128, 32, 16, 7, 0, 0, 4, 4, 16, 3, 0, 0xFFFFFFFF},
  {P_8H, T.block32, 64, 32, 8, 8, 0, 0, 0, 32, 8, 256, 3, 0, 0xFF000000},
  {P_4HL, T.block32, 64, 32, 8, 8, 0, 0, 0, 32, 4, 16, 3, 0, 0x0F000000},
  {P_4HH, T.block32, 64, 32, 8, 8, 0, 0, 0, 32, 4, 16, 3, 0, 0xF0000000},
  {Z_32, T.block32, 64, 32, 8, 8, 0, 0x18, 0x600, 32, 32, 0, 0, 1, 0xFFFFFFFF},
  {Z_24, T.block32, 64, 32, 8, 8, 0, 0x18, 0x600, 32, 24, 0, 1, 1, 0x00FFFFFF},
  {Z_16, T.block16, 64, 64, 16, 8, 0, 0x18, 0xC00, 16, 16, 0, 2, 1, 0x80F8F8F8},
  {Z_16S, T.block16s, 64, 64, 16, 8, 0, 0x18, 0xC00, 16, 16, 0, 2, 1, 0x80F8F8F8},
  {0x05, T.block32, 64, 32, 8, 8, 0, 0, 0, 32, 32, 0, 3, 0, 0xFFFFFFFF},  // any other code: C_32 with class 3
  {0x3F, T.block32, 64, 32, 8, 8, 0, 0, 0, 32, 32, 0, 3, 0, 0xFFFFFFFF},
};

uint32_t Log2(uint32_t v)
{
  return static_cast<uint32_t>(__builtin_ctz(v));
}

} // namespace

TEST(FormatTable, EveryFormatCarriesItsGeometryAndSizes)
{
  GSLocalMemory mem;
  for (const Values& v : kFormats)
  {
    SCOPED_TRACE(v.psm);
    const GSFormatInfo& f = g_gs_format_table[v.psm];
    EXPECT_EQ(f.block_table, v.block_table);
    EXPECT_EQ(f.page_size.x, v.page_w);
    EXPECT_EQ(f.page_size.y, v.page_h);
    EXPECT_EQ(f.block_size.x, v.block_w);
    EXPECT_EQ(f.block_size.y, v.block_h);
    EXPECT_EQ(f.page_mask.x, v.page_w - 1);
    EXPECT_EQ(f.page_mask.y, v.page_h - 1);
    EXPECT_EQ(f.block_mask.x, v.block_w - 1);
    EXPECT_EQ(f.block_mask.y, v.block_h - 1);
    EXPECT_EQ(f.page_shift_x, Log2(v.page_w));
    EXPECT_EQ(f.page_shift_y, Log2(v.page_h));
    EXPECT_EQ(f.block_shift_x, Log2(v.block_w));
    EXPECT_EQ(f.block_shift_y, Log2(v.block_h));
    EXPECT_EQ(f.column_row_mask, v.column_row_mask);
    EXPECT_EQ(f.block_xor, v.block_xor);
    EXPECT_EQ(f.element_xor, v.element_xor);
    EXPECT_EQ(f.bpp, v.bpp);
    EXPECT_EQ(f.trbpp, v.trbpp);
    EXPECT_EQ(f.pal, v.pal);
    EXPECT_EQ(f.fmt, v.fmt);
    EXPECT_EQ(f.depth, v.depth);
    EXPECT_EQ(f.channel_mask, v.channel_mask);
  }

  // A buffer's addressing copies its format's geometry and counts its width in pages.
  const GSSwizzleOffset p8(0x120, 5, P_8);
  EXPECT_EQ(p8.block_table, T.block8);
  EXPECT_EQ(p8.column_row_mask, 7u);
  EXPECT_EQ(p8.bp, 0x120u);
  EXPECT_EQ(p8.width_in_pages, 2u);
  EXPECT_EQ(p8.psm, P_8);
  EXPECT_EQ(GSSwizzleOffset(0, 5, Z_32).width_in_pages, 5u);
}
