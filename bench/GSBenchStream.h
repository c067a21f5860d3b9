#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// A GIF stream of A+D register writes, one PACKED tag per call, as the benchmarks feed the GS.
class GSBenchStream
{
public:
  void Writes(const std::vector<std::pair<uint8_t, uint64_t>>& writes)
  {
    Qword(writes.size() | uint64_t{1} << 15 | uint64_t{1} << 60, 0xE);
    for (const auto& [address, value] : writes)
      Qword(value, address);
  }
  uint32_t qwords() const { return static_cast<uint32_t>(words.size() / 2); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(words.data()); }

private:
  void Qword(uint64_t lo, uint64_t hi)
  {
    words.push_back(lo);
    words.push_back(hi);
  }
  std::vector<uint64_t> words;
};

// XYZ2 of pixel (x, y) at depth z.
inline uint64_t GSBenchXyz(uint32_t x, uint32_t y, uint32_t z)
{
  return x * 16 | uint64_t{y * 16} << 16 | uint64_t{z} << 32;
}
