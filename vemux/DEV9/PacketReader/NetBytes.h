// Reading and writing wire fields: numbers big-endian, byte runs at a running offset.
#pragma once

#include <cstdint>
#include <cstring>

namespace PacketReader {

inline uint16_t ReadBigEndian16(const uint8_t* bytes)
{
  return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

inline uint32_t ReadBigEndian32(const uint8_t* bytes)
{
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

inline void WriteByte(uint8_t* buffer, int32_t* offset, uint8_t value)
{
  buffer[(*offset)++] = value;
}

inline void WriteBigEndian16(uint8_t* buffer, int32_t* offset, uint16_t value)
{
  buffer[*offset] = static_cast<uint8_t>(value >> 8);
  buffer[*offset + 1] = static_cast<uint8_t>(value);
  *offset += 2;
}

inline void WriteBigEndian32(uint8_t* buffer, int32_t* offset, uint32_t value)
{
  WriteBigEndian16(buffer, offset, static_cast<uint16_t>(value >> 16));
  WriteBigEndian16(buffer, offset, static_cast<uint16_t>(value));
}

inline void WriteBytes(uint8_t* buffer, int32_t* offset, const void* bytes, int32_t length)
{
  if (length > 0)
    std::memmove(buffer + *offset, bytes, static_cast<size_t>(length));
  *offset += length;
}

// A borrowed run that already lies at the write position is the written bytes: nothing is copied
// and the offset stays where it is.
inline void WriteBorrowedBytes(uint8_t* buffer, int32_t* offset, const uint8_t* bytes, int32_t length)
{
  if (buffer + *offset != bytes)
    WriteBytes(buffer, offset, bytes, length);
}

} // namespace PacketReader
