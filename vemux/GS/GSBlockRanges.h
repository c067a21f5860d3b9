#pragma once

#include "vemux/GS/GSLocalMemory.h"

#include <cstdint>

// Block and page numbers of buffer rectangles (14-bit block numbers, 32 blocks per page). psm is
// 6 bits, bp a block number, bw a width in units of 64 pixels, rect right and bottom exclusive.
//
// Stand-in: the local memory's own block arithmetic has not landed; these follow the same rules
// and go once it has.
namespace GSBlockRanges
{
// The block holding pixel (x, y).
uint32_t BlockOfPixel(uint32_t bp, uint32_t bw, uint32_t psm, int32_t x, int32_t y);
// The block of the top-left pixel; the start of its page when left and top are page multiples.
uint32_t FirstBlockOfRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect);
// The block of pixel (right - 1, bottom - 1); the last block of its page when right and bottom
// are page multiples.
uint32_t LastBlockOfRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect);
// LastBlockOfRect, plus 0x4000 when it lies below bp so that first and last compare across the
// end of memory.
uint32_t LastBlockOfRectUnwrapped(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect);
// Whether the pages that two buffer regions cover overlap, also across the end of memory.
bool RegionsSharePages(uint32_t bp1, uint32_t bw1, uint32_t psm1, const GSRect& rect1, uint32_t bp2, uint32_t bw2,
                       uint32_t psm2, const GSRect& rect2);
} // namespace GSBlockRanges
