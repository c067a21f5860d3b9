#include "vemux/DEV9/PacketReader/Checksum.h"

namespace PacketReader {

uint16_t OnesComplementChecksum(const uint8_t* bytes, int32_t length)
{
  // Adding whole words and folding once at the end gives the same sum as folding after every
  // addition: the carries only move into the low half later.
  uint64_t sum = 0;
  int32_t i = 0;
  for (; i + 1 < length; i += 2)
    sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
  if (i < length)
    sum += static_cast<uint32_t>(bytes[i] << 8);
  while (sum >> 16)
    sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

} // namespace PacketReader
