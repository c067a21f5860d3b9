// The guest's ICMP traffic toward one remote address: echo requests go out through the host's
// ICMP service and come back as replies or errors; the guest's own port-unreachable messages
// reset the session that delivered the refused packet.
#pragma once

#include "vemux/DEV9/Sessions/BaseSession.h"
#include "vemux/DEV9/Sessions/GuardedMap.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace PacketReader::IP {
class IP_Packet;
}

namespace Sessions {

using ConnectionMap = GuardedMap<ConnectionKey, BaseSession*, ConnectionKeyHash>;

// What a finished echo gave: type -1 for an unexpected outcome (`code` holds its detail), -2
// for a time-out.
struct EchoResult
{
  IPv4Address address;
  int type = -1;
  int code = 0;
  std::vector<uint8_t> data;
};

class ICMP_Session final : public BaseSession
{
public:
  // How long a request may wait for its answer.
  static constexpr int kEchoTimeoutMs = 30000;

  ICMP_Session(const ConnectionKey& key, IPv4Address hostAdapterIP, ConnectionMap& sessionMap);
  ~ICMP_Session() override;

  // The adapter's entry for every guest ICMP message: the packet gives the time to live and the
  // copy kept for error messages.
  bool SendPacket(PacketReader::IP::IP_Payload* payload, PacketReader::IP::IP_Packet* packet);

  std::optional<IncomingPayload> Receive() override;
  bool Send(PacketReader::IP::IP_Payload* payload) override;
  void Reset() override;

private:
  struct PendingEcho;

  void ResetRejected(const uint8_t* data, int32_t length);
  void FinishEcho();

  std::mutex echoLock;
  std::vector<std::unique_ptr<PendingEcho>> pendingEchoes;
  ConnectionMap& sessionMap;
  std::atomic<int32_t> openEchoes{0};
};

// The ICMP type and code an outcome is passed on with; type -1 for any the guest is not given.
EchoResult CheckedEchoResult(int type, int code);

} // namespace Sessions
