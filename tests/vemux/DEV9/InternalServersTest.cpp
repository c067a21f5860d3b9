// The internal DHCP and DNS servers: the replies built from the settings and the requests, the
// mismatch and refusal log lines, and DNS names answered from the hosts table and through host
// look-ups that finish on other threads.
#include "common/LogRecorder.h"

#include "vemux/Config/Config.h"
#include "vemux/DEV9/HostAdapters.h"
#include "vemux/DEV9/InternalServers/InternalDhcpServer.h"
#include "vemux/DEV9/InternalServers/InternalDnsServer.h"
#include "vemux/DEV9/PacketReader/IP/UDP/DHCP/DHCP_Options.h"
#include "vemux/DEV9/PacketReader/IP/UDP/DHCP/DHCP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/DNS/DNS_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/UDP_Packet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace PacketReader::IP::UDP::DHCP;
using PacketReader::IP::BaseOption;
using PacketReader::IP::IP_Payload;
using PacketReader::IP::UDP::UDP_Packet;
using PacketReader::IP::UDP::DNS::DNS_Packet;
using PacketReader::IP::UDP::DNS::DNS_QuestionEntry;
using Options = VemuxConfig::NetworkAdapterOptions;
using DnsMode = Options::DnsMode;

// The settings of the servers' tests, restored afterwards.
class ServerSettings : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_saved = g_emulator_config.DEV9;
    Options& options = g_emulator_config.DEV9;
    options.PS2IP = {192, 168, 1, 10};
    options.Mask = {255, 255, 255, 0};
    options.Gateway = {192, 168, 1, 1};
    options.DNS1 = {192, 168, 1, 1};
    options.DNS2 = {};
    options.AutoMask = false;
    options.AutoGateway = false;
    options.ModeDNS1 = DnsMode::Manual;
    options.ModeDNS2 = DnsMode::Manual;
    options.EthHosts = {};
  }
  void TearDown() override { g_emulator_config.DEV9 = m_saved; }

  std::atomic<int> signals{0};

private:
  Options m_saved;
};

// ---- DHCP ----

using OptionList = std::vector<std::unique_ptr<BaseOption>>;

template <typename... Option>
OptionList MakeOptions(Option... options)
{
  OptionList list;
  (list.push_back(std::make_unique<Option>(std::move(options))), ...);
  return list;
}

UDP_Packet DhcpRequest(OptionList options)
{
  auto dhcp = std::make_unique<DHCP_Packet>();
  dhcp->op = 1;
  dhcp->hardwareType = 1;
  dhcp->hardwareAddressLength = 6;
  dhcp->transactionID = 0x01020304;
  const uint8_t mac[] = {0x00, 0x04, 0x1F, 0x82, 0x30, 0x31, 0xAA, 0xBB};
  std::copy(std::begin(mac), std::end(mac), dhcp->clientHardwareAddress);
  dhcp->magicCookie = 0x63825363;
  dhcp->options = std::move(options);
  dhcp->options.push_back(std::make_unique<DHCPopEND>());
  UDP_Packet udp(std::move(dhcp));
  udp.sourcePort = 68;
  udp.destinationPort = 67;
  return udp;
}

std::string Described(BaseOption& option)
{
  const std::string code = std::to_string(option.OptionCode());
  auto list = [](const std::vector<IPv4Address>& addresses) {
    std::string text;
    for (const IPv4Address& address : addresses)
      text += (text.empty() ? "" : ",") + address.ToString();
    return text;
  };
  switch (option.OptionCode())
  {
    case DHCPopSubnet::kCode: return code + " " + static_cast<DHCPopSubnet&>(option).Address().ToString();
    case DHCPopRouter::kCode: return code + " " + list(static_cast<DHCPopRouter&>(option).Addresses());
    case DHCPopDNS::kCode: return code + " " + list(static_cast<DHCPopDNS&>(option).Addresses());
    case DHCPopDnsName::kCode:
    {
      const auto& text = static_cast<DHCPopDnsName&>(option).Value();
      return code + " " + std::string(text.begin(), text.end());
    }
    case DHCPopBCIP::kCode: return code + " " + static_cast<DHCPopBCIP&>(option).Address().ToString();
    case DHCPopREQIP::kCode: return code + " " + static_cast<DHCPopREQIP&>(option).Address().ToString();
    case DHCPopIPLT::kCode: return code + " " + std::to_string(static_cast<DHCPopIPLT&>(option).Value());
    case DHCPopMSG::kCode: return code + " " + std::to_string(static_cast<DHCPopMSG&>(option).Value());
    case DHCPopSERVIP::kCode: return code + " " + static_cast<DHCPopSERVIP&>(option).Address().ToString();
    default: return code;
  }
}

