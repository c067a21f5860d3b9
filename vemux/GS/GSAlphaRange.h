#pragma once

#include <cstdint>

// The smallest (range[0]) and largest (range[1]) alpha, the top byte, of a block of RGBA8 pixels
// of `width` pixels in `height` rows `pitch` bytes apart. An empty block gives 255 and 0.
void GSScanRgba8AlphaRange(uint8_t range[2], const void* pixels, uint32_t width, uint32_t height, uint32_t pitch);
