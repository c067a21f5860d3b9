// The DHCP server of the network stack: it answers the guest's DHCP requests from the network
// settings and the host adapter's configuration, offering one fixed address and naming itself by
// the internal servers' address, and queues its replies for the adapter.
#pragma once

#include "vemux/DEV9/InternalServer.h"
#include "vemux/DEV9/LockFreeQueue.h"
#include "vemux/DEV9/PacketReader/Addresses.h"

#include <cstdint>
#include <functional>
#include <memory>

class InternalDhcpServer : public InternalServer
{
public:
  // `replySignal` is called after every queued reply.
  explicit InternalDhcpServer(std::function<void()> replySignal);
  // Destroys the replies still queued.
  ~InternalDhcpServer() override;

  // Takes the guest address, mask and gateway from the overrides (zero: none), else from the
  // settings or, when they say so, the host adapter record (null allowed); the DNS servers from
  // their modes.
  void Configure(const HostAdapter* adapter, IPv4Address ipOverride, IPv4Address subnetOverride,
                 IPv4Address gatewayOverride) override;
  bool HandleDatagram(PacketReader::IP::UDP::UDP_Packet& datagram) override { return HandleRequest(datagram); }
  // Answers a DISCOVER with an OFFER and a REQUEST with an ACK, ignores a RELEASE, and answers
  // anything else with the server identifier alone. Mismatches between the request and the
  // settings are logged and change nothing. True: the request is always consumed.
  bool HandleRequest(PacketReader::IP::UDP::UDP_Packet& request);
  std::unique_ptr<PacketReader::IP::IP_Payload> TakeReply() override;

private:
  void PickDnsServers(const HostAdapter* adapter, bool dns1Automatic, bool dns2Automatic);

  IPv4Address m_guestIP;
  IPv4Address m_gateway;
  IPv4Address m_broadcast;
  std::function<void()> m_replySignal;
  // DNS2 is never set while DNS1 is 0.
  IPv4Address m_dns1;
  IPv4Address m_dns2;
  IPv4Address m_netmask;
  // Filled only on the thread that hands the server guest requests.
  LockFreeQueue<std::unique_ptr<PacketReader::IP::UDP::UDP_Packet>, QueueProducers::One> m_replies;
  // The datagram size every reply is padded to; a client's wish kept for all later replies.
  uint16_t m_maxMessageSize = 576;
};
