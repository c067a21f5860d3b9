// Hand-made messages, joined from their pieces.
#pragma once

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The type and class of a DNS question for an IPv4 address: A, IN.
inline const std::vector<uint8_t> kTypeAClassIn = {0, 1, 0, 1};
