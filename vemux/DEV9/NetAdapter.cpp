#include "vemux/DEV9/NetAdapter.h"

#include "common/Logger.h"
#include "vemux/DEV9/Dev9State.h"
#include "vemux/DEV9/HostAdapters.h"
#include "vemux/DEV9/InternalServer.h"
#include "vemux/DEV9/InternalServers/InternalDhcpServer.h"
#include "vemux/DEV9/InternalServers/InternalDnsServer.h"
#include "vemux/DEV9/Net.h"
#include "vemux/DEV9/NetPacket.h"
#include "vemux/DEV9/PacketReader/EthernetPacket.h"
#include "vemux/DEV9/PacketReader/IP/IP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/DHCP/DHCP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/DNS/DNS_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/UDP_Packet.h"
#include "vemux/DEV9/Smap.h"

#include <chrono>
#include <cstring>

using PacketReader::EthernetPacket;
using PacketReader::PayloadPtr;
using PacketReader::IP::IP_Packet;
using PacketReader::IP::IP_PayloadPtr;
using PacketReader::IP::UDP::UDP_Packet;

namespace {

// An IPv4 frame read down to its datagram and, when it carries one, its UDP datagram (a later
// fragment carries only data); both borrow the packet's bytes.
struct IPv4Frame
{
  std::unique_ptr<IP_Packet> ip;
  std::unique_ptr<UDP_Packet> udp;
};

// False for frames that carry no IPv4 datagram and for datagrams that cannot be read.
bool ReadIPv4Frame(const NetPacket& packet, bool quiet, IPv4Frame* frame)
{
  std::unique_ptr<EthernetPacket> ethernet = EthernetPacket::Parse(packet);
  if (!ethernet || ethernet->protocol != EthernetPacket::kTypeIPv4)
    return false;
  auto& payload = static_cast<PayloadPtr&>(*ethernet->CarriedPayload());
  frame->ip = IP_Packet::Parse(payload.Data(), payload.ByteLength(), quiet);
  if (!frame->ip)
    return false;
  if (frame->ip->protocol == UDP_Packet::kProtocol && frame->ip->FragmentOffset() == 0)
  {
    auto& carried = static_cast<IP_PayloadPtr&>(*frame->ip->CarriedPayload());
    frame->udp = UDP_Packet::Parse(carried.Data(), carried.ByteLength());
  }
  return true;
}

MacAddress MacAt(const uint8_t* bytes)
{
  MacAddress mac;
  std::memcpy(mac.bytes.data(), bytes, mac.bytes.size());
  return mac;
}

} // namespace

InternalServer::~InternalServer() = default;

NetAdapter::NetAdapter()
  : NetAdapter([](std::function<void()> signal) { return std::make_unique<InternalDhcpServer>(std::move(signal)); },
               [](std::function<void()> signal) { return std::make_unique<InternalDnsServer>(std::move(signal)); })
{
}

NetAdapter::NetAdapter(const InternalServerMaker& makeDhcpServer, const InternalServerMaker& makeDnsServer)
{
  if (makeDhcpServer)
    dhcpServer = makeDhcpServer([this] { SignalReply(); });
  if (makeDnsServer)
    dnsServer = makeDnsServer([this] { SignalReply(); });
  setMacAddress(nullptr);
}

NetAdapter::~NetAdapter()
{
  if (internalRxThreadRunning.exchange(false))
  {
    {
      const std::scoped_lock lock(m_internalRxMutex);
      internalRxHasData = true;
    }
    m_internalRxCondition.notify_all();
    m_internalRxThread.Join();
  }
  dnsServer.reset();
  dhcpServer.reset();
}

bool NetAdapter::recv(NetPacket* packet)
{
  if (internalRxThreadRunning)
    return false;
  return TakeInternalReply(packet);
}

bool NetAdapter::send(NetPacket* packet)
{
  IPv4Frame frame;
  if (!ReadIPv4Frame(*packet, false, &frame))
    return false;
  UDP_Packet* udp = frame.udp.get();
  if (udp && udp->destinationPort == kDhcpServerPort && dhcpOn)
    return dhcpServer && dhcpServer->HandleDatagram(*udp);
  if (frame.ip->destinationIP != kInternalServerIP)
    return false;
  if (udp)
  {
    ps2IP = frame.ip->sourceIP;
    if (udp->destinationPort == kDnsServerPort && dnsServer)
      return dnsServer->HandleDatagram(*udp);
  }
  // Nothing else at the servers' address answers: consumed and dropped.
  return true;
}

void NetAdapter::reset() {}

void NetAdapter::close() {}

void NetAdapter::setMacAddress(const MacAddress* mac)
{
  ps2MAC = mac ? *mac : kDefaultGuestMAC;
  if (!dev9.eeprom)
    return;
  uint16_t sum = 0;
  for (int word = 0; word < 3; word++)
  {
    dev9.eeprom[word] = static_cast<uint16_t>(ps2MAC.bytes[word * 2] | ps2MAC.bytes[word * 2 + 1] << 8);
    sum = static_cast<uint16_t>(sum + dev9.eeprom[word]);
  }
  dev9.eeprom[3] = sum;
}

bool NetAdapter::acceptFrame(NetPacket* packet, int32_t length)
{
  // Nothing shorter than the Ethernet header can be addressed at all.
  if (length < EthernetPacket::kHeaderLength)
    return false;
  const MacAddress destination = MacAt(packet->buffer);
  if (destination != ps2MAC && destination != kBroadcastMAC)
    return false;
  if (MacAt(packet->buffer + 6) == ps2MAC)
    return false;
  packet->size = length;
  return true;
}

