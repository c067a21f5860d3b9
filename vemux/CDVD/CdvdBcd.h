// Binary-coded decimal, as the drive's time and position fields carry it.
#pragma once

#include <cstdint>

// Two decimal digits of `value` (below 100) in one byte.
inline uint8_t cdvdToBcd(uint32_t value)
{
  return static_cast<uint8_t>(value + 6 * (value / 10));
}
