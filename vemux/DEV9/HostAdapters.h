// The host's network adapters as the network back ends and the internal servers use them: one
// record per interface, named by the interface name (the identifier EthDevice holds), with its
// addresses, default gateways and DNS servers. The system keeps one resolver configuration for
// all interfaces, so every record carries the same DNS servers.
#pragma once

#include "vemux/DEV9/PacketReader/Addresses.h"

#include <optional>
#include <string>
#include <vector>

struct HostAdapter
{
  struct Unicast
  {
    IPv4Address address;
    IPv4Address netmask;
  };

  std::string name;
  std::string friendlyName;
  unsigned index = 0;
  bool up = false;
  bool loopback = false;
  std::vector<uint8_t> hardwareAddress;
  // IPv4 unicast addresses in the order the system lists them.
  std::vector<Unicast> unicast;
  std::vector<IPv4Address> gateways;
  std::vector<IPv4Address> dnsServers;
};

// Every adapter; `includeAllInterfaces` asks for interfaces the system would hide, which Linux
// lists anyway. Empty when the system's list cannot be read.
std::vector<HostAdapter> GetAllWin32Adapters(bool includeAllInterfaces);
// The adapter named `name`; false when there is none.
bool GetWin32Adapter(const std::string& name, HostAdapter* adapter);
// The first adapter that is up, not a loopback, and has an IPv4 address, an IPv4 DNS server and a
// non-zero IPv4 gateway; false when none has all of them.
bool GetWin32AdapterAuto(HostAdapter* adapter);

// Each takes a null record as none.
std::optional<IPv4Address> GetAdapterIP(const HostAdapter* adapter);
std::vector<IPv4Address> GetDnsServers(const HostAdapter* adapter);
std::vector<IPv4Address> GetGateways(const HostAdapter* adapter);
std::optional<MacAddress> GetAdapterMAC(const HostAdapter* adapter);
