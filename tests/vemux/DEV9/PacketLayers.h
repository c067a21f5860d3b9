// One frame read through every packet class that applies to it, layer by layer.
#pragma once

#include "PcapFile.h"

#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/PacketReader/ARP/ARP_Packet.h"
#include "vemux/DEV9/PacketReader/EthernetPacket.h"
#include "vemux/DEV9/PacketReader/IP/ICMP/ICMP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/IP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/TCP/TCP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/DHCP/DHCP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/DNS/DNS_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/UDP_Packet.h"

#include <memory>
#include <string>

// The layers borrow `packet`'s bytes, so the object stays where it was made.
struct FrameLayers
{
  FrameLayers() = default;
  FrameLayers(const FrameLayers&) = delete;
  FrameLayers& operator=(const FrameLayers&) = delete;

  NetPacket packet{};
  std::unique_ptr<PacketReader::EthernetPacket> ethernet;
  std::unique_ptr<PacketReader::ARP::ARP_Packet> arp;
  std::unique_ptr<PacketReader::IP::IP_Packet> ip;
  std::unique_ptr<PacketReader::IP::ICMP::ICMP_Packet> icmp;
  std::unique_ptr<PacketReader::IP::UDP::UDP_Packet> udp;
  std::unique_ptr<PacketReader::IP::TCP::TCP_Packet> tcp;
  // UDP from or to port 67 or 68, and from or to port 53.
  std::unique_ptr<PacketReader::IP::UDP::DHCP::DHCP_Packet> dhcp;
  std::unique_ptr<PacketReader::IP::UDP::DNS::DNS_Packet> dns;
};

// Null when the frame does not fit a NetPacket. A layer that cannot be read stays null, and so do
// the layers inside it; a later fragment's data is not read beyond the IPv4 layer.
std::unique_ptr<FrameLayers> ReadLayers(const Frame& frame);

// The bytes a payload read from bytes borrows, or null for any other payload.
const uint8_t* BorrowedBytes(PacketReader::Payload* payload);
const uint8_t* BorrowedBytes(PacketReader::IP::IP_Payload* payload);

// Lower-case hex, "-" for no bytes.
std::string Hex(const uint8_t* bytes, size_t count);
