#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The host's network interfaces as the network adapter's host queries see them: addresses and
// flags from getifaddrs, default gateways from the kernel's route table, and the name servers of
// the system resolver. Addresses are in wire order, first octet first.
namespace netif {

using Ipv4 = std::array<std::uint8_t, 4>;

struct Ipv4Assignment {
  Ipv4 address{};
  Ipv4 netmask{};
};

struct Interface {
  std::string name;
  unsigned index = 0;
  bool up = false;
  bool loopback = false;
  // The link-layer address of its AF_PACKET entry; empty when it has none.
  std::vector<std::uint8_t> hardwareAddress;
  std::vector<Ipv4Assignment> ipv4;
};

// Every interface, in the order the system lists them, with its IPv4 addresses in that order.
// Empty when the list cannot be read.
std::vector<Interface> listInterfaces();

struct DefaultRoute {
  std::string interfaceName;
  Ipv4 gateway{};
};

// The default routes through a gateway that are up, in table order, from the text of
// /proc/net/route. Lines that do not parse are skipped.
std::vector<DefaultRoute> parseDefaultRoutes(std::string_view routeTable);
// The calling thread's network namespace's.
std::vector<DefaultRoute> defaultRoutes();

// The IPv4 "nameserver" lines of resolver configuration text, in order.
std::vector<Ipv4> parseNameServers(std::string_view resolvConf);
// The servers of `resolvConf`; when it names only the local stub resolver 127.0.0.53, those of
// `upstreamResolvConf`, where the stub lists the servers it asks.
std::vector<Ipv4> nameServersFrom(const std::string& resolvConf, const std::string& upstreamResolvConf);
// /etc/resolv.conf, with /run/systemd/resolve/resolv.conf behind the stub.
std::vector<Ipv4> systemNameServers();

}  // namespace netif
