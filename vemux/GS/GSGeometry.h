#pragma once

#include <cstdint>

// A pixel rectangle: right and bottom are exclusive.
struct GSRect
{
  int32_t left, top, right, bottom;
};

// A rectangle in floats: left, top, right, bottom (a texel rectangle: u_lo, v_lo, u_hi, v_hi).
struct GSRectF
{
  float left, top, right, bottom;
};

// A width and height pair (sizes, or sizes minus one as masks).
struct GSExtent
{
  uint32_t x, y;
};

// A texture or picture size in pixels.
struct GSSize
{
  int32_t width, height;
};
