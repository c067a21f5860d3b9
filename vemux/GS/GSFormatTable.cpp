#include "vemux/GS/GSFormatTable.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSSwizzleTables.h"

GSFormatInfo g_gs_format_table[64];
GSReadImageFn g_gs_read_image = nullptr;

namespace {

const GSSwizzleTables& T = g_gs_swizzle_tables;

struct Geometry
{
  const uint8_t (*block_table)[8];
  const uint32_t* row_offsets;
  const uint32_t* const* column_offsets;
  GSExtent page_size;
  GSExtent block_size;
  uint32_t column_row_mask;
  uint16_t bpp;
};

const Geometry kLayout32 = {T.block32, T.row32, g_gs_column_tables32, {64, 32}, {8, 8}, 0, 32};
const Geometry kLayout16 = {T.block16, T.row16, g_gs_column_tables16, {64, 64}, {16, 8}, 0, 16};
const Geometry kLayout16S = {T.block16s, T.row16s, g_gs_column_tables16s, {64, 64}, {16, 8}, 0, 16};
const Geometry kLayout8 = {T.block8, T.row8, g_gs_column_tables8, {128, 64}, {16, 16}, 7, 8};
const Geometry kLayout4 = {T.block4, T.row4, g_gs_column_tables4, {128, 128}, {32, 16}, 7, 4};

struct FormatValues
{
  uint32_t psm;
  const Geometry* layout;
  uint32_t block_xor;
  uint32_t element_xor;
  uint16_t trbpp;
  uint16_t pal;
  uint32_t channel_mask;
};

constexpr uint32_t kColour16Mask = 0x80F8F8F8;

const FormatValues kFormats[] = {
  {GSPsm::C_32, &kLayout32, 0, 0, 32, 0, 0xFFFFFFFF},
  {GSPsm::C_24, &kLayout32, 0, 0, 24, 0, 0x00FFFFFF},
  {GSPsm::C_16, &kLayout16, 0, 0, 16, 0, kColour16Mask},
  {GSPsm::C_16S, &kLayout16S, 0, 0, 16, 0, kColour16Mask},
  {GSPsm::PS24, &kLayout16, 0, 0, 16, 0, 0x00FFFFFF},
  {GSPsm::P_8, &kLayout8, 0, 0, 8, 256, 0xFFFFFFFF},
  {GSPsm::P_4, &kLayout4, 0, 0, 4, 16, 0xFFFFFFFF},
  {GSPsm::P_8H, &kLayout32, 0, 0, 8, 256, 0xFF000000},
  {GSPsm::P_4HL, &kLayout32, 0, 0, 4, 16, 0x0F000000},
  {GSPsm::P_4HH, &kLayout32, 0, 0, 4, 16, 0xF0000000},
  {GSPsm::Z_32, &kLayout32, 0x18, 0x600, 32, 0, 0xFFFFFFFF},
  {GSPsm::Z_24, &kLayout32, 0x18, 0x600, 24, 0, 0x00FFFFFF},
  {GSPsm::Z_16, &kLayout16, 0x18, 0xC00, 16, 0, kColour16Mask},
  {GSPsm::Z_16S, &kLayout16S, 0x18, 0xC00, 16, 0, kColour16Mask},
};

uint8_t Log2(uint32_t v)
{
  return static_cast<uint8_t>(__builtin_ctz(v));
}

void ApplyLayout(GSFormatInfo& f, const Geometry& g)
{
  f.block_table = g.block_table;
  f.row_offsets = g.row_offsets;
  f.column_offsets = g.column_offsets;
  f.page_mask = {g.page_size.x - 1, g.page_size.y - 1};
  f.block_mask = {g.block_size.x - 1, g.block_size.y - 1};
  f.column_row_mask = g.column_row_mask;
  f.page_shift_x = Log2(g.page_size.x);
  f.page_shift_y = Log2(g.page_size.y);
  f.block_shift_x = Log2(g.block_size.x);
  f.block_shift_y = Log2(g.block_size.y);
  f.bpp = g.bpp;
  f.block_size = g.block_size;
  f.page_size = g.page_size;
}

// Format class: 0 32-bit, 1 24-bit and 2 16-bit colour (depth formats included), 3 anything else.
uint16_t FormatClass(uint32_t psm)
{
  switch (psm)
  {
    case GSPsm::C_32:
    case GSPsm::Z_32:
      return 0;
    case GSPsm::C_24:
    case GSPsm::Z_24:
      return 1;
    case GSPsm::C_16:
    case GSPsm::C_16S:
    case GSPsm::Z_16:
    case GSPsm::Z_16S:
      return 2;
    default:
      return 3;
  }
}

} // namespace

void GSFillFormatGeometry(GSFormatInfo (&table)[64])
{
  for (uint32_t psm = 0; psm < 64; psm++)
  {
    GSFormatInfo& f = table[psm];
    ApplyLayout(f, kLayout32);
    f.block_xor = 0;
    f.element_xor = 0;
    f.trbpp = 32;
    f.pal = 0;
    f.fmt = FormatClass(psm);
    f.depth = 0;
    f.channel_mask = 0xFFFFFFFF;
  }
  for (const FormatValues& v : kFormats)
  {
    GSFormatInfo& f = table[v.psm];
    ApplyLayout(f, *v.layout);
    f.block_xor = v.block_xor;
    f.element_xor = v.element_xor;
    f.trbpp = v.trbpp;
    f.pal = v.pal;
    f.depth = v.block_xor != 0;
    f.channel_mask = v.channel_mask;
  }
}

GSSwizzleOffset::GSSwizzleOffset(uint32_t base_block, uint32_t bw, uint32_t format)
  : GSSwizzleGeometry(g_gs_format_table[format & 63])
  , bp(base_block)
  , width_in_pages(bw >> (page_shift_x - 6))
  , psm(format)
{
}
