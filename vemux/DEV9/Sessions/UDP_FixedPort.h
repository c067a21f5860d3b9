// One host UDP socket bound to a guest source port: every flow the guest starts from that port
// sends through it, so remotes see the guest's own port and can answer it.
#pragma once

#include "vemux/DEV9/Sessions/BaseSession.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Sessions {

class UDP_Session;

class UDP_FixedPort final : public BaseSession
{
public:
  UDP_FixedPort(const ConnectionKey& key, IPv4Address hostAdapterIP, uint16_t port);
  ~UDP_FixedPort() override;

  // Opens the socket; a socket that cannot be made retires the fixed port at once.
  void Open();
  // A child for the flow, or null when the socket is not open.
  UDP_Session* NewClientSession(const ConnectionKey& key, bool isBroadcast, bool isMulticast);

  std::optional<IncomingPayload> Receive() override;
  bool Send(PacketReader::IP::IP_Payload*) override { return false; }
  void Reset() override;

  uint16_t Port() const { return port; }

private:
  void OnChildClosed(BaseSession* child);

  std::atomic<bool> open{false};
  int socket = -1;
  // The datagrams the socket dropped, as last reported.
  uint32_t socketDrops = 0;
  const uint16_t port;
  std::mutex childLock;
  std::vector<UDP_Session*> children;
};

} // namespace Sessions
