// One of a network adapter's internal servers (DHCP or DNS) as the adapter base drives it: it
// answers the guest from the settings and the host adapter's configuration instead of the host
// network, queuing its replies for the adapter to hand to the guest.
#pragma once

#include "vemux/DEV9/PacketReader/Addresses.h"

#include <cstdint>
#include <memory>

struct HostAdapter;

// The UDP ports the internal servers answer on.
inline constexpr uint16_t kDhcpServerPort = 67;
inline constexpr uint16_t kDnsServerPort = 53;

namespace PacketReader::IP {
class IP_Payload;
namespace UDP {
class UDP_Packet;
}
} // namespace PacketReader::IP

class InternalServer
{
public:
  virtual ~InternalServer();
  // The host adapter record (null when none was found) and the guest address, subnet mask and
  // gateway overrides (zero: none; the DNS server takes the record alone).
  virtual void Configure(const HostAdapter* adapter, IPv4Address ipOverride, IPv4Address subnetOverride,
                         IPv4Address gatewayOverride) = 0;
  // A guest UDP datagram addressed to the server's port; true when it was consumed.
  virtual bool HandleDatagram(PacketReader::IP::UDP::UDP_Packet& datagram) = 0;
  // The oldest queued reply, a UDP datagram for the guest, or null.
  virtual std::unique_ptr<PacketReader::IP::IP_Payload> TakeReply() = 0;
};
