#include "vemux/DEV9/PacketReader/IP/IP_Payload.h"

#include "vemux/DEV9/PacketReader/Checksum.h"
#include "vemux/DEV9/PacketReader/NetBytes.h"

#include <cstring>

namespace PacketReader::IP {

IP_Payload::~IP_Payload() = default;

IP_PayloadData::IP_PayloadData(const uint8_t* bytes, int32_t length, uint8_t protocol)
  : m_bytes(bytes, bytes + (length > 0 ? length : 0)), m_protocol(protocol)
{
}

int32_t IP_PayloadData::ByteLength()
{
  return static_cast<int32_t>(m_bytes.size());
}

void IP_PayloadData::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteBytes(buffer, offset, m_bytes.data(), ByteLength());
}

std::unique_ptr<IP_Payload> IP_PayloadData::Duplicate()
{
  return std::make_unique<IP_PayloadData>(m_bytes.data(), ByteLength(), m_protocol);
}

void IP_PayloadPtr::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteBorrowedBytes(buffer, offset, m_bytes, m_length);
}

std::unique_ptr<IP_Payload> IP_PayloadPtr::Duplicate()
{
  return std::make_unique<IP_PayloadData>(m_bytes, m_length, m_protocol);
}

uint16_t TransportChecksum(IP_Payload& object, IPv4Address source, IPv4Address destination, bool pseudoHeader)
{
  const int32_t length = object.ByteLength();
  const int32_t header = pseudoHeader ? 12 : 0;
  // One zero byte more for an odd length, which the checksum reads as a padded word anyway.
  std::vector<uint8_t> bytes(static_cast<size_t>(header + length + (length & 1)));
  if (pseudoHeader)
  {
    std::memcpy(&bytes[0], source.bytes.data(), 4);
    std::memcpy(&bytes[4], destination.bytes.data(), 4);
    bytes[9] = object.ProtocolNumber();
    bytes[10] = static_cast<uint8_t>(length >> 8);
    bytes[11] = static_cast<uint8_t>(length);
  }
  int32_t offset = header;
  object.Serialize(bytes.data(), &offset);
  return OnesComplementChecksum(bytes.data(), static_cast<int32_t>(bytes.size()));
}

} // namespace PacketReader::IP
