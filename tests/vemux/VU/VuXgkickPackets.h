// GIF packets for XGKICK tests: built by the bridge's C packet builder and placed in VU1 data
// memory.
#pragma once

#include "vemux/VU/VuRegisters.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The bridge's C packet builder; its packet record shares a name with the GIF path's.
namespace bridge {
extern "C" {
#include "bridge/GifPackets.h"
}
} // namespace bridge

// A tag of `count` A+D writes as the bridge builds it, then an empty tag with EOP.
inline std::vector<uint8_t> XgkickPacket(size_t count)
{
  std::vector<uint64_t> storage(2 * (count + 2));
  bridge::GifPacket packet;
  bridge::gif_init(&packet, storage.data(), count + 2);
  std::vector<bridge::GifWrite> writes;
  for (size_t i = 0; i < count; ++i)
    writes.push_back({bridge::GifRegLabel, 0x1000 + i});
  bridge::gif_writes(&packet, writes.data(), writes.size());
  bridge::gif_tag(&packet, 0, 1, 0, 1, 0);
  std::vector<uint8_t> bytes(packet.quadwords * 16);
  std::memcpy(bytes.data(), storage.data(), bytes.size());
  return bytes;
}

// Writes `bytes` into VU1 data memory from byte `at`, wrapping at 16 KiB.
inline void PlaceInVu1(const std::vector<uint8_t>& bytes, uint32_t at)
{
  for (size_t i = 0; i < bytes.size(); ++i)
    vu1Regs.dataMem[(at + i) & 0x3FFF] = bytes[i];
}
