#pragma once

#include <cstdint>

// One Ethernet frame as it passes between the SMAP, the network adapters and the frame classes:
// its length, then its bytes (no frame check sequence).
struct NetPacket
{
  static constexpr int32_t kMaxSize = 2044;

  int32_t size = 0;
  uint8_t buffer[kMaxSize];
};
static_assert(sizeof(NetPacket) == 2048);
