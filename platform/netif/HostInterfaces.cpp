#include "platform/netif/HostInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/route.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace netif {

namespace {

constexpr Ipv4 kLocalStub{127, 0, 0, 53};

Interface& interfaceNamed(std::vector<Interface>& interfaces, const char* name)
{
  for (Interface& existing : interfaces)
    if (existing.name == name)
      return existing;
  Interface& added = interfaces.emplace_back();
  added.name = name;
  added.index = if_nametoindex(name);
  return added;
}

Ipv4 ipv4Of(const sockaddr* address)
{
  Ipv4 bytes{};
  if (address && address->sa_family == AF_INET)
    std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
  return bytes;
}

// A route table field in hexadecimal. The kernel prints an address's four wire bytes as one
// native 32-bit number, so the number's bytes in memory are the wire bytes again.
bool parseHexField(const std::string& text, std::uint32_t* value)
{
  if (text.empty() || text.size() > 8)
    return false;
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(text.c_str(), &end, 16);
  if (*end != '\0')
    return false;
  *value = static_cast<std::uint32_t>(parsed);
  return true;
}

std::string readText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::vector<Interface> listInterfaces()
{
  std::vector<Interface> interfaces;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    return interfaces;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    Interface& interface = interfaceNamed(interfaces, entry->ifa_name);
    interface.up = (entry->ifa_flags & IFF_UP) != 0;
    interface.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    if (!entry->ifa_addr)
      continue;
    if (entry->ifa_addr->sa_family == AF_INET) {
      interface.ipv4.push_back({ipv4Of(entry->ifa_addr), ipv4Of(entry->ifa_netmask)});
    } else if (entry->ifa_addr->sa_family == AF_PACKET) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
      const size_t length = std::min<size_t>(link->sll_halen, sizeof(link->sll_addr));
      interface.hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
    }
  }
  freeifaddrs(list);
  return interfaces;
}

std::vector<DefaultRoute> parseDefaultRoutes(std::string_view routeTable)
{
  std::vector<DefaultRoute> routes;
  std::istringstream lines{std::string(routeTable)};
  std::string line;
  std::getline(lines, line);  // the column names
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags, refCount, use, metric, mask;
    if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >> mask))
      continue;
    std::uint32_t destinationValue, gatewayValue, flagsValue, maskValue;
    if (!parseHexField(destination, &destinationValue) || !parseHexField(gateway, &gatewayValue) ||
        !parseHexField(flags, &flagsValue) || !parseHexField(mask, &maskValue))
      continue;
    const bool isDefault = destinationValue == 0 && maskValue == 0;
    if (!isDefault || !(flagsValue & RTF_UP) || !(flagsValue & RTF_GATEWAY) || gatewayValue == 0)
      continue;
    DefaultRoute& route = routes.emplace_back();
    route.interfaceName = name;
    std::memcpy(route.gateway.data(), &gatewayValue, 4);
  }
  return routes;
}

std::vector<DefaultRoute> defaultRoutes()
{
  return parseDefaultRoutes(readText("/proc/net/route"));
}

std::vector<Ipv4> parseNameServers(std::string_view resolvConf)
{
  std::vector<Ipv4> servers;
  std::istringstream lines{std::string(resolvConf)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string keyword, address;
    if (!(fields >> keyword >> address) || keyword != "nameserver")
      continue;
    Ipv4 bytes;
    if (inet_pton(AF_INET, address.c_str(), bytes.data()) == 1)
      servers.push_back(bytes);
  }
  return servers;
}

std::vector<Ipv4> nameServersFrom(const std::string& resolvConf, const std::string& upstreamResolvConf)
{
  std::vector<Ipv4> servers = parseNameServers(readText(resolvConf));
  const bool onlyTheStub =
    !servers.empty() && std::all_of(servers.begin(), servers.end(), [](const Ipv4& server) { return server == kLocalStub; });
  if (onlyTheStub)
    return parseNameServers(readText(upstreamResolvConf));
  return servers;
}

std::vector<Ipv4> systemNameServers()
{
  return nameServersFrom("/etc/resolv.conf", "/run/systemd/resolve/resolv.conf");
}

}  // namespace netif
