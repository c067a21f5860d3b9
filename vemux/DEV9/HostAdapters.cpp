#include "vemux/DEV9/HostAdapters.h"

#include "platform/netif/HostInterfaces.h"

#include <algorithm>
#include <cstring>

namespace {

IPv4Address FromNetif(const netif::Ipv4& bytes)
{
  IPv4Address address;
  address.bytes = bytes;
  return address;
}

} // namespace

std::vector<HostAdapter> GetAllWin32Adapters(bool)
{
  const std::vector<netif::DefaultRoute> routes = netif::defaultRoutes();
  std::vector<IPv4Address> dnsServers;
  for (const netif::Ipv4& server : netif::systemNameServers())
    dnsServers.push_back(FromNetif(server));

  std::vector<HostAdapter> adapters;
  for (const netif::Interface& interface : netif::listInterfaces())
  {
    HostAdapter& adapter = adapters.emplace_back();
    adapter.name = interface.name;
    adapter.friendlyName = interface.name;
    adapter.index = interface.index;
    adapter.up = interface.up;
    adapter.loopback = interface.loopback;
    adapter.hardwareAddress = interface.hardwareAddress;
    for (const netif::Ipv4Assignment& assignment : interface.ipv4)
      adapter.unicast.push_back({FromNetif(assignment.address), FromNetif(assignment.netmask)});
    for (const netif::DefaultRoute& route : routes)
      if (route.interfaceName == interface.name)
        adapter.gateways.push_back(FromNetif(route.gateway));
    adapter.dnsServers = dnsServers;
  }
  return adapters;
}

bool GetWin32Adapter(const std::string& name, HostAdapter* adapter)
{
  for (HostAdapter& candidate : GetAllWin32Adapters(false))
  {
    if (candidate.name == name)
    {
      *adapter = std::move(candidate);
      return true;
    }
  }
  return false;
}

bool GetWin32AdapterAuto(HostAdapter* adapter)
{
  for (HostAdapter& candidate : GetAllWin32Adapters(false))
  {
    if (candidate.loopback || !candidate.up || !GetAdapterIP(&candidate) || GetDnsServers(&candidate).empty() ||
        GetGateways(&candidate).empty())
      continue;
    *adapter = std::move(candidate);
    return true;
  }
  return false;
}

std::optional<IPv4Address> GetAdapterIP(const HostAdapter* adapter)
{
  if (!adapter || adapter->unicast.empty())
    return std::nullopt;
  return adapter->unicast.front().address;
}

std::vector<IPv4Address> GetDnsServers(const HostAdapter* adapter)
{
  return adapter ? adapter->dnsServers : std::vector<IPv4Address>{};
}

std::vector<IPv4Address> GetGateways(const HostAdapter* adapter)
{
  std::vector<IPv4Address> gateways;
  if (adapter)
    std::copy_if(adapter->gateways.begin(), adapter->gateways.end(), std::back_inserter(gateways),
                 [](const IPv4Address& gateway) { return !gateway.IsZero(); });
  return gateways;
}

std::optional<MacAddress> GetAdapterMAC(const HostAdapter* adapter)
{
  if (!adapter || adapter->hardwareAddress.size() != 6)
    return std::nullopt;
  MacAddress mac;
  std::memcpy(mac.bytes.data(), adapter->hardwareAddress.data(), 6);
  return mac;
}
