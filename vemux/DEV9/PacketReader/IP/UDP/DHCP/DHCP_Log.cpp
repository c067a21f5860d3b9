// The DHCP log: every field and option of a message, one line each.
#include "vemux/DEV9/PacketReader/IP/UDP/DHCP/DHCP_Options.h"
#include "vemux/DEV9/PacketReader/IP/UDP/DHCP/DHCP_Packet.h"

#include "common/Logger.h"
#include "vemux/DEV9/PacketReader/IP/UDP/UDP_Packet.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace PacketReader::IP::UDP::DHCP {

namespace {

// Indexed by the message type; 0 has no name.
constexpr const char* kMessageTypeNames[] = {nullptr,    "DHCP Discover", "DHCP Offer",   "DHCP Request", "DHCP Decline",
                                             "DHCP ACK", "DHCP NACK",     "DHCP Release", "DHCP Inform"};

const char* OptionName(uint8_t code)
{
  switch (code)
  {
    case 255: return "End";
    case 0: return "Nop";
    case 1: return "Subnet";
    case 3: return "Routers";
    case 6: return "DNS";
    case 12: return "Host Name";
    case 15: return "DNS Name";
    case 28: return "Broadcast IP";
    case 46: return "NetBIOS Type";
    case 50: return "Requested IP";
    case 51: return "IP Lease Time";
    case 53: return "Message Type";
    case 54: return "Server IP";
    case 55: return "Request List";
    case 56: return "Message String";
    case 57: return "Max Message Size";
    case 58: return "Renewal Time T1";
    case 59: return "Rebinding Time T2";
    case 60: return "Class ID";
    case 61: return "Client ID";
    default: return "Unknown";
  }
}

const char* MessageTypeName(uint8_t type)
{
  const char* name = type < std::size(kMessageTypeNames) ? kMessageTypeNames[type] : nullptr;
  return name ? name : "Unknown";
}

const char* TrueFalse(bool value)
{
  return value ? "True" : "False";
}

template <typename Bytes>
std::string HexPairs(const Bytes& bytes, size_t count)
{
  std::string text;
  for (size_t i = 0; i < count; i++)
    text += fmt::format("{}{:02X}", i ? ":" : "", static_cast<uint8_t>(bytes[i]));
  return text;
}

template <typename Option>
const Option* As(BaseOption& option)
{
  return dynamic_cast<const Option*>(&option);
}

// "<list> Count n", then "<item> a.b.c.d" for each address.
void LogAddressList(const char* list, const char* item, const std::vector<IPv4Address>& addresses)
{
  LogInfo("DEV9: DHCP: %s Count %i", list, static_cast<int>(addresses.size()));
  for (const IPv4Address& address : addresses)
    LogInfo("DEV9: DHCP: %s %s", item, address.ToString().c_str());
}

void LogOptionValue(BaseOption& option)
{
  if (auto* subnet = As<DHCPopSubnet>(option))
    LogInfo("DEV9: DHCP: Subnet %s", subnet->Address().ToString().c_str());
  else if (auto* routers = As<DHCPopRouter>(option))
    LogAddressList("Routers", "Router", routers->Addresses());
  else if (auto* dns = As<DHCPopDNS>(option))
    LogAddressList("DNS", "DNS", dns->Addresses());
  else if (auto* hostName = As<DHCPopHostName>(option))
    LogInfo("DEV9: DHCP: Host Name %s", hostName->Value().c_str());
  else if (auto* dnsName = As<DHCPopDnsName>(option))
    LogInfo("DEV9: DHCP: Domain Name %s", dnsName->Value().c_str());
  else if (auto* broadcast = As<DHCPopBCIP>(option))
    LogInfo("DEV9: DHCP: Broadcast IP %s", broadcast->Address().ToString().c_str());
  else if (auto* netBios = As<DHCPopNBIOSType>(option))
  {
    LogInfo("DEV9: DHCP: NetBIOS B-Node %s", TrueFalse(netBios->Value() & 0x01));
    LogInfo("DEV9: DHCP: NetBIOS P-Node %s", TrueFalse(netBios->Value() & 0x02));
    LogInfo("DEV9: DHCP: NetBIOS M-Node %s", TrueFalse(netBios->Value() & 0x04));
    LogInfo("DEV9: DHCP: NetBIOS H-Node %s", TrueFalse(netBios->Value() & 0x08));
  }
  else if (auto* requested = As<DHCPopREQIP>(option))
    LogInfo("DEV9: DHCP: Requested IP %s", requested->Address().ToString().c_str());
  else if (auto* lease = As<DHCPopIPLT>(option))
    LogInfo("DEV9: DHCP: IP Least Time %i", static_cast<int>(lease->Value()));
  else if (auto* message = As<DHCPopMSG>(option))
    LogInfo("DEV9: DHCP: Message %s (%i)", MessageTypeName(message->Value()), message->Value());
  else if (auto* server = As<DHCPopSERVIP>(option))
    LogInfo("DEV9: DHCP: Server IP %s", server->Address().ToString().c_str());
  else if (auto* list = As<DHCPopREQLIST>(option))
  {
    LogInfo("DEV9: DHCP: Request Count %i", static_cast<int>(list->Value().size()));
    for (uint8_t code : list->Value())
      LogInfo("DEV9: DHCP: Requested %s (%i)", OptionName(code), code);
  }
  else if (auto* text = As<DHCPopMSGStr>(option))
    LogInfo("DEV9: DHCP: Message %s", text->Value().c_str());
  else if (auto* size = As<DHCPopMMSGS>(option))
    LogInfo("DEV9: DHCP: Max Message Size %i", size->Value());
  else if (auto* t1 = As<DHCPopT1>(option))
    LogInfo("DEV9: DHCP: Renewal Time (T1) %i", static_cast<int>(t1->Value()));
  else if (auto* t2 = As<DHCPopT2>(option))
    LogInfo("DEV9: DHCP: Rebinding Time (T2) %i", static_cast<int>(t2->Value()));
  else if (auto* classId = As<DHCPopClassID>(option))
    LogInfo("DEV9: DHCP: Class ID %s", classId->Value().c_str());
  else if (auto* clientId = As<DHCPopClientID>(option))
    LogInfo("DEV9: DHCP: Client ID %s", HexPairs(clientId->Value(), clientId->Value().size()).c_str());
}

} // namespace

