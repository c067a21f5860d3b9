#include "vemux/DEV9/PacketReader/IP/UDP/UDP_Packet.h"

#include "common/Logger.h"
#include "vemux/DEV9/PacketReader/NetBytes.h"

namespace PacketReader::IP::UDP {

UDP_Packet::UDP_Packet(std::unique_ptr<Payload> payload) : m_payload(std::move(payload)) {}

std::unique_ptr<UDP_Packet> UDP_Packet::Parse(const uint8_t* bytes, int32_t count)
{
  if (count < kHeaderLength)
  {
    LogError("DEV9: UDP_Packet: Only %d bytes, dropping", count);
    return nullptr;
  }
  int32_t length = ReadBigEndian16(bytes + 4);
  if (length < kHeaderLength)
  {
    LogError("DEV9: UDP_Packet: Length %d below the header, dropping", length);
    return nullptr;
  }
  if (count < length)
  {
    LogError("DEV9: UDP_Packet: Unexpected Length");
    length = count;
  }
  auto udp = std::make_unique<UDP_Packet>(std::make_unique<PayloadPtr>(bytes + kHeaderLength, length - kHeaderLength));
  udp->sourcePort = ReadBigEndian16(bytes);
  udp->destinationPort = ReadBigEndian16(bytes + 2);
  udp->checksum = ReadBigEndian16(bytes + 6);
  return udp;
}

int32_t UDP_Packet::ByteLength()
{
  return kHeaderLength + m_payload->ByteLength();
}

void UDP_Packet::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteBigEndian16(buffer, offset, sourcePort);
  WriteBigEndian16(buffer, offset, destinationPort);
  WriteBigEndian16(buffer, offset, static_cast<uint16_t>(ByteLength()));
  WriteBigEndian16(buffer, offset, checksum);
  m_payload->Serialize(buffer, offset);
}

bool UDP_Packet::IsChecksumValid(IPv4Address source, IPv4Address destination)
{
  return TransportChecksum(*this, source, destination, true) == 0;
}

void UDP_Packet::UpdateChecksum(IPv4Address source, IPv4Address destination)
{
  checksum = 0;
  checksum = TransportChecksum(*this, source, destination, true);
}

std::unique_ptr<IP_Payload> UDP_Packet::Duplicate()
{
  auto copy = std::make_unique<UDP_Packet>(m_payload->Duplicate());
  copy->sourcePort = sourcePort;
  copy->destinationPort = destinationPort;
  copy->checksum = checksum;
  return copy;
}

} // namespace PacketReader::IP::UDP
