#pragma once

#include <cstdint>

namespace PacketReader {

// The Internet checksum: the ones' complement of the ones'-complement sum of the bytes taken as
// big-endian 16-bit words, an odd last byte padded with a zero low byte. No bytes give 0xFFFF.
uint16_t OnesComplementChecksum(const uint8_t* bytes, int32_t length);

} // namespace PacketReader
