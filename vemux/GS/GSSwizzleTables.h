#pragma once

#include <cstdint>

// Constant addressing tables of the GS local memory, one set per layout (32, 16, 16S, 8, 4).
// block: block number (0..31) inside a page at [block row & 7][block column & 7].
// row: element offset of the first element of each pixel row of a page.
// column: element offset of pixel column x (0..4095, the second half repeats the first); the 8-
// and 4-bit layouts have two tables, one for rows whose y & 7 is 0, 1, 6 or 7 and one for 2..5.
// element: element index of each pixel (x, y) inside its block, indexed [y][x].
struct GSSwizzleTables
{
  uint8_t block32[8][8];
  uint8_t block16[8][8];
  uint8_t block16s[8][8];
  uint8_t block8[8][8];
  uint8_t block4[8][8];

  uint32_t row32[32];
  uint32_t row16[64];
  uint32_t row16s[64];
  uint32_t row8[64];
  uint32_t row4[128];

  uint32_t column32[4096];
  uint32_t column16[4096];
  uint32_t column16s[4096];
  uint32_t column8[2][4096];
  uint32_t column4[2][4096];

  uint8_t element32[8][8];
  uint8_t element16[8][16];
  uint8_t element8[16][16];
  uint16_t element4[16][32];
};

extern const GSSwizzleTables g_gs_swizzle_tables;

// The eight column tables of each layout, indexed by y & column_row_mask.
extern const uint32_t* const g_gs_column_tables32[8];
extern const uint32_t* const g_gs_column_tables16[8];
extern const uint32_t* const g_gs_column_tables16s[8];
extern const uint32_t* const g_gs_column_tables8[8];
extern const uint32_t* const g_gs_column_tables4[8];
