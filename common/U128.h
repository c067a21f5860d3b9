#pragma once

#include <cstdint>

// A 128-bit guest value (a quadword of guest memory, a 128-bit register), little-endian: lane 0
// of every view is the lowest. Aligned like a doubleword, so records that embed it keep the
// layout they store; give an instance alignas(16) where vector loads need it.
union u128
{
  uint64_t u64[2];
  uint32_t u32[4];
  uint16_t u16[8];
  uint8_t u8[16];
  int64_t s64[2];
  int32_t s32[4];
  int16_t s16[8];
  int8_t s8[16];

  static constexpr u128 From64(uint64_t low, uint64_t high = 0)
  {
    u128 value{};
    value.u64[0] = low;
    value.u64[1] = high;
    return value;
  }

  uint64_t Low() const { return u64[0]; }
  uint64_t High() const { return u64[1]; }
  bool operator==(const u128& other) const { return u64[0] == other.u64[0] && u64[1] == other.u64[1]; }
  bool operator!=(const u128& other) const { return !(*this == other); }
};
static_assert(sizeof(u128) == 16 && alignof(u128) == 8);