struct DhcpReply
{
  uint16_t sourcePort = 0, destinationPort = 0;
  int32_t messageLength = 0;
  std::string yourIP, serverIP;
  uint32_t transactionID = 0;
  std::vector<std::string> options;
};

// Null when no reply is queued.
std::unique_ptr<DhcpReply> TakeDhcpReply(InternalDhcpServer& server)
{
  std::unique_ptr<IP_Payload> payload = server.TakeReply();
  if (!payload)
    return nullptr;
  auto& udp = static_cast<UDP_Packet&>(*payload);
  auto& dhcp = static_cast<DHCP_Packet&>(*udp.CarriedPayload());
  auto reply = std::make_unique<DhcpReply>();
  reply->sourcePort = udp.sourcePort;
  reply->destinationPort = udp.destinationPort;
  reply->messageLength = dhcp.ByteLength();
  reply->yourIP = dhcp.yourIP.ToString();
  reply->serverIP = dhcp.serverIP.ToString();
  reply->transactionID = dhcp.transactionID;
  for (const std::unique_ptr<BaseOption>& option : dhcp.options)
    reply->options.push_back(Described(*option));
  return reply;
}

class DhcpServer : public ServerSettings
{
protected:
  std::unique_ptr<DhcpReply> Answer(OptionList options)
  {
    UDP_Packet request = DhcpRequest(std::move(options));
    EXPECT_TRUE(server.HandleRequest(request));
    return TakeDhcpReply(server);
  }

  InternalDhcpServer server{[this] { signals++; }};
};

TEST_F(DhcpServer, DiscoverIsOfferedTheRequestedOptionsInTheClientsOrder)
{
  server.Configure(nullptr, {}, {}, {});
  std::unique_ptr<DhcpReply> offer =
    Answer(MakeOptions(DHCPopMSG(1), DHCPopREQLIST(std::vector<uint8_t>{1, 3, 6, 15, 28})));
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(signals, 1);
  EXPECT_EQ(offer->sourcePort, 67);
  EXPECT_EQ(offer->destinationPort, 68);
  EXPECT_EQ(offer->messageLength, 548);
  EXPECT_EQ(offer->yourIP, "192.168.1.10");
  EXPECT_EQ(offer->serverIP, "192.0.2.1");
  EXPECT_EQ(offer->transactionID, 0x01020304u);
  const std::vector<std::string> expected = {"53 2",        "1 255.255.255.0", "3 192.168.1.1",     "6 192.168.1.1",
                                             "15 VEMUX",    "28 192.168.1.255", "51 86400",         "54 192.0.2.1",
                                             "255"};
  EXPECT_EQ(offer->options, expected);
  EXPECT_EQ(server.TakeReply(), nullptr);
}

TEST_F(DhcpServer, RepliesFollowTheMessageTypeLeaseTimeAndRequestedCodes)
{
  struct Case
  {
    const char* what;
    std::function<OptionList()> request;
    std::vector<std::string> reply; // empty: no reply at all
  };
  const std::vector<Case> cases = {
    {"a REQUEST is acknowledged with the lease time it asks for",
     [] { return MakeOptions(DHCPopMSG(3), DHCPopIPLT(3600), DHCPopREQLIST(std::vector<uint8_t>{50})); },
     {"53 5", "50 192.168.1.10", "51 3600", "54 192.0.2.1", "255"}},
    {"a RELEASE gets nothing", [] { return MakeOptions(DHCPopMSG(7)); }, {}},
    {"a code asked twice is answered twice; unknown codes and 53/54 add nothing",
     [] { return MakeOptions(DHCPopMSG(1), DHCPopREQLIST(std::vector<uint8_t>{1, 42, 53, 54, 1})); },
     {"53 2", "1 255.255.255.0", "1 255.255.255.0", "51 86400", "54 192.0.2.1", "255"}},
    {"no message type: the server identifier alone", [] { return MakeOptions(DHCPopREQLIST(std::vector<uint8_t>{1})); },
     {"54 192.0.2.1", "255"}},
    {"an INFORM: the server identifier alone",
     [] { return MakeOptions(DHCPopMSG(8), DHCPopREQLIST(std::vector<uint8_t>{1})); }, {"54 192.0.2.1", "255"}},
  };
  server.Configure(nullptr, {}, {}, {});
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    signals = 0;
    std::unique_ptr<DhcpReply> reply = Answer(c.request());
    if (c.reply.empty())
    {
      EXPECT_EQ(reply, nullptr);
      EXPECT_EQ(signals, 0);
      continue;
    }
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->options, c.reply);
    EXPECT_EQ(signals, 1);
  }
}

