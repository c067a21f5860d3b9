#include "vemux/DEV9/InternalServers/InternalDhcpServer.h"

#include "common/Logger.h"
#include "vemux/Config/Config.h"
#include "vemux/DEV9/HostAdapters.h"
#include "vemux/DEV9/NetAdapter.h"
#include "vemux/DEV9/PacketReader/IP/UDP/DHCP/DHCP_Options.h"
#include "vemux/DEV9/PacketReader/IP/UDP/DHCP/DHCP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/UDP_Packet.h"

#include <algorithm>
#include <cstring>
#include <thread>

using namespace PacketReader::IP::UDP::DHCP;
using PacketReader::IP::BaseOption;
using PacketReader::IP::IP_Payload;
using PacketReader::IP::UDP::UDP_Packet;
using DnsMode = VemuxConfig::NetworkAdapterOptions::DnsMode;

namespace {

constexpr uint16_t kClientPort = 68;
constexpr uint32_t kDefaultLeaseTime = 86400;
constexpr uint8_t kDiscover = 1, kOffer = 2, kRequest = 3, kAck = 5, kRelease = 7;
// The largest datagram a reply is padded to: the Ethernet payload. Larger wishes would make a
// reply that no frame carries.
constexpr int32_t kLargestMessageSize = 1500;

IPv4Address FromSetting(const VemuxConfig::NetworkAdapterOptions::IPv4Address& setting)
{
  return IPv4Address{setting};
}

template <typename Option>
const Option& As(BaseOption& option)
{
  return static_cast<const Option&>(option);
}

} // namespace

InternalDhcpServer::InternalDhcpServer(std::function<void()> replySignal) : m_replySignal(std::move(replySignal)) {}

InternalDhcpServer::~InternalDhcpServer()
{
  // A reply whose enqueue is half done is waited for.
  while (m_replies.HasClaimedNodes())
  {
    std::unique_ptr<UDP_Packet> reply;
    if (!m_replies.TryDequeue(reply))
      std::this_thread::yield();
  }
}

void InternalDhcpServer::Configure(const HostAdapter* adapter, IPv4Address ipOverride, IPv4Address subnetOverride,
                                   IPv4Address gatewayOverride)
{
  const VemuxConfig::NetworkAdapterOptions& settings = g_emulator_config.DEV9;
  m_netmask = m_gateway = m_broadcast = m_dns1 = m_dns2 = IPv4Address{};

  m_guestIP = !ipOverride.IsZero() ? ipOverride : FromSetting(settings.PS2IP);

  if (!subnetOverride.IsZero())
    m_netmask = subnetOverride;
  else if (settings.AutoMask)
  {
    if (adapter && !adapter->unicast.empty())
      m_netmask = adapter->unicast.front().netmask;
  }
  else
    m_netmask = FromSetting(settings.Mask);

  if (!gatewayOverride.IsZero())
    m_gateway = gatewayOverride;
  else if (settings.AutoGateway)
  {
    const std::vector<IPv4Address> gateways = GetGateways(adapter);
    if (!gateways.empty())
      m_gateway = gateways.front();
  }
  else
    m_gateway = FromSetting(settings.Gateway);

  if (settings.ModeDNS1 == DnsMode::Internal)
    m_dns1 = NetAdapter::kInternalServerIP;
  else if (settings.ModeDNS1 == DnsMode::Manual)
    m_dns1 = FromSetting(settings.DNS1);
  if (settings.ModeDNS2 == DnsMode::Internal)
    m_dns2 = NetAdapter::kInternalServerIP;
  else if (settings.ModeDNS2 == DnsMode::Manual)
    m_dns2 = FromSetting(settings.DNS2);
  PickDnsServers(adapter, settings.ModeDNS1 == DnsMode::Auto, settings.ModeDNS2 == DnsMode::Auto);

  if (!m_netmask.IsZero())
    for (size_t i = 0; i < 4; i++)
      m_broadcast.bytes[i] = static_cast<uint8_t>(m_guestIP.bytes[i] | ~m_netmask.bytes[i]);
}

void InternalDhcpServer::PickDnsServers(const HostAdapter* adapter, bool dns1Automatic, bool dns2Automatic)
{
  std::vector<IPv4Address> servers = GetDnsServers(adapter);
  // A resolver on the host's loopback is out of the guest's reach; the internal DNS server asks
  // the host's resolver in its stead.
  for (IPv4Address& server : servers)
    if (server.bytes[0] == 127)
      server = NetAdapter::kInternalServerIP;
  if (dns1Automatic)
  {
    if (!servers.empty())
    {
      m_dns1 = servers[0];
      if (dns2Automatic && servers.size() >= 2)
        m_dns2 = servers[1];
    }
  }
  else if (dns2Automatic && !servers.empty())
  {
    m_dns2 = servers.size() >= 2 ? servers[1] : servers[0];
  }

  if (m_dns1.IsZero() && !m_dns2.IsZero())
  {
    LogError("DHCP: DNS1 is zero, but DNS2 is valid, using DNS2 as DNS1");
    m_dns1 = m_dns2;
    m_dns2 = IPv4Address{};
  }
}

