// libFuzzer target over the packet readers. The first byte chooses the reader: 0 Ethernet,
// 1 ARP, 2 ICMP, 3 UDP, 4 TCP, 5 DHCP, 6 DNS, 7 the DHCP log of a UDP datagram, 8 the DNS log of
// one. Every packet a reader accepts is written back and copied, and the copy must write the same
// bytes, all within the bytes it was given.
#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/PacketReader/ARP/ARP_Packet.h"
#include "vemux/DEV9/PacketReader/EthernetPacket.h"
#include "vemux/DEV9/PacketReader/IP/ICMP/ICMP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/TCP/TCP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/DHCP/DHCP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/DNS/DNS_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/UDP_Packet.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace PacketReader;
using namespace PacketReader::IP;

template <typename Packet>
std::vector<uint8_t> Written(Packet& packet)
{
  std::vector<uint8_t> bytes(static_cast<size_t>(packet.ByteLength()));
  int32_t offset = 0;
  packet.Serialize(bytes.data(), &offset);
  if (offset != static_cast<int32_t>(bytes.size()))
    __builtin_trap();
  return bytes;
}

template <typename Packet>
void WrittenTwice(Packet* packet)
{
  if (!packet)
    return;
  const std::vector<uint8_t> written = Written(*packet);
  auto copy = packet->Duplicate();
  if (Written(*copy) != written)
    __builtin_trap();
}

template <typename Packet>
void Checked(Packet* packet)
{
  if (!packet)
    return;
  packet->IsChecksumValid(IPv4Address{{10, 0, 0, 1}}, IPv4Address{{10, 0, 0, 2}});
  WrittenTwice(packet);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > 65536)
    return 0;
  const uint8_t reader = data[0];
  // A copy of exactly the bytes given, so that any read past them is caught; never null, even
  // when empty.
  const size_t length = size - 1;
  const std::unique_ptr<uint8_t[]> bytes(new uint8_t[length]);
  std::memcpy(bytes.get(), data + 1, length);
  const uint8_t* packet = bytes.get();
  const auto count = static_cast<int32_t>(length);
  switch (reader)
  {
    case 0:
    {
      if (length > static_cast<size_t>(NetPacket::kMaxSize))
        return 0;
      auto frame = std::make_unique<NetPacket>();
      frame->size = count;
      std::memcpy(frame->buffer, packet, length);
      if (std::unique_ptr<EthernetPacket> ethernet = EthernetPacket::Parse(*frame))
      {
        auto out = std::make_unique<NetPacket>();
        if (!ethernet->WriteTo(out.get()) || out->size != frame->size ||
            std::memcmp(out->buffer, frame->buffer, length) != 0)
          __builtin_trap();
      }
      break;
    }
    case 1: WrittenTwice(ARP::ARP_Packet::Parse(packet, count).get()); break;
    case 2: Checked(ICMP::ICMP_Packet::Parse(packet, count).get()); break;
    case 3: Checked(UDP::UDP_Packet::Parse(packet, count).get()); break;
    case 4: Checked(TCP::TCP_Packet::Parse(packet, count).get()); break;
    case 5: WrittenTwice(UDP::DHCP::DHCP_Packet::Parse(packet, count).get()); break;
    case 6: WrittenTwice(UDP::DNS::DNS_Packet::Parse(packet, count).get()); break;
    case 7:
    case 8:
      if (std::unique_ptr<UDP::UDP_Packet> udp = UDP::UDP_Packet::Parse(packet, count))
      {
        if (reader == 7)
          UDP::DHCP::LogDhcpPacket(IPv4Address{{10, 0, 0, 1}}, *udp);
        else
          UDP::DNS::LogDnsPacket(*udp);
      }
      break;
    default: break;
  }
  return 0;
}
