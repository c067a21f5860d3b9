#include "vemux/GS/GSSwizzleTables.h"

// The tables are computed at compile time from the in-block element rules and the block
// arrangement of a page, so the program carries them as constant data.

namespace {

// Element index of pixel (x, y) inside a block, per layout family.
constexpr uint32_t Element32(uint32_t x, uint32_t y)
{
  return 16 * (y >> 1) + 4 * (x >> 1) + 2 * (y & 1) + (x & 1);
}

constexpr uint32_t Element16(uint32_t x, uint32_t y)
{
  return 32 * (y >> 1) + 8 * ((x & 7) >> 1) + 4 * (y & 1) + 2 * (x & 1) + (x >> 3);
}

// Columns alternate which pair of rows is rotated by two 16-byte quarters (s).
constexpr uint32_t Element8(uint32_t x, uint32_t y)
{
  const uint32_t c = y >> 2, r = y & 3, k = x & 7, s = (r >> 1) ^ (c & 1);
  return 64 * c + 16 * (((k >> 1) + 2 * s) & 3) + 4 * (k & 1) + 2 * (x >> 3) + 8 * (r & 1) + (r >> 1);
}

constexpr uint32_t Element4(uint32_t x, uint32_t y)
{
  const uint32_t c = y >> 2, r = y & 3, k = x & 7, s = (r >> 1) ^ (c & 1);
  return 128 * c + 32 * (((k >> 1) + 2 * s) & 3) + 8 * (k & 1) + 2 * (x >> 3) + 16 * (r & 1) + (r >> 1);
}

// Block numbers of a page: 4 block rows of 8 (layouts 32 and 8) or 8 block rows of 4 (16, 16S, 4).
constexpr uint8_t kBlocks32[4][8] = {
  {0, 1, 4, 5, 16, 17, 20, 21},
  {2, 3, 6, 7, 18, 19, 22, 23},
  {8, 9, 12, 13, 24, 25, 28, 29},
  {10, 11, 14, 15, 26, 27, 30, 31},
};
constexpr uint8_t kBlocks16[8][4] = {
  {0, 2, 8, 10}, {1, 3, 9, 11}, {4, 6, 12, 14}, {5, 7, 13, 15},
  {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31},
};
constexpr uint8_t kBlocks16S[8][4] = {
  {0, 2, 16, 18}, {1, 3, 17, 19}, {8, 10, 24, 26}, {9, 11, 25, 27},
  {4, 6, 20, 22}, {5, 7, 21, 23}, {12, 14, 28, 30}, {13, 15, 29, 31},
};

struct Layout
{
  uint32_t (*element)(uint32_t x, uint32_t y);
  uint32_t block_w, block_h, page_w, page_h;
  uint32_t elements_per_block;
};

constexpr Layout kLayout32 = {Element32, 8, 8, 64, 32, 64};
constexpr Layout kLayout16 = {Element16, 16, 8, 64, 64, 128};
constexpr Layout kLayout8 = {Element8, 16, 16, 128, 64, 256};
constexpr Layout kLayout4 = {Element4, 32, 16, 128, 128, 512};

// Repeats a page's block rows and columns over the 8 x 8 array, as lookups mask with 7.
template <uint32_t Rows, uint32_t Cols>
constexpr void FillBlockTable(uint8_t (&out)[8][8], const uint8_t (&rows)[Rows][Cols])
{
  for (uint32_t r = 0; r < 8; r++)
    for (uint32_t c = 0; c < 8; c++)
      out[r][c] = rows[r % Rows][c % Cols];
}

template <uint32_t N>
constexpr void FillRows(uint32_t (&out)[N], const Layout& l, const uint8_t (&blocks)[8][8])
{
  for (uint32_t y = 0; y < N; y++)
    out[y] = blocks[y / l.block_h][0] * l.elements_per_block + l.element(0, y % l.block_h);
}

// t is a pixel row inside the block whose in-block column pattern the table carries.
constexpr void FillColumns(uint32_t (&out)[4096], const Layout& l, const uint8_t (&blocks)[8][8], uint32_t t)
{
  const uint32_t elements_per_page = l.elements_per_block * 32;
  for (uint32_t x = 0; x < 4096; x++)
  {
    const uint32_t xx = x % 2048, in_page = xx % l.page_w, in_block = in_page % l.block_w;
    out[x] = (xx / l.page_w) * elements_per_page + blocks[0][in_page / l.block_w] * l.elements_per_block +
             (l.element(in_block, t) - l.element(0, t));
  }
}

template <uint32_t W, uint32_t H, typename T>
constexpr void FillElements(T (&out)[H][W], const Layout& l)
{
  for (uint32_t y = 0; y < H; y++)
    for (uint32_t x = 0; x < W; x++)
      out[y][x] = static_cast<T>(l.element(x, y));
}

constexpr GSSwizzleTables BuildTables()
{
  GSSwizzleTables t{};
  FillBlockTable(t.block32, kBlocks32);
  FillBlockTable(t.block16, kBlocks16);
  FillBlockTable(t.block16s, kBlocks16S);
  FillBlockTable(t.block8, kBlocks32);
  FillBlockTable(t.block4, kBlocks16);

  FillRows(t.row32, kLayout32, t.block32);
  FillRows(t.row16, kLayout16, t.block16);
  FillRows(t.row16s, kLayout16, t.block16s);
  FillRows(t.row8, kLayout8, t.block8);
  FillRows(t.row4, kLayout4, t.block4);

  FillColumns(t.column32, kLayout32, t.block32, 0);
  FillColumns(t.column16, kLayout16, t.block16, 0);
  FillColumns(t.column16s, kLayout16, t.block16s, 0);
  FillColumns(t.column8[0], kLayout8, t.block8, 0);
  FillColumns(t.column8[1], kLayout8, t.block8, 2);
  FillColumns(t.column4[0], kLayout4, t.block4, 0);
  FillColumns(t.column4[1], kLayout4, t.block4, 2);

  FillElements(t.element32, kLayout32);
  FillElements(t.element16, kLayout16);
  FillElements(t.element8, kLayout8);
  FillElements(t.element4, kLayout4);
  return t;
}

} // namespace