bool InternalDhcpServer::HandleRequest(UDP_Packet& request)
{
  const std::vector<uint8_t> bytes = SerializedBytes(*request.CarriedPayload());
  std::unique_ptr<DHCP_Packet> dhcp = DHCP_Packet::Parse(bytes.data(), static_cast<int32_t>(bytes.size()));
  if (!dhcp)
    return true;

  uint32_t leaseTime = kDefaultLeaseTime;
  uint8_t messageType = 0;
  std::vector<uint8_t> requested;
  for (const std::unique_ptr<BaseOption>& option : dhcp->options)
  {
    switch (option->OptionCode())
    {
      case DHCPopNOP::kCode:
      case DHCPopHostName::kCode:
      case DHCPopMSGStr::kCode:
      case DHCPopClassID::kCode:
      case DHCPopClientID::kCode:
      case DHCPopEND::kCode: break;
      case DHCPopSubnet::kCode:
        if (As<DHCPopSubnet>(*option).Address() != m_netmask)
          LogError("DHCP: SubnetMask missmatch");
        break;
      case DHCPopRouter::kCode:
      {
        const std::vector<IPv4Address>& routers = As<DHCPopRouter>(*option).Addresses();
        if (routers.size() != 1)
          LogError("DHCP: Routers count missmatch");
        if (!routers.empty() && routers[0] != m_gateway)
          LogError("DHCP: RouterIP missmatch");
        break;
      }
      case DHCPopDNS::kCode:
      {
        const std::vector<IPv4Address>& servers = As<DHCPopDNS>(*option).Addresses();
        if (servers.size() != static_cast<size_t>(!m_dns1.IsZero() + !m_dns2.IsZero()))
          LogError("DHCP: DNS count missmatch");
        if ((!servers.empty() && servers[0] != m_dns1) || (servers.size() >= 2 && servers[1] != m_dns2))
          LogError("DHCP: DNS missmatch");
        break;
      }
      case DHCPopREQIP::kCode:
        if (As<DHCPopREQIP>(*option).Address() != m_guestIP)
          LogError("DHCP: ReqIP missmatch");
        break;
      case DHCPopIPLT::kCode: leaseTime = As<DHCPopIPLT>(*option).Value(); break;
      case DHCPopMSG::kCode: messageType = As<DHCPopMSG>(*option).Value(); break;
      case DHCPopSERVIP::kCode:
        if (As<DHCPopSERVIP>(*option).Address() != NetAdapter::kInternalServerIP)
          LogError("DHCP: ServIP missmatch");
        break;
      case DHCPopREQLIST::kCode: requested = As<DHCPopREQLIST>(*option).Value(); break;
      case DHCPopMMSGS::kCode:
        // Every client accepts 576 bytes; fewer would not hold the fixed fields.
        m_maxMessageSize = static_cast<uint16_t>(std::clamp<int32_t>(As<DHCPopMMSGS>(*option).Value(),
                                                                      DHCP_Packet::kMinMaxLength, kLargestMessageSize));
        break;
      default: LogError("DHCP: Got Unhandled Option %d", option->OptionCode()); break;
    }
  }
  if (messageType == kRelease)
    return true;

  auto reply = std::make_unique<DHCP_Packet>();
  reply->op = 2;
  reply->hardwareType = dhcp->hardwareType;
  reply->hardwareAddressLength = dhcp->hardwareAddressLength;
  reply->transactionID = dhcp->transactionID;
  reply->yourIP = m_guestIP;
  reply->serverIP = NetAdapter::kInternalServerIP;
  std::memcpy(reply->clientHardwareAddress, dhcp->clientHardwareAddress, 6);
  reply->magicCookie = dhcp->magicCookie;

  std::vector<std::unique_ptr<BaseOption>>& options = reply->options;
  if (messageType == kDiscover)
    options.push_back(std::make_unique<DHCPopMSG>(kOffer));
  else if (messageType == kRequest)
    options.push_back(std::make_unique<DHCPopMSG>(kAck));
  if (messageType == kDiscover || messageType == kRequest)
  {
    for (uint8_t code : requested)
    {
      switch (code)
      {
        case DHCPopSubnet::kCode: options.push_back(std::make_unique<DHCPopSubnet>(m_netmask)); break;
        case DHCPopRouter::kCode:
          if (!m_gateway.IsZero())
            options.push_back(std::make_unique<DHCPopRouter>(std::vector<IPv4Address>{m_gateway}));
          break;
        case DHCPopDNS::kCode:
          if (!m_dns1.IsZero())
          {
            std::vector<IPv4Address> servers{m_dns1};
            if (!m_dns2.IsZero())
              servers.push_back(m_dns2);
            options.push_back(std::make_unique<DHCPopDNS>(std::move(servers)));
          }
          break;
        case DHCPopDnsName::kCode: options.push_back(std::make_unique<DHCPopDnsName>(std::string("VEMUX"))); break;
        case DHCPopBCIP::kCode: options.push_back(std::make_unique<DHCPopBCIP>(m_broadcast)); break;
        case DHCPopREQIP::kCode: options.push_back(std::make_unique<DHCPopREQIP>(m_guestIP)); break;
        // Added below in any case.
        case DHCPopMSG::kCode:
        case DHCPopSERVIP::kCode: break;
        default: LogError("DHCP: Got Unhandled Request %d", code); break;
      }
    }
    options.push_back(std::make_unique<DHCPopIPLT>(leaseTime));
  }
  options.push_back(std::make_unique<DHCPopSERVIP>(NetAdapter::kInternalServerIP));
  options.push_back(std::make_unique<DHCPopEND>());
  reply->maxLength = m_maxMessageSize;

  auto datagram = std::make_unique<UDP_Packet>(std::move(reply));
  datagram->sourcePort = kDhcpServerPort;
  datagram->destinationPort = kClientPort;
  m_replies.Enqueue(std::move(datagram));
  m_replySignal();
  return true;
}

std::unique_ptr<IP_Payload> InternalDhcpServer::TakeReply()
{
  std::unique_ptr<UDP_Packet> reply;
  if (!m_replies.TryDequeue(reply))
    return nullptr;
  return reply;
}
