#include "vemux/DEV9/Sessions/UDP_Session.h"

#include "common/Logger.h"
#include "platform/netif/Sockets.h"
#include "vemux/DEV9/PacketReader/IP/UDP/UDP_Packet.h"
#include "vemux/DEV9/Sessions/UDP_Common.h"

#include <vector>

namespace Sessions {

namespace {

constexpr IPv4Address kBroadcast{{255, 255, 255, 255}};

} // namespace

UDP_Session::UDP_Session(const ConnectionKey& key, IPv4Address hostAdapterIP)
  : UDP_BaseSession(key, hostAdapterIP), lastActivity(UdpClockNow())
{
}

UDP_Session::UDP_Session(const ConnectionKey& key, IPv4Address hostAdapterIP, bool isBroadcast, bool isMulticast,
                         int socket)
  : UDP_BaseSession(key, hostAdapterIP), open(true), socket(socket), guestPort(key.guestPort),
    remotePort(key.remotePort), isBroadcast(isBroadcast), isMulticast(isMulticast), isFixedPort(true),
    lastActivity(UdpClockNow())
{
}

UDP_Session::~UDP_Session()
{
  open = false;
  if (!isFixedPort)
    netif::closeSocket(socket);
}

bool UDP_Session::IdleTooLong() const
{
  return UdpClockNow() - lastActivity.load() > kUdpMaxIdleNs;
}

bool UDP_Session::Send(PacketReader::IP::IP_Payload* payload)
{
  lastActivity = UdpClockNow();
  auto& datagram = *static_cast<PacketReader::IP::UDP::UDP_Packet*>(payload);
  if (remotePort == 0)
  {
    remotePort = datagram.destinationPort;
    guestPort = datagram.sourcePort;
    socket = OpenUdpSocket(hostAdapterIP, std::nullopt);
    if (socket < 0)
    {
      RaiseClosed();
      return false;
    }
    if (!netif::connectSocket(socket, remoteIP.bytes, remotePort))
    {
      LogError("DEV9: UDP: Failed to connect socket. Error: %d", netif::lastSocketError());
      RaiseClosed();
      return false;
    }
    if (guestPort != 0)
      open = true;
  }
  else if (datagram.destinationPort != remotePort || datagram.sourcePort != guestPort)
  {
    LogError("DEV9: UDP: Packet invalid for current session (duplicate key?)");
    return false;
  }

  const std::vector<uint8_t> data = PacketReader::SerializedBytes(*datagram.CarriedPayload());
  long sent;
  if (isBroadcast)
    sent = netif::sendTo(socket, data.data(), data.size(), kBroadcast.bytes, remotePort);
  else if (isFixedPort)
    sent = netif::sendTo(socket, data.data(), data.size(), remoteIP.bytes, remotePort);
  else
    sent = netif::sendConnected(socket, data.data(), data.size());
  if (sent < 0)
  {
    const int error = netif::lastSocketError();
    LogError("DEV9: UDP: Send error %d", error);
    if (netif::classifySocketError(error) != netif::SocketErrorKind::ConnectionReset)
    {
      RaiseClosed();
      return false;
    }
    // The remote refused an earlier datagram; that says nothing about this one.
    sent = isFixedPort ? netif::sendTo(socket, data.data(), data.size(), remoteIP.bytes, remotePort)
                       : netif::sendConnected(socket, data.data(), data.size());
    if (sent < 0)
    {
      LogError("DEV9: UDP: Send error (second attempt) %d", netif::lastSocketError());
      return false;
    }
  }
  // A guest port of 0 can take no answer.
  if (guestPort == 0)
    RaiseClosed();
  return true;
}

std::optional<IncomingPayload> UDP_Session::Receive()
{
  if (!open)
    return std::nullopt;
  if (isFixedPort)
  {
    if (IdleTooLong())
    {
      LogInfo("DEV9: UDP: Fixed port max idle reached");
      open = false;
      RaiseClosed();
    }
    return std::nullopt;
  }
  ReceivedDatagram received = ReceiveDatagram(socket, guestPort, &socketDrops);
  if (received.datagram)
    return IncomingPayload{received.sourceIP, std::move(received.datagram)};
  if (!received.socketOk)
    RaiseClosed();
  else if (IdleTooLong())
  {
    LogInfo("DEV9: UDP: Max idle reached");
    RaiseClosed();
  }
  return std::nullopt;
}

void UDP_Session::Reset()
{
  RaiseClosed();
}

void UDP_Session::CloseNow()
{
  RaiseClosed();
}

bool UDP_Session::AcceptsFrom(IPv4Address source)
{
  if (!open)
    return false;
  if (!isBroadcast && !isMulticast && source != remoteIP)
    return false;
  lastActivity = UdpClockNow();
  return true;
}

} // namespace Sessions
