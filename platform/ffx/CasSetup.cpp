#include "platform/ffx/CasSetup.h"

#include <algorithm>
#include <bit>

namespace {

uint32_t Bits(float value)
{
  return std::bit_cast<uint32_t>(value);
}

} // namespace

uint16_t FfxHalfFromFloat(float value)
{
  const uint32_t u = Bits(value);
  const uint16_t sign = static_cast<uint16_t>((u >> 16) & 0x8000);
  const int32_t exponent = static_cast<int32_t>((u >> 23) & 0xFF) - 127 + 15;
  const uint32_t mantissa = u & 0x7FFFFF;
  if (((u >> 23) & 0xFF) == 0xFF)
    return sign | 0x7C00 | (mantissa ? 0x200 : 0);
  if (exponent >= 31)
    return sign | 0x7C00;
  if (exponent <= 0)
  {
    // Subnormal halves keep the top bits of the mantissa with its leading one.
    if (exponent < -10)
      return sign;
    return sign | static_cast<uint16_t>((mantissa | 0x800000) >> (14 - exponent));
  }
  return sign | static_cast<uint16_t>(exponent << 10) | static_cast<uint16_t>(mantissa >> 13);
}

void FfxCasSetup(uint32_t const0[4], uint32_t const1[4], float sharpness, float input_width, float input_height,
                 float output_width, float output_height)
{
  // Scale from output to input pixels, and the offset of an output pixel centre in input pixels.
  const float scale_x = input_width * (1.0f / output_width);
  const float scale_y = input_height * (1.0f / output_height);
  const0[0] = Bits(scale_x);
  const0[1] = Bits(scale_y);
  const0[2] = Bits(0.5f * input_width * (1.0f / output_width) - 0.5f);
  const0[3] = Bits(0.5f * input_height * (1.0f / output_height) - 0.5f);

  // The negative lobe weight: -1/8 at sharpness 0 down to -1/5 at sharpness 1.
  const float a = std::clamp(sharpness, 0.0f, 1.0f);
  const float lerp = 5.0f * a + (-8.0f * a + 8.0f);
  const float sharp = -(1.0f / lerp);
  const1[0] = Bits(sharp);
  const1[1] = FfxHalfFromFloat(sharp); // packed with a half 0 in the high 16 bits
  const1[2] = Bits(8.0f * input_width * (1.0f / output_width));
  const1[3] = 0;
}
