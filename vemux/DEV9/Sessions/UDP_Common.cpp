#include "vemux/DEV9/Sessions/UDP_Common.h"

#include "common/Logger.h"
#include "platform/netif/Sockets.h"
#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/PacketReader/EthernetPacket.h"
#include "vemux/DEV9/PacketReader/IP/UDP/UDP_Packet.h"

#include <atomic>
#include <chrono>
#include <vector>

namespace Sessions {

namespace {

// What a UDP datagram may carry inside one frame to the guest.
constexpr int32_t kMaxDatagramData =
    NetPacket::kMaxSize - PacketReader::EthernetPacket::kHeaderLength - 20 - PacketReader::IP::UDP::UDP_Packet::kHeaderLength;

// The kernel counts its bookkeeping of each datagram into the buffer as well: this holds several
// hundred datagrams of a full frame's size, a burst that arrives while the guest's receive ring is
// full.
constexpr int kReceiveBufferBytes = 1 << 20;

int64_t SteadyNow()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic<int64_t (*)()> clockSource{&SteadyNow};

} // namespace

int64_t UdpClockNow()
{
  return clockSource.load()();
}

void SetUdpClockForTesting(int64_t (*clock)())
{
  clockSource = clock ? clock : &SteadyNow;
}

int OpenUdpSocket(IPv4Address local, std::optional<uint16_t> port)
{
  const int fd = netif::openDatagramSocket();
  if (fd < 0)
  {
    LogError("DEV9: UDP: Failed to open socket. Error: %d", netif::lastSocketError());
    return -1;
  }
  if (!netif::setReuseAddress(fd))
    LogError("DEV9: UDP: Failed to set SO_REUSEADDR. Error: %d", netif::lastSocketError());
  if (!netif::setNonBlocking(fd))
    LogError("DEV9: UDP: Failed to set non-blocking. Error: %d", netif::lastSocketError());
  if (!netif::setReceiveBuffer(fd, kReceiveBufferBytes))
    LogError("DEV9: UDP: Failed to set SO_RCVBUF. Error: %d", netif::lastSocketError());
  if (!netif::setReportDrops(fd))
    LogError("DEV9: UDP: Failed to set SO_RXQ_OVFL. Error: %d", netif::lastSocketError());
  if (port || !local.IsZero())
  {
    if (!netif::bindSocket(fd, local.bytes, port.value_or(0)))
      LogError("DEV9: UDP: Failed to bind socket. Error: %d", netif::lastSocketError());
  }
  return fd;
}

ReceivedDatagram ReceiveDatagram(int socket, uint16_t guestPort, uint32_t* drops)
{
  netif::SocketReadiness ready;
  if (!netif::pollSocket(socket, false, &ready))
  {
    LogError("DEV9: UDP: select failed. Error code: %d", netif::lastSocketError());
    return {};
  }
  if (ready.exception && !ready.readable)
  {
    int error = 0;
    if (!netif::pendingSocketError(socket, &error))
      LogError("DEV9: UDP: Unknown UDP connection error (getsockopt error: %d)", netif::lastSocketError());
    else
      LogError("DEV9: UDP: Socket error: %d", error);
    // A port unreachable for an earlier datagram leaves the socket usable.
    return {netif::classifySocketError(error) == netif::SocketErrorKind::ConnectionReset, {}, nullptr};
  }
  if (!ready.readable)
    return {};

  const long waiting = netif::bytesWaiting(socket);
  std::vector<uint8_t> buffer(static_cast<size_t>(waiting > 0 ? waiting : 1));
  IPv4Address source;
  uint16_t sourcePort = 0;
  uint32_t dropped = *drops;
  const long n =
      waiting < 0 ? -1 : netif::receiveFrom(socket, buffer.data(), buffer.size(), &source.bytes, &sourcePort, &dropped);
  if (dropped != *drops)
  {
    LogError("DEV9: UDP: The host dropped %u datagrams to port %d, its receive buffer full", dropped - *drops,
             guestPort);
    *drops = dropped;
  }
  if (n < 0)
  {
    const int error = netif::lastSocketError();
    LogError("DEV9: UDP: recvfrom error: %d", error);
    const auto kind = netif::classifySocketError(error);
    return {kind == netif::SocketErrorKind::ConnectionReset || kind == netif::SocketErrorKind::WouldBlock, {}, nullptr};
  }
  if (n > kMaxDatagramData)
  {
    LogError("DEV9: UDP: Dropped datagram of %ld bytes from %s, larger than a frame holds", n,
             source.ToString().c_str());
    return {};
  }
  auto datagram = std::make_unique<PacketReader::IP::UDP::UDP_Packet>(
      std::make_unique<PacketReader::PayloadData>(buffer.data(), static_cast<int32_t>(n)));
  datagram->sourcePort = sourcePort;
  datagram->destinationPort = guestPort;
  return {true, source, std::move(datagram)};
}

} // namespace Sessions
