// What the socket adapter keeps per guest flow: the key it finds the session by, the payloads a
// session hands back, and the session interface with its closed event.
#pragma once

#include "vemux/DEV9/PacketReader/Addresses.h"
#include "vemux/DEV9/PacketReader/IP/IP_Payload.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Sessions {

struct ConnectionKey
{
  IPv4Address remoteIP;
  uint8_t protocol = 0;
  uint16_t guestPort = 0;
  uint16_t remotePort = 0;

  bool operator==(const ConnectionKey& other) const = default;
};

struct ConnectionKeyHash
{
  size_t operator()(const ConnectionKey& key) const;
};

} // namespace Sessions

// A payload for the guest and the remote address it came from.
struct IncomingPayload
{
  IPv4Address sourceIP;
  std::unique_ptr<PacketReader::IP::IP_Payload> payload;
};

namespace Sessions {

class BaseSession
{
public:
  using ClosedHandler = std::function<void(BaseSession*)>;

  BaseSession(const ConnectionKey& key, IPv4Address hostAdapterIP) : key(key), hostAdapterIP(hostAdapterIP) {}
  BaseSession(const BaseSession&) = delete;
  BaseSession& operator=(const BaseSession&) = delete;
  virtual ~BaseSession();

  // Never blocks; empty when nothing is ready.
  virtual std::optional<IncomingPayload> Receive() = 0;
  // The guest's IPv4 payload, borrowed; true when the session took it.
  virtual bool Send(PacketReader::IP::IP_Payload* payload) = 0;
  // Ends the session from the owner's side.
  virtual void Reset() = 0;

  void AddClosedHandler(ClosedHandler handler);

  const ConnectionKey key;
  IPv4Address guestIP;
  IPv4Address remoteIP;
  const IPv4Address hostAdapterIP;

protected:
  // Calls every handler once, on this thread; a second raise reaches none.
  void RaiseClosed();

private:
  std::mutex m_handlersLock;
  std::vector<ClosedHandler> closedHandlers;
};

// A UDP flow that may share its socket with others.
class UDP_BaseSession : public BaseSession
{
public:
  using BaseSession::BaseSession;

  // Whether a datagram from `source` on the shared socket belongs to this session.
  virtual bool AcceptsFrom(IPv4Address source) = 0;
  // Ends the session because the shared socket failed.
  virtual void CloseNow() = 0;
};

} // namespace Sessions