void NetAdapter::ConfigureInternalServers(const HostAdapter* adapter, bool dhcpForce, IPv4Address ipOverride,
                                          IPv4Address subnetOverride, IPv4Address gatewayOverride)
{
  dhcpLogHostIP = GetAdapterIP(adapter).value_or(IPv4Address{});
  dhcpOn = dhcpForce || g_emulator_config.DEV9.InterceptDHCP;
  if (dhcpOn && dhcpServer)
    dhcpServer->Configure(adapter, ipOverride, subnetOverride, gatewayOverride);
  if (dnsServer)
    dnsServer->Configure(adapter, {}, {}, {});
}

void NetAdapter::InitInternalServer(const HostAdapter* adapter, bool dhcpForce, IPv4Address ipOverride,
                                    IPv4Address subnetOverride, IPv4Address gatewayOverride)
{
  if (!adapter)
    LogError("DEV9: InitInternalServer() got nullptr for adapter");
  ConfigureInternalServers(adapter, dhcpForce, ipOverride, subnetOverride, gatewayOverride);
  if (isBlocking())
  {
    internalRxThreadRunning = true;
    m_internalRxThread.Start([this] { InternalServerThread(); });
  }
}

void NetAdapter::ReloadInternalServer(const HostAdapter* adapter, bool dhcpForce, IPv4Address ipOverride,
                                      IPv4Address subnetOverride, IPv4Address gatewayOverride)
{
  if (!adapter)
    LogError("DEV9: ReloadInternalServer() got nullptr for adapter");
  ConfigureInternalServers(adapter, dhcpForce, ipOverride, subnetOverride, gatewayOverride);
}

void NetAdapter::LogSentFrame(const NetPacket& packet)
{
  LogFrame(packet, true);
}

void NetAdapter::LogReceivedFrame(const NetPacket& packet)
{
  LogFrame(packet, false);
}

void NetAdapter::LogFrame(const NetPacket& packet, bool sentByGuest)
{
  const VemuxConfig::NetworkAdapterOptions& options = g_emulator_config.DEV9;
  if (!options.EthLogDNS && !options.EthLogDHCP)
    return;
  IPv4Frame frame;
  if (!ReadIPv4Frame(packet, true, &frame) || !frame.udp)
    return;
  // Datagrams the guest sends are recognised by the server port they go to, replies by the
  // server port they come from.
  const uint16_t port = sentByGuest ? frame.udp->destinationPort : frame.udp->sourcePort;
  const IPv4Address& peer = sentByGuest ? frame.ip->destinationIP : frame.ip->sourceIP;
  const char* direction = sentByGuest ? "To" : "From";
  const auto& b = peer.bytes;
  if (port == kDnsServerPort && options.EthLogDNS)
  {
    LogInfo("DEV9: DNS: Packet Sent %s %i.%i.%i.%i", direction, b[0], b[1], b[2], b[3]);
    PacketReader::IP::UDP::DNS::LogDnsPacket(*frame.udp);
  }
  else if (port == kDhcpServerPort && options.EthLogDHCP)
  {
    LogInfo("DEV9: DHCP: Packet Sent %s %i.%i.%i.%i", direction, b[0], b[1], b[2], b[3]);
    PacketReader::IP::UDP::DHCP::LogDhcpPacket(dhcpLogHostIP, *frame.udp);
  }
}

bool NetAdapter::TakeInternalReply(NetPacket* packet)
{
  for (;;)
  {
    std::unique_ptr<PacketReader::IP::IP_Payload> reply;
    IPv4Address destination;
    if (dhcpServer && (reply = dhcpServer->TakeReply()))
      destination = kLimitedBroadcast;
    else if (dnsServer && (reply = dnsServer->TakeReply()))
      destination = ps2IP;
    else
      return false;

    // A reply too large for a frame is dropped (with its log line) and the next one taken.
    if (WriteGatewayFrame(std::move(reply), kInternalServerIP, destination, packet))
      return true;
  }
}

bool NetAdapter::WriteGatewayFrame(std::unique_ptr<PacketReader::IP::IP_Payload> payload, IPv4Address source,
                                   IPv4Address destination, NetPacket* packet)
{
  auto datagram = std::make_unique<IP_Packet>(std::move(payload));
  datagram->sourceIP = source;
  datagram->destinationIP = destination;
  // A host never sends a datagram whose time to live is already spent.
  datagram->timeToLive = kTimeToLive;
  EthernetPacket frame(std::move(datagram));
  frame.sourceMAC = kInternalMAC;
  frame.destinationMAC = ps2MAC;
  frame.protocol = EthernetPacket::kTypeIPv4;
  if (!frame.WriteTo(packet))
    return false;
  LogReceivedFrame(*packet);
  return true;
}

void NetAdapter::SignalReply()
{
  if (!internalRxThreadRunning)
    return;
  {
    const std::scoped_lock lock(m_internalRxMutex);
    internalRxHasData = true;
  }
  m_internalRxCondition.notify_all();
}

void NetAdapter::InternalServerThread()
{
  Threading::NameCurrentThread("DEV9 servers");
  // Replies left queued because the receive FIFO was full are tried again every millisecond.
  bool receiveFifoWasFull = false;
  NetPacket packet;
  std::unique_lock lock(m_internalRxMutex);
  while (internalRxThreadRunning)
  {
    if (receiveFifoWasFull)
      m_internalRxCondition.wait_for(lock, std::chrono::milliseconds(1), [this] { return internalRxHasData; });
    else
      m_internalRxCondition.wait(lock, [this] { return internalRxHasData; });
    {
      const std::scoped_lock frame(NetFrameLock());
      while (!(receiveFifoWasFull = !rx_fifo_can_rx()) && TakeInternalReply(&packet))
        SmapReceiveFrame(packet);
    }
    internalRxHasData = false;
  }
}
