// The Ethernet II framing the adapter base reads and writes around IPv4: a 14-byte header of
// destination, source and EtherType, no tag and no frame check sequence.
#pragma once

#include "vemux/DEV9/PacketReader/Addresses.h"

#include <cstdint>
#include <memory>

struct NetPacket;

namespace PacketReader::IP {
class IP_Packet;
}

inline constexpr int32_t kEthernetHeaderLength = 14;
inline constexpr uint16_t kEtherTypeIPv4 = 0x0800;
inline constexpr uint8_t kIpProtocolUdp = 17;

struct FrameAddresses
{
  MacAddress destination;
  MacAddress source;
};
FrameAddresses ReadFrameAddresses(const NetPacket& packet);

// The IPv4 datagram of an IPv4 frame, borrowing the packet's bytes; null for other frames and
// for datagrams that cannot be read.
std::unique_ptr<PacketReader::IP::IP_Packet> ParseIPv4Frame(const NetPacket& packet, bool quiet);

struct UdpPorts
{
  uint16_t source;
  uint16_t destination;
};
// The ports of a UDP datagram read from bytes; false for other protocols and for datagrams too
// short for a UDP header.
bool ReadUdpPorts(PacketReader::IP::IP_Packet& datagram, UdpPorts* ports);

// Writes the datagram into the packet behind a header from `source` to `destination`. A frame
// that would not fit the packet leaves it untouched and is refused with an error line.
bool WriteIPv4Frame(NetPacket* packet, const MacAddress& source, const MacAddress& destination,
                    PacketReader::IP::IP_Packet& datagram);
