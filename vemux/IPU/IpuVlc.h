// Variable-length code tables looked up with the next bits of the stream: each entry holds the
// value and the length of the code that its index bits begin with (length 0: no such code).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct IpuVlcEntry
{
  int16_t value;
  uint8_t length;
};

struct IpuVlcCode
{
  const char* bits; // the code, most significant bit first ('0'/'1'; spaces are ignored)
  int16_t value;
};

// A table indexed by the next `Bits` bits, filled from a list of codes.
template <size_t Bits, size_t N>
constexpr std::array<IpuVlcEntry, (1u << Bits)> ipuBuildVlcTable(const IpuVlcCode (&codes)[N])
{
  std::array<IpuVlcEntry, (1u << Bits)> table{};
  for (const IpuVlcCode& code : codes)
  {
    uint32_t prefix = 0;
    uint32_t length = 0;
    for (const char* c = code.bits; *c; c++)
    {
      if (*c == ' ')
        continue;
      prefix = (prefix << 1) | static_cast<uint32_t>(*c == '1');
      length++;
    }
    const uint32_t free_bits = static_cast<uint32_t>(Bits) - length;
    for (uint32_t low = 0; low < (1u << free_bits); low++)
      table[(prefix << free_bits) | low] = {code.value, static_cast<uint8_t>(length)};
  }
  return table;
}
