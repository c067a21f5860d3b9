// Network addresses exactly as they stand on the wire.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Four bytes, first octet first; all zero means no address.
struct IPv4Address
{
  std::array<uint8_t, 4> bytes{};

  bool operator==(const IPv4Address& other) const = default;
  bool IsZero() const { return bytes == std::array<uint8_t, 4>{}; }
  // "a.b.c.d".
  std::string ToString() const;
};

// Six bytes, first octet first.
struct MacAddress
{
  std::array<uint8_t, 6> bytes{};

  bool operator==(const MacAddress& other) const = default;
};
