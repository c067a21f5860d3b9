// Builds GIF streams for the HUD pass tests, one quadword at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

class GifPacketBuilder
{
public:
  enum : uint32_t
  {
    kPacked = 0,
    kReglist = 1,
    kImage = 2,
  };

  // `regs` holds the descriptors, first in the lowest four bits.
  GifPacketBuilder& Tag(uint32_t nloop, uint32_t flg, uint32_t nreg, uint64_t regs, int prim = -1)
  {
    uint64_t lo = (nloop & 0x7FFF) | (static_cast<uint64_t>(flg) << 58) | (static_cast<uint64_t>(nreg & 0xF) << 60);
    if (prim >= 0)
      lo |= (1ull << 46) | (static_cast<uint64_t>(prim & 0x7FF) << 47);
    return Quad(lo, regs);
  }
  GifPacketBuilder& Quad(uint64_t lo, uint64_t hi)
  {
    m_words.push_back(lo);
    m_words.push_back(hi);
    return *this;
  }
  GifPacketBuilder& AddressData(uint32_t reg, uint64_t value) { return Quad(value, reg); }
  // PACKED XYZ2 / XYZ3: X bits 0-15, Y 32-47, Z 64-95.
  GifPacketBuilder& PackedXyz(uint32_t x, uint32_t y, uint32_t z) { return Quad(x | (uint64_t{y} << 32), z); }
  // PACKED UV: U bits 0-13, V 32-45.
  GifPacketBuilder& PackedUv(uint32_t u, uint32_t v) { return Quad(u | (uint64_t{v} << 32), 0); }
  // A 64-bit XYZ2 value: X 0-15, Y 16-31, Z 32-63.
  static uint64_t Xyz64(uint32_t x, uint32_t y, uint32_t z) { return x | (uint64_t{y} << 16) | (uint64_t{z} << 32); }

  std::vector<uint8_t> Bytes() const
  {
    std::vector<uint8_t> bytes(m_words.size() * 8);
    std::memcpy(bytes.data(), m_words.data(), bytes.size());
    return bytes;
  }

private:
  std::vector<uint64_t> m_words;
};

// Pixels relative to the middle (GS x = 2048) in 12.4 units.
constexpr uint32_t HudX(int32_t pixels)
{
  return static_cast<uint32_t>(0x8000 + pixels * 16);
}