TEST_F(DhcpServer, ClientsMaximumSizeHoldsForLaterRepliesAndIsNeverBelow576)
{
  server.Configure(nullptr, {}, {}, {});
  EXPECT_EQ(Answer(MakeOptions(DHCPopMSG(1), DHCPopMMSGS(1024)))->messageLength, 996);
  EXPECT_EQ(Answer(MakeOptions(DHCPopMSG(3)))->messageLength, 996);
  // A size too small for the fixed fields would make the message overrun its own length.
  EXPECT_EQ(Answer(MakeOptions(DHCPopMSG(1), DHCPopMMSGS(100)))->messageLength, 548);
  // One larger than a frame carries would make every reply undeliverable.
  EXPECT_EQ(Answer(MakeOptions(DHCPopMSG(1), DHCPopMMSGS(65535)))->messageLength, 1500 - 28);
}

TEST_F(DhcpServer, AddressesComeFromOverridesAndDnsServersFromTheirModes)
{
  Options& options = g_emulator_config.DEV9;
  struct Case
  {
    const char* what;
    DnsMode mode1, mode2;
    IPv4Address gatewayOverride;
    // The host's name servers; none means no host adapter record.
    std::vector<IPv4Address> hostDns;
    std::vector<std::string> reply;
    const char* logged;
  };
  const std::vector<Case> cases = {
    {"DNS1 automatic without an adapter gives way to DNS2", DnsMode::Auto, DnsMode::Manual, {}, {},
     {"53 2", "1 255.255.0.0", "3 192.168.1.1", "6 10.0.0.53", "28 10.1.255.255", "51 86400", "54 192.0.2.1", "255"},
     "DHCP: DNS1 is zero, but DNS2 is valid, using DNS2 as DNS1\n"},
    {"both internal name the server twice; the gateway override wins", DnsMode::Internal, DnsMode::Internal,
     {{10, 1, 0, 254}}, {},
     {"53 2", "1 255.255.0.0", "3 10.1.0.254", "6 192.0.2.1,192.0.2.1", "28 10.1.255.255", "51 86400", "54 192.0.2.1",
      "255"},
     ""},
    {"the host's loopback resolvers are never offered: the internal server stands in", DnsMode::Auto, DnsMode::Auto,
     {}, {{{127, 0, 0, 1}}, {{127, 0, 1, 1}}},
     {"53 2", "1 255.255.0.0", "3 192.168.1.1", "6 192.0.2.1,192.0.2.1", "28 10.1.255.255", "51 86400", "54 192.0.2.1",
      "255"},
     ""},
    {"a loopback resolver beside another", DnsMode::Auto, DnsMode::Auto, {}, {{{198, 51, 100, 53}}, {{127, 0, 0, 1}}},
     {"53 2", "1 255.255.0.0", "3 192.168.1.1", "6 198.51.100.53,192.0.2.1", "28 10.1.255.255", "51 86400",
      "54 192.0.2.1", "255"},
     ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    options.ModeDNS1 = c.mode1;
    options.ModeDNS2 = c.mode2;
    options.DNS2 = {10, 0, 0, 53};
    HostAdapter host;
    host.dnsServers = c.hostDns;
    LogRecorder log;
    server.Configure(c.hostDns.empty() ? nullptr : &host, {{10, 1, 2, 3}}, {{255, 255, 0, 0}}, c.gatewayOverride);
    EXPECT_EQ(log.Text(), c.logged);
    std::unique_ptr<DhcpReply> offer = Answer(MakeOptions(DHCPopMSG(1), DHCPopREQLIST(std::vector<uint8_t>{1, 3, 6, 28})));
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->yourIP, "10.1.2.3");
    EXPECT_EQ(offer->options, c.reply);
  }
}

