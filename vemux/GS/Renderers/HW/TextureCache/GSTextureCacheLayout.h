#pragma once

#include "vemux/GS/GSGeometry.h"

#include <cstdint>

// Helpers the layout translations of the texture cache share.

// A column of a format: a quarter of a block's rows.
GSExtent GSColumnSize(uint32_t psm);

// `r` (in pixels of `from_psm`) moved onto the grid of `to_psm`: each coordinate splits into
// whole pages and the blocks within its page (left and top rounded down, right and bottom up);
// the pages count in `to_psm` pages and the blocks in `to_unit`.
GSRect GSRectOntoGrid(const GSRect& r, uint32_t from_psm, uint32_t to_psm, const GSExtent& to_unit);
