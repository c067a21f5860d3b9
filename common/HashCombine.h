#pragma once

#include <cstddef>
#include <cstdint>

// FNV-1a over bytes, with the 64-bit offset basis and prime.
inline uint64_t Fnv1a64(const void* data, size_t size)
{
  uint64_t hash = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < size; i++)
  {
    hash ^= static_cast<const uint8_t*>(data)[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// A hash mixed into a seed: seed XOR (hash + 0x9E3779B9 + (seed << 6) + (seed >> 2)).
inline uint64_t HashCombine(uint64_t seed, uint64_t hash)
{
  return seed ^ (hash + 0x9E3779B9u + (seed << 6) + (seed >> 2));
}
