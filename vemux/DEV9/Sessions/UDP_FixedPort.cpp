#include "vemux/DEV9/Sessions/UDP_FixedPort.h"

#include "common/Logger.h"
#include "platform/netif/Sockets.h"
#include "vemux/DEV9/PacketReader/IP/UDP/UDP_Packet.h"
#include "vemux/DEV9/Sessions/UDP_Common.h"
#include "vemux/DEV9/Sessions/UDP_Session.h"

#include <algorithm>

namespace Sessions {

UDP_FixedPort::UDP_FixedPort(const ConnectionKey& key, IPv4Address hostAdapterIP, uint16_t port)
  : BaseSession(key, hostAdapterIP), port(port)
{
}

UDP_FixedPort::~UDP_FixedPort()
{
  {
    std::lock_guard lock(childLock);
    LogVerbose("DEV9: Socket: UDPFixedPort %d had %d child connections", port, static_cast<int>(children.size()));
  }
  open = false;
  netif::closeSocket(socket);
}

void UDP_FixedPort::Open()
{
  socket = OpenUdpSocket(hostAdapterIP, port);
  if (socket < 0)
  {
    RaiseClosed();
    return;
  }
  if (!netif::setBroadcast(socket))
    LogError("DEV9: UDP: Failed to set SO_BROADCAST. Error: %d", netif::lastSocketError());
  open = true;
}

UDP_Session* UDP_FixedPort::NewClientSession(const ConnectionKey& key, bool isBroadcast, bool isMulticast)
{
  std::lock_guard lock(childLock);
  if (!open)
    return nullptr;
  auto* child = new UDP_Session(key, hostAdapterIP, isBroadcast, isMulticast, socket);
  child->AddClosedHandler([this](BaseSession* closed) { OnChildClosed(closed); });
  children.push_back(child);
  return child;
}

void UDP_FixedPort::OnChildClosed(BaseSession* child)
{
  std::lock_guard lock(childLock);
  const auto found = std::find(children.begin(), children.end(), child);
  if (found == children.end())
    return;
  children.erase(found);
  if (children.empty())
  {
    open = false;
    RaiseClosed();
  }
}

std::optional<IncomingPayload> UDP_FixedPort::Receive()
{
  if (!open)
    return std::nullopt;
  ReceivedDatagram received = ReceiveDatagram(socket, port, &socketDrops);
  if (received.datagram)
  {
    std::lock_guard lock(childLock);
    for (UDP_Session* child : children)
      if (child->AcceptsFrom(received.sourceIP))
        return IncomingPayload{received.sourceIP, std::move(received.datagram)};
    LogError("DEV9: UDP: Unexpected packet, dropping");
    return std::nullopt;
  }
  if (received.socketOk)
    return std::nullopt;
  std::vector<UDP_Session*> copy;
  {
    std::lock_guard lock(childLock);
    open = false;
    copy = children;
  }
  if (copy.empty())
    RaiseClosed();
  for (UDP_Session* child : copy)
    child->CloseNow();
  return std::nullopt;
}

void UDP_FixedPort::Reset()
{
  std::vector<UDP_Session*> copy;
  {
    std::lock_guard lock(childLock);
    copy = children;
  }
  for (UDP_Session* child : copy)
    child->Reset();
}

} // namespace Sessions