TEST_F(DhcpServer, MismatchesAreLoggedAndChangeNothing)
{
  g_emulator_config.DEV9.Gateway = {};
  server.Configure(nullptr, {}, {}, {});
  struct Case
  {
    const char* what;
    std::function<OptionList()> request;
    const char* logged;
  };
  const std::vector<Case> cases = {
    {"an empty router list", [] { return MakeOptions(DHCPopRouter(std::vector<IPv4Address>{})); },
     "DHCP: Routers count missmatch\n"},
    {"another router", [] { return MakeOptions(DHCPopRouter(std::vector<IPv4Address>{{{1, 2, 3, 4}}})); },
     "DHCP: RouterIP missmatch\n"},
    {"another mask, address and server",
     [] {
       return MakeOptions(DHCPopSubnet(IPv4Address{{255, 0, 0, 0}}), DHCPopREQIP(IPv4Address{{192, 168, 1, 11}}),
                          DHCPopSERVIP(IPv4Address{{192, 168, 1, 1}}));
     },
     "DHCP: SubnetMask missmatch\nDHCP: ReqIP missmatch\nDHCP: ServIP missmatch\n"},
    {"two DNS servers for one", [] { return MakeOptions(DHCPopDNS(std::vector<IPv4Address>{{{192, 168, 1, 1}}, {{8, 8, 8, 8}}})); },
     "DHCP: DNS count missmatch\nDHCP: DNS missmatch\n"},
    {"a requested gateway of 0 adds no router",
     [] { return MakeOptions(DHCPopMSG(1), DHCPopREQLIST(std::vector<uint8_t>{3, 99})); },
     "DHCP: Got Unhandled Request 99\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    LogRecorder log;
    std::unique_ptr<DhcpReply> reply = Answer(c.request());
    EXPECT_EQ(log.Text(), c.logged);
    ASSERT_NE(reply, nullptr);
    for (const std::string& option : reply->options)
      EXPECT_NE(option.substr(0, 2), "3 ");
  }
}

// ---- DNS ----

UDP_Packet DnsQuery(const std::vector<DNS_QuestionEntry>& questions, bool truncated = false)
{
  auto dns = std::make_unique<DNS_Packet>();
  dns->id = 0x4242;
  dns->SetRD(true);
  dns->SetTC(truncated);
  dns->questions = questions;
  UDP_Packet udp(std::move(dns));
  udp.sourcePort = 40000;
  udp.destinationPort = 53;
  return udp;
}

DNS_QuestionEntry A(const char* name)
{
  return {name, 1, 1};
}

class DnsServer : public ServerSettings
{
protected:
  void SetUp() override
  {
    ServerSettings::SetUp();
    g_emulator_config.DEV9.EthHosts = {
      {"game.test", "", {10, 0, 0, 5}, true},
      {"twice.test", "", {10, 0, 0, 7}, true},
      {"twice.test", "", {10, 0, 0, 8}, true},
      {"self.test", "", {127, 0, 0, 1}, true},
    };
    server = std::make_unique<InternalDnsServer>([this] { signals++; });
    server->Configure(nullptr, {}, {}, {});
  }

  // Waits up to 5 s for `count` signals, then takes one response; null when none is queued.
  std::unique_ptr<DNS_Packet> Response(int count = 1)
  {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (signals < count && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::unique_ptr<IP_Payload> payload = server->TakeReply();
    if (!payload)
      return nullptr;
    auto& udp = static_cast<UDP_Packet&>(*payload);
    EXPECT_EQ(udp.sourcePort, 53);
    EXPECT_EQ(udp.destinationPort, 40000);
    std::vector<uint8_t> bytes = SerializedBytes(*udp.CarriedPayload());
    return DNS_Packet::Parse(bytes.data(), static_cast<int32_t>(bytes.size()));
  }

  static std::vector<std::string> Answers(const DNS_Packet& response)
  {
    std::vector<std::string> answers;
    for (const auto& answer : response.answers)
    {
      EXPECT_EQ(answer.entryType, 1);
      EXPECT_EQ(answer.entryClass, 1);
      EXPECT_EQ(answer.timeToLive, 10800u);
      std::string address;
      for (uint8_t byte : answer.data)
        address += (address.empty() ? "" : ".") + std::to_string(byte);
      answers.push_back(answer.name + " " + address);
    }
    return answers;
  }

  std::unique_ptr<InternalDnsServer> server;
};

TEST_F(DnsServer, HostsNamesAreAnsweredAtOnceUnderTheNameAsked)
{
  LogRecorder log;
  UDP_Packet query = DnsQuery({A("GAME.Test"), A("twice.test"), A("self.test")});
  EXPECT_TRUE(server->HandleQuery(query));
  EXPECT_EQ(signals, 1);
  std::unique_ptr<DNS_Packet> response = Response();
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->id, 0x4242);
  EXPECT_TRUE(response->GetQR() && response->GetRD() && response->GetRA());
  EXPECT_FALSE(response->GetAA() || response->GetTC());
  EXPECT_EQ(response->GetRCode(), 0);
  ASSERT_EQ(response->questions.size(), 3u);
  EXPECT_EQ(response->questions[0].name, "GAME.Test");
  // The later of two entries wins; 127.0.0.1 becomes the adapter's address, itself without one.
  EXPECT_EQ(Answers(*response),
            (std::vector<std::string>{"GAME.Test 10.0.0.5", "twice.test 10.0.0.8", "self.test 127.0.0.1"}));
  EXPECT_NE(log.Text().find("DEV9: DNS: game.test found in hosts\n"), std::string::npos);
  EXPECT_EQ(server->TakeReply(), nullptr);
}

TEST_F(DnsServer, OtherNamesAreLookedUpOnTheHostAndAnsweredInOneResponse)
{
  // Numeric names resolve without a name server.
  UDP_Packet query = DnsQuery({A("10.9.8.7"), {"game.test", 28, 1}, A("game.test")});
  LogRecorder log;
  EXPECT_TRUE(server->HandleQuery(query));
  std::unique_ptr<DNS_Packet> response = Response();
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->GetRCode(), 0);
  EXPECT_EQ(response->questions.size(), 3u);
  EXPECT_EQ(Answers(*response), (std::vector<std::string>{"10.9.8.7 10.9.8.7", "game.test 10.0.0.5"}));
  EXPECT_NE(log.Text().find("DEV9: Unexpected question type of class, T: 28 C: 1\n"), std::string::npos);
  EXPECT_EQ(signals, 1);
  EXPECT_EQ(server->TakeReply(), nullptr);
}

