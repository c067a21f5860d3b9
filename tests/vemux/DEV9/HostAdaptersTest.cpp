// The host adapter records: the kernel's route table and the resolver's configuration as
// recorded texts, and the record queries the back ends ask.
#include "platform/netif/HostInterfaces.h"
#include "vemux/DEV9/HostAdapters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using netif::Ipv4;

// As the kernel prints it: hexadecimal addresses as the host reads their wire bytes.
constexpr const char* kRouteTable =
  "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT              \n"
  "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0                \n"
  "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0                \n"
  "tun0\t00000000\t00000000\t0001\t0\t0\t50\t00000000\t0\t0\t0                \n"
  "eth1\t00000000\t0102A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0                \n"
  "wlan0\t00000000\tFE01000A\t0003\t0\t0\t600\t00000000\t0\t0\t0               \n"
  "broken\t00000000\tZZ\n";

TEST(HostInterfaces, DefaultGatewaysComeFromRoutesThatAreUpAndGoThroughOne)
{
  const std::vector<netif::DefaultRoute> routes = netif::parseDefaultRoutes(kRouteTable);
  ASSERT_EQ(routes.size(), 2u);
  EXPECT_EQ(routes[0].interfaceName, "eth0");
  EXPECT_EQ(routes[0].gateway, (Ipv4{192, 168, 1, 1}));
  EXPECT_EQ(routes[1].interfaceName, "wlan0");
  EXPECT_EQ(routes[1].gateway, (Ipv4{10, 0, 1, 254}));
  EXPECT_TRUE(netif::parseDefaultRoutes("").empty());
}

TEST(HostInterfaces, NameServersAreTheIPv4NameserverLines)
{
  const char* conf = "# made by hand\n"
                     "search example.org\n"
                     "nameserver 192.0.2.53\n"
                     "nameserver 2001:db8::1\n"
                     " nameserver\t198.51.100.2   # trailing words\n"
                     ";nameserver 1.1.1.1\n"
                     "nameserver not-an-address\n"
                     "nameserver\n"
                     "options edns0\n";
  EXPECT_EQ(netif::parseNameServers(conf), (std::vector<Ipv4>{{192, 0, 2, 53}, {198, 51, 100, 2}}));
}

class ResolverFiles : public testing::Test
{
protected:
  void SetUp() override
  {
    char dir[] = "/tmp/vemux-resolv-XXXXXX";
    m_dir = mkdtemp(dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::string Write(const char* name, const char* text)
  {
    const std::string path = m_dir + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

private:
  std::string m_dir;
};

TEST_F(ResolverFiles, LocalStubAloneLeadsToTheServersItAsks)
{
  const std::string upstream = Write("upstream", "nameserver 203.0.113.9\nnameserver 203.0.113.10\n");
  const std::string stub = Write("stub", "nameserver 127.0.0.53\noptions edns0 trust-ad\nsearch .\n");
  EXPECT_EQ(netif::nameServersFrom(stub, upstream), (std::vector<Ipv4>{{203, 0, 113, 9}, {203, 0, 113, 10}}));
  const std::string mixed = Write("mixed", "nameserver 127.0.0.53\nnameserver 192.0.2.1\n");
  EXPECT_EQ(netif::nameServersFrom(mixed, upstream), (std::vector<Ipv4>{{127, 0, 0, 53}, {192, 0, 2, 1}}));
  EXPECT_TRUE(netif::nameServersFrom(upstream + ".missing", upstream).empty());
}

TEST(HostAdapterRecords, QueriesTakeWhatTheyNeedOfARecord)
{
  HostAdapter adapter;
  adapter.unicast = {{{{10, 1, 2, 3}}, {{255, 255, 0, 0}}}, {{{10, 9, 9, 9}}, {{255, 0, 0, 0}}}};
  adapter.gateways = {{{0, 0, 0, 0}}, {{10, 1, 0, 1}}};
  adapter.dnsServers = {{{10, 1, 0, 53}}};
  adapter.hardwareAddress = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  EXPECT_EQ(GetAdapterIP(&adapter), (IPv4Address{{10, 1, 2, 3}}));
  EXPECT_EQ(GetGateways(&adapter), (std::vector<IPv4Address>{{{10, 1, 0, 1}}}));
  EXPECT_EQ(GetDnsServers(&adapter), adapter.dnsServers);
  EXPECT_EQ(GetAdapterMAC(&adapter), (MacAddress{{0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}}));

  adapter.hardwareAddress.resize(8);
  EXPECT_FALSE(GetAdapterMAC(&adapter).has_value());
  adapter.unicast.clear();
  EXPECT_FALSE(GetAdapterIP(&adapter).has_value());
  EXPECT_FALSE(GetAdapterIP(nullptr).has_value());
  EXPECT_TRUE(GetDnsServers(nullptr).empty());
  EXPECT_TRUE(GetGateways(nullptr).empty());
  EXPECT_FALSE(GetAdapterMAC(nullptr).has_value());
}

} // namespace
