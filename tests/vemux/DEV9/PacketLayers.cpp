#include "PacketLayers.h"

#include <fmt/format.h>

#include <algorithm>

using namespace PacketReader;
using namespace PacketReader::IP;

std::unique_ptr<FrameLayers> ReadLayers(const Frame& frame)
{
  if (frame.size() > static_cast<size_t>(NetPacket::kMaxSize))
    return nullptr;
  auto layers = std::make_unique<FrameLayers>();
  layers->packet.size = static_cast<int32_t>(frame.size());
  // An empty frame has no bytes to copy, nor an address for them.
  std::copy(frame.begin(), frame.end(), layers->packet.buffer);
  layers->ethernet = EthernetPacket::Parse(layers->packet);
  if (!layers->ethernet)
    return layers;
  Payload* payload = layers->ethernet->CarriedPayload();
  const uint8_t* bytes = BorrowedBytes(payload);
  if (layers->ethernet->protocol == EthernetPacket::kTypeARP)
    layers->arp = ARP::ARP_Packet::Parse(bytes, payload->ByteLength());
  if (layers->ethernet->protocol != EthernetPacket::kTypeIPv4)
    return layers;
  layers->ip = IP_Packet::Parse(bytes, payload->ByteLength(), false);
  if (!layers->ip)
    return layers;
  // A later fragment's data continues the fragment before it: it holds no header to read.
  if (layers->ip->FragmentOffset() != 0)
    return layers;
  IP_Payload* carried = layers->ip->CarriedPayload();
  bytes = BorrowedBytes(carried);
  switch (layers->ip->protocol)
  {
    case ICMP::ICMP_Packet::kProtocol: layers->icmp = ICMP::ICMP_Packet::Parse(bytes, carried->ByteLength()); break;
    case TCP::TCP_Packet::kProtocol: layers->tcp = TCP::TCP_Packet::Parse(bytes, carried->ByteLength()); break;
    case UDP::UDP_Packet::kProtocol: layers->udp = UDP::UDP_Packet::Parse(bytes, carried->ByteLength()); break;
    default: break;
  }
  if (!layers->udp)
    return layers;
  const uint16_t source = layers->udp->sourcePort;
  const uint16_t destination = layers->udp->destinationPort;
  payload = layers->udp->CarriedPayload();
  bytes = BorrowedBytes(payload);
  if (source == 67 || source == 68 || destination == 67 || destination == 68)
    layers->dhcp = UDP::DHCP::DHCP_Packet::Parse(bytes, payload->ByteLength());
  else if (source == 53 || destination == 53)
    layers->dns = UDP::DNS::DNS_Packet::Parse(bytes, payload->ByteLength());
  return layers;
}

const uint8_t* BorrowedBytes(Payload* payload)
{
  auto* borrowed = dynamic_cast<PayloadPtr*>(payload);
  return borrowed ? borrowed->Data() : nullptr;
}

const uint8_t* BorrowedBytes(IP_Payload* payload)
{
  auto* borrowed = dynamic_cast<IP_PayloadPtr*>(payload);
  return borrowed ? borrowed->Data() : nullptr;
}

std::string Hex(const uint8_t* bytes, size_t count)
{
  if (count == 0)
    return "-";
  std::string text;
  for (size_t i = 0; i < count; i++)
    text += fmt::format("{:02x}", bytes[i]);
  return text;
}
