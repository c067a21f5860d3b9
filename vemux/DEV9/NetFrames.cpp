#include "vemux/DEV9/NetFrames.h"

#include "common/Logger.h"
#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/PacketReader/IP/IP_Packet.h"
#include "vemux/DEV9/PacketReader/NetBytes.h"

#include <cstring>

using PacketReader::IP::IP_Packet;
using PacketReader::IP::IP_PayloadPtr;

namespace {

constexpr int32_t kUdpHeaderLength = 8;

} // namespace

FrameAddresses ReadFrameAddresses(const NetPacket& packet)
{
  FrameAddresses addresses;
  std::memcpy(addresses.destination.bytes.data(), packet.buffer, 6);
  std::memcpy(addresses.source.bytes.data(), packet.buffer + 6, 6);
  return addresses;
}

std::unique_ptr<IP_Packet> ParseIPv4Frame(const NetPacket& packet, bool quiet)
{
  if (packet.size < kEthernetHeaderLength || packet.size > NetPacket::kMaxSize ||
      PacketReader::ReadBigEndian16(packet.buffer + 12) != kEtherTypeIPv4)
    return nullptr;
  return IP_Packet::Parse(packet.buffer + kEthernetHeaderLength, packet.size - kEthernetHeaderLength, quiet);
}

bool ReadUdpPorts(IP_Packet& datagram, UdpPorts* ports)
{
  // Datagrams read from bytes carry their payload as borrowed bytes.
  if (datagram.protocol != kIpProtocolUdp)
    return false;
  auto* payload = dynamic_cast<IP_PayloadPtr*>(datagram.CarriedPayload());
  if (!payload || payload->ByteLength() < kUdpHeaderLength)
    return false;
  ports->source = PacketReader::ReadBigEndian16(payload->Data());
  ports->destination = PacketReader::ReadBigEndian16(payload->Data() + 2);
  return true;
}

bool WriteIPv4Frame(NetPacket* packet, const MacAddress& source, const MacAddress& destination, IP_Packet& datagram)
{
  const int32_t size = kEthernetHeaderLength + datagram.ByteLength();
  if (size > NetPacket::kMaxSize)
  {
    LogError("DEV9: Dropping a frame of %d bytes, more than %d", size, NetPacket::kMaxSize);
    return false;
  }
  int32_t offset = 0;
  PacketReader::WriteBytes(packet->buffer, &offset, destination.bytes.data(), 6);
  PacketReader::WriteBytes(packet->buffer, &offset, source.bytes.data(), 6);
  PacketReader::WriteBigEndian16(packet->buffer, &offset, kEtherTypeIPv4);
  datagram.Serialize(packet->buffer, &offset);
  packet->size = size;
  return true;
}