TEST_F(DnsServer, QueriesWithNothingToAnswerGetNoResponse)
{
  struct Case
  {
    const char* what;
    UDP_Packet query;
    const char* logged;
  };
  std::vector<Case> cases;
  cases.push_back({"only AAAA", DnsQuery({{"game.test", 28, 1}}), "DEV9: Unexpected question type of class, T: 28 C: 1\n"});
  cases.push_back({"truncated", DnsQuery({A("game.test")}, true), "DEV9: Truncated DNS packet Not Supported\n"});
  cases.push_back({"no question", DnsQuery({}), "DEV9: DNS: Unexpected OpCode 0 or no question in a query, dropping\n"});
  {
    UDP_Packet response = DnsQuery({A("game.test")});
    static_cast<DNS_Packet*>(response.CarriedPayload())->SetQR(true);
    cases.push_back({"a response", std::move(response), "DEV9: DNS: Unexpected OpCode 0 or no question in a query, dropping\n"});
  }
  {
    UDP_Packet status = DnsQuery({A("game.test")});
    static_cast<DNS_Packet*>(status.CarriedPayload())->SetOpCode(2);
    cases.push_back({"a status request", std::move(status), "DEV9: DNS: Unexpected OpCode 2 or no question in a query, dropping\n"});
  }
  for (Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    LogRecorder log;
    EXPECT_TRUE(server->HandleQuery(c.query));
    EXPECT_EQ(log.Text(), c.logged);
    EXPECT_EQ(server->TakeReply(), nullptr);
    EXPECT_EQ(signals, 0);
  }
}

TEST_F(DnsServer, ResponsesOver512BytesAreDroppedAndCloseDoesNotWaitForThem)
{
  std::vector<DNS_QuestionEntry> questions;
  const std::string label(60, 'a');
  for (int i = 0; i < 6; i++)
  {
    const std::string name = label + std::to_string(i) + ".test";
    g_emulator_config.DEV9.EthHosts.push_back({name, "", {10, 0, 0, 9}, true});
    questions.push_back(A(name.c_str()));
  }
  server->Configure(nullptr, {}, {}, {});
  LogRecorder log;
  UDP_Packet query = DnsQuery(questions);
  EXPECT_TRUE(server->HandleQuery(query));
  EXPECT_NE(log.Text().find("DEV9: Generated DNS response too large, dropping\n"), std::string::npos);
  EXPECT_EQ(server->TakeReply(), nullptr);
  EXPECT_EQ(signals, 0);
  // Nothing stays outstanding, so closing is immediate.
  const auto start = std::chrono::steady_clock::now();
  server.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

} // namespace
