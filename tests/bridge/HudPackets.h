// GIF packets for the HUD pass tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "gs/GSStateFixture.h"

inline std::vector<uint8_t> PacketBytes(const GifStream& s)
{
  std::vector<uint8_t> bytes(size_t{s.qwords()} * 16);
  std::memcpy(bytes.data(), s.data(), bytes.size());
  return bytes;
}

// UV register data: U in bits 0-13, V in bits 32-45 (PACKED).
constexpr uint64_t UvValue(uint32_t u, uint32_t v)
{
  return u | uint64_t{v} << 32;
}

// Pixels relative to the middle (GS x = 2048) in 12.4 units.
constexpr uint16_t HudX(int32_t pixels)
{
  return static_cast<uint16_t>(0x8000 + pixels * 16);
}