void LogDhcpPacket(IPv4Address hostIP, UDP_Packet& udp)
{
  const std::vector<uint8_t> bytes = SerializedBytes(*udp.CarriedPayload());
  std::unique_ptr<DHCP_Packet> dhcp = DHCP_Packet::Parse(bytes.data(), static_cast<int32_t>(bytes.size()));
  if (!dhcp)
    return;
  LogInfo("DEV9: DHCP: Host PC IP is %s", hostIP.ToString().c_str());
  LogInfo("DEV9: DHCP: Op %s (%i)", dhcp->op == 1 ? "Request" : dhcp->op == 2 ? "Reply" : "Unknown", dhcp->op);
  LogInfo("DEV9: DHCP: Hardware Type %s (%i)",
          dhcp->hardwareType == 1 ? "Ethernet" : dhcp->hardwareType == 6 ? "IEEE 802" : "Unknown", dhcp->hardwareType);
  LogInfo("DEV9: DHCP: Hardware Address Length %i", dhcp->hardwareAddressLength);
  LogInfo("DEV9: DHCP: Hops %i", dhcp->hops);
  LogInfo("DEV9: DHCP: Transaction ID %i", static_cast<int>(dhcp->transactionID));
  LogInfo("DEV9: DHCP: Seconds %i", dhcp->seconds);
  LogInfo("DEV9: DHCP: Flags 0x%.4X", dhcp->flags);
  LogInfo("DEV9: DHCP: Client IP %s", dhcp->clientIP.ToString().c_str());
  LogInfo("DEV9: DHCP: Your IP %s", dhcp->yourIP.ToString().c_str());
  LogInfo("DEV9: DHCP: Server IP %s", dhcp->serverIP.ToString().c_str());
  LogInfo("DEV9: DHCP: Gateway IP %s", dhcp->gatewayIP.ToString().c_str());
  const size_t shown = std::min<size_t>(dhcp->hardwareAddressLength, 16);
  LogInfo("DEV9: DHCP: Client Hardware Address %s", HexPairs(dhcp->clientHardwareAddress, shown).c_str());
  LogInfo("DEV9: DHCP: Magic Cookie 0x%.8X", dhcp->magicCookie);
  LogInfo("DEV9: DHCP: Options Count %i", static_cast<int>(dhcp->options.size()));
  for (const std::unique_ptr<BaseOption>& option : dhcp->options)
  {
    LogInfo("DEV9: DHCP: Option %s (%i)", OptionName(option->OptionCode()), option->OptionCode());
    LogInfo("DEV9: DHCP: Option Size %i", option->ByteLength());
    LogOptionValue(*option);
  }
}

} // namespace PacketReader::IP::UDP::DHCP
