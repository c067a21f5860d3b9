// The host UDP socket work the fixed ports and the flows share.
#pragma once

#include "vemux/DEV9/PacketReader/Addresses.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace PacketReader::IP::UDP {
class UDP_Packet;
}

namespace Sessions {

// A datagram socket with SO_REUSEADDR, a receive buffer for a burst of datagrams and drops
// reported; bound to `local` and `port` when a port is given, else to `local` with any port when
// `local` is not 0. A failed bind is logged and the socket kept. -1 when the socket cannot be made.
int OpenUdpSocket(IPv4Address local, std::optional<uint16_t> port);

struct ReceivedDatagram
{
  bool socketOk = true;
  IPv4Address sourceIP;
  std::unique_ptr<PacketReader::IP::UDP::UDP_Packet> datagram;
};

// One waiting datagram, addressed to `guestPort`, or none. A datagram too large for a frame to
// the guest is read and dropped. `drops` holds the socket's count of datagrams it dropped as last
// seen; a rise is logged.
ReceivedDatagram ReceiveDatagram(int socket, uint16_t guestPort, uint32_t* drops);

// The steady clock the idle limits read, in nanoseconds; tests may move it.
int64_t UdpClockNow();
void SetUdpClockForTesting(int64_t (*clock)());

constexpr int64_t kUdpMaxIdleNs = 120'000'000'000;

} // namespace Sessions
