#pragma once

#include "platform/netif/HostInterfaces.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// One ICMP echo request in flight through the host: a ping socket where the system's
// net.ipv4.ping_group_range admits the process, else a raw ICMP socket (which needs the raw
// network capability). The reply, or the ICMP error an address on the way sent back, is read
// without blocking; a request with neither by its deadline has timed out.
namespace netif {

struct EchoOutcome {
  enum class Kind { Reply, Error, TimedOut, Unexpected };
  Kind kind = Kind::Unexpected;
  // ICMP type and code of the answer (0/0 for a reply); for Unexpected, `code` holds the errno.
  int type = 0;
  int code = 0;
  // The host that answered.
  Ipv4 from{};
  // The reply's data (echo replies only).
  std::vector<std::uint8_t> data;
};

class IcmpEcho {
public:
  // Opens the socket; `valid` tells whether either kind could be made.
  IcmpEcho();
  ~IcmpEcho();
  IcmpEcho(const IcmpEcho&) = delete;
  IcmpEcho& operator=(const IcmpEcho&) = delete;

  bool valid() const { return fd >= 0; }
  bool usesPingSocket() const { return pingSocket; }

  // Sends the request from `local` (0: any) with the given time to live. `idAndSequence` are the
  // four header data bytes. A route that says unreachable completes the request at once as the
  // matching ICMP error. False, with errno, when the request could not be sent otherwise.
  bool start(Ipv4 local, Ipv4 destination, std::uint8_t ttl, const std::uint8_t idAndSequence[4],
             const std::uint8_t* data, std::size_t length, std::chrono::milliseconds timeout);
  // The outcome once there is one; nothing while the request is in flight.
  std::optional<EchoOutcome> poll();

private:
  std::optional<EchoOutcome> readErrorQueue();
  std::optional<EchoOutcome> readPing();
  std::optional<EchoOutcome> readRaw();

  int fd = -1;
  bool pingSocket = false;
  Ipv4 destination{};
  std::uint8_t idAndSequence[4] = {};
  std::chrono::steady_clock::time_point deadline;
  std::optional<EchoOutcome> settled;
};

}  // namespace netif
