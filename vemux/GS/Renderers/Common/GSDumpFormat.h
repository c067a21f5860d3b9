#pragma once

#include <cstdint>

// Constants of the GS dump stream, shared by the writers and the reader. All values are
// little-endian.
namespace GSDumpFormat {

// First word of a dump with a header block; an older dump starts with its CRC instead.
constexpr uint32_t kMarker = 0xFFFFFFFFu;
constexpr uint32_t kVersion = 9;
// Nine u32: version, state size, serial offset and size, CRC, screenshot width, height, offset
// and size. The offsets count from the start of the header.
constexpr uint32_t kHeaderWords = 9;
constexpr uint32_t kHeaderSize = kHeaderWords * 4;
constexpr uint32_t kRegistersSize = 8192;

// Packet types, each the first byte of a packet.
constexpr uint8_t kTransfer = 0;
constexpr uint8_t kVsync = 1;
constexpr uint8_t kReadFifo = 2;
constexpr uint8_t kRegisters = 3;
// The path of a packet that is not a transfer.
constexpr uint8_t kNoPath = 4;

constexpr int kZstdLevel = 6;

} // namespace GSDumpFormat
