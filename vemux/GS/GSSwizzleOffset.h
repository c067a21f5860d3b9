#pragma once

// The addressing of buffers in the GS local memory, apart from the memory itself: the software
// renderer's drawing functions address buffers but need none of the memory's tables.

#include "vemux/GS/GSGeometry.h"

#include <cstdint>

// How a format lays its pixels out: the part of a format record that a buffer's addressing
// copies.
struct GSSwizzleGeometry
{
  const uint8_t (*block_table)[8];
  const uint32_t* row_offsets;
  const uint32_t* const* column_offsets;
  GSExtent page_mask;
  GSExtent block_mask;
  uint32_t column_row_mask;
  uint8_t page_shift_x, page_shift_y, block_shift_x, block_shift_y;
  uint32_t block_xor;
  uint32_t element_xor;
};

// The memory pages that a rectangle of a buffer covers, by page rows of the buffer: page row k
// (0-based) covers the pages (base + k x stride + c) mod 512 for c in its column range; row 0
// takes the first range, row rows - 1 the last one (when rows > 1), the others the middle one.
// When overflow is set the rows may name a page more than once.
struct GSPageCoverage
{
  uint32_t first_start, first_end;
  uint32_t middle_start, middle_end;
  uint32_t last_start, last_end;
  uint32_t base;
  uint32_t stride;
  uint32_t rows;
  bool overflow;
};

// The addressing of one buffer: the format's geometry, its base block, its width in pages and
// its format.
struct GSSwizzleOffset : GSSwizzleGeometry
{
  GSSwizzleOffset(uint32_t bp, uint32_t bw, uint32_t psm);

  // A buffer whose base block is not at a page start spreads each of its pages over two memory
  // pages; the first and last page columns are kept only where the rectangle uses blocks there.
  GSPageCoverage PagesCoveringRect(const GSRect& rect) const;

  uint32_t bp;
  uint32_t width_in_pages;
  uint32_t psm;
};
