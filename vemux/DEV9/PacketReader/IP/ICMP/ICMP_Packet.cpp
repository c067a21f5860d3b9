#include "vemux/DEV9/PacketReader/IP/ICMP/ICMP_Packet.h"

#include "common/Logger.h"
#include "vemux/DEV9/PacketReader/NetBytes.h"

#include <cstring>

namespace PacketReader::IP::ICMP {

ICMP_Packet::ICMP_Packet(std::unique_ptr<Payload> payload) : m_payload(std::move(payload)) {}

std::unique_ptr<ICMP_Packet> ICMP_Packet::Parse(const uint8_t* bytes, int32_t count)
{
  if (count < kHeaderLength)
  {
    LogError("DEV9: ICMP_Packet: Only %d bytes, dropping", count);
    return nullptr;
  }
  auto icmp = std::make_unique<ICMP_Packet>(std::make_unique<PayloadPtr>(bytes + kHeaderLength, count - kHeaderLength));
  icmp->type = bytes[0];
  icmp->code = bytes[1];
  icmp->checksum = ReadBigEndian16(bytes + 2);
  std::memcpy(icmp->headerData, bytes + 4, 4);
  return icmp;
}

int32_t ICMP_Packet::ByteLength()
{
  return kHeaderLength + m_payload->ByteLength();
}

void ICMP_Packet::Serialize(uint8_t* buffer, int32_t* offset)
{
  WriteByte(buffer, offset, type);
  WriteByte(buffer, offset, code);
  WriteBigEndian16(buffer, offset, checksum);
  WriteBytes(buffer, offset, headerData, 4);
  m_payload->Serialize(buffer, offset);
}

bool ICMP_Packet::IsChecksumValid(IPv4Address source, IPv4Address destination)
{
  return TransportChecksum(*this, source, destination, false) == 0;
}

void ICMP_Packet::UpdateChecksum(IPv4Address source, IPv4Address destination)
{
  checksum = 0;
  checksum = TransportChecksum(*this, source, destination, false);
}

std::unique_ptr<IP_Payload> ICMP_Packet::Duplicate()
{
  auto copy = std::make_unique<ICMP_Packet>(m_payload->Duplicate());
  copy->type = type;
  copy->code = code;
  copy->checksum = checksum;
  std::memcpy(copy->headerData, headerData, 4);
  return copy;
}

} // namespace PacketReader::IP::ICMP
