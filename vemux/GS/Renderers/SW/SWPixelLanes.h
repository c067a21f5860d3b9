#pragma once

#include "vemux/GS/Renderers/SW/SWDrawConstants.h"

#include <cstdint>

// The values of one step of the portable pixel pipeline, one array element per lane. Colours
// travel as pairs of signed 16-bit values, red and blue in rb, green and alpha in ga, element
// 2k the low half of lane k and 2k + 1 its high half; alpha 0x80 stands for 1.0.

namespace VEMUX_ISA {

constexpr int kSWHalves = 2 * kSWStep;

struct SWColourLanes
{
  int16_t rb[kSWHalves];
  int16_t ga[kSWHalves];
};

// 16-bit wrapping arithmetic, as the vector units do it.
constexpr int16_t SWWrap16(int32_t v)
{
  return static_cast<int16_t>(v);
}

// The high 16 bits of the signed product.
constexpr int16_t SWMulHi(int16_t a, int16_t b)
{
  return static_cast<int16_t>((int32_t{a} * int32_t{b}) >> 16);
}

// 0..255 with saturation.
constexpr uint8_t SWSat8(int16_t v)
{
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Lane values: the low and high 16-bit halves of a 32-bit lane.
constexpr int16_t SWLow(uint32_t v)
{
  return static_cast<int16_t>(v & 0xFFFF);
}

constexpr int16_t SWHigh(uint32_t v)
{
  return static_cast<int16_t>(v >> 16);
}

// The texel's channels as rb and ga pairs of lane k.
inline void SWSplitTexel(uint32_t texel, SWColourLanes& c, int k)
{
  c.rb[2 * k] = static_cast<int16_t>(texel & 0xFF);
  c.rb[2 * k + 1] = static_cast<int16_t>((texel >> 16) & 0xFF);
  c.ga[2 * k] = static_cast<int16_t>((texel >> 8) & 0xFF);
  c.ga[2 * k + 1] = static_cast<int16_t>(texel >> 24);
}

} // namespace VEMUX_ISA
