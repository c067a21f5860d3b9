// One guest UDP flow {remote address, guest port, remote port}: a child of the fixed port of its
// guest port sharing that socket, or standalone with a socket of its own.
#pragma once

#include "vemux/DEV9/Sessions/BaseSession.h"

#include <atomic>
#include <cstdint>

namespace Sessions {

class UDP_Session final : public UDP_BaseSession
{
public:
  // Standalone: opens its socket with the first datagram.
  UDP_Session(const ConnectionKey& key, IPv4Address hostAdapterIP);
  // A child on a fixed port's socket.
  UDP_Session(const ConnectionKey& key, IPv4Address hostAdapterIP, bool isBroadcast, bool isMulticast, int socket);
  ~UDP_Session() override;

  std::optional<IncomingPayload> Receive() override;
  bool Send(PacketReader::IP::IP_Payload* payload) override;
  void Reset() override;
  bool AcceptsFrom(IPv4Address source) override;
  void CloseNow() override;

private:
  bool IdleTooLong() const;

  std::atomic<bool> open{false};
  int socket = -1;
  // The datagrams the socket dropped, as last reported.
  uint32_t socketDrops = 0;
  uint16_t guestPort = 0;
  uint16_t remotePort = 0;
  const bool isBroadcast = false;
  const bool isMulticast = false;
  const bool isFixedPort = false;
  std::atomic<int64_t> lastActivity;
};

} // namespace Sessions