constexpr GSSwizzleTables g_gs_swizzle_tables = BuildTables();

#define VEMUX_SAME_TABLE_8(t) {t, t, t, t, t, t, t, t}
constexpr const uint32_t* g_gs_column_tables32[8] = VEMUX_SAME_TABLE_8(g_gs_swizzle_tables.column32);
constexpr const uint32_t* g_gs_column_tables16[8] = VEMUX_SAME_TABLE_8(g_gs_swizzle_tables.column16);
constexpr const uint32_t* g_gs_column_tables16s[8] = VEMUX_SAME_TABLE_8(g_gs_swizzle_tables.column16s);
#undef VEMUX_SAME_TABLE_8

// Rows 2..5 of every eight take the rotated pattern.
constexpr const uint32_t* g_gs_column_tables8[8] = {
  g_gs_swizzle_tables.column8[0], g_gs_swizzle_tables.column8[0], g_gs_swizzle_tables.column8[1],
  g_gs_swizzle_tables.column8[1], g_gs_swizzle_tables.column8[1], g_gs_swizzle_tables.column8[1],
  g_gs_swizzle_tables.column8[0], g_gs_swizzle_tables.column8[0]};
constexpr const uint32_t* g_gs_column_tables4[8] = {
  g_gs_swizzle_tables.column4[0], g_gs_swizzle_tables.column4[0], g_gs_swizzle_tables.column4[1],
  g_gs_swizzle_tables.column4[1], g_gs_swizzle_tables.column4[1], g_gs_swizzle_tables.column4[1],
  g_gs_swizzle_tables.column4[0], g_gs_swizzle_tables.column4[0]};
