// The adapter base: the guest's MAC address and its EEPROM copy, which frames reach the guest,
// which of the guest's frames the internal servers take, and how their replies reach the guest.
#include "Dev9TestSupport.h"
#include "common/LogRecorder.h"

#include "vemux/Config/Config.h"
#include "vemux/DEV9/Dev9State.h"
#include "vemux/DEV9/InternalServer.h"
#include "vemux/DEV9/PacketReader/IP/IP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/UDP_Packet.h"

#include <cstring>

namespace {

using PacketReader::IP::IP_Packet;
using PacketReader::IP::IP_Payload;
using PacketReader::IP::IP_PayloadData;
using PacketReader::IP::UDP::UDP_Packet;

constexpr MacAddress kOtherMac{{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}};
constexpr IPv4Address kGuestIP{{192, 0, 2, 100}};
constexpr IPv4Address kElsewhere{{198, 51, 100, 7}};

Bytes Udp(uint16_t sourcePort, uint16_t destinationPort, const Bytes& data)
{
  Bytes udp = {static_cast<uint8_t>(sourcePort >> 8), static_cast<uint8_t>(sourcePort),
               static_cast<uint8_t>(destinationPort >> 8), static_cast<uint8_t>(destinationPort),
               static_cast<uint8_t>((8 + data.size()) >> 8), static_cast<uint8_t>(8 + data.size()), 0, 0};
  udp.insert(udp.end(), data.begin(), data.end());
  return udp;
}

Bytes Frame(const MacAddress& destination, const MacAddress& source, uint16_t etherType, const Bytes& payload)
{
  Bytes frame(destination.bytes.begin(), destination.bytes.end());
  frame.insert(frame.end(), source.bytes.begin(), source.bytes.end());
  frame.push_back(static_cast<uint8_t>(etherType >> 8));
  frame.push_back(static_cast<uint8_t>(etherType));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

// `fragmentOffset` in units of 8 bytes.
Bytes Datagram(IPv4Address source, IPv4Address destination, uint8_t protocol, const Bytes& payload,
               uint16_t fragmentOffset = 0)
{
  IP_Packet ip(std::make_unique<IP_PayloadData>(payload.data(), static_cast<int32_t>(payload.size()), protocol));
  ip.sourceIP = source;
  ip.destinationIP = destination;
  ip.timeToLive = 64;
  ip.fragmentBytes[0] = static_cast<uint8_t>(fragmentOffset >> 8);
  ip.fragmentBytes[1] = static_cast<uint8_t>(fragmentOffset);
  Bytes bytes(static_cast<size_t>(ip.ByteLength()));
  int32_t offset = 0;
  ip.Serialize(bytes.data(), &offset);
  return bytes;
}

Bytes GuestFrame(IPv4Address destination, uint8_t protocol, const Bytes& payload, uint16_t fragmentOffset = 0)
{
  return Frame(NetAdapter::kInternalMAC, NetAdapter::kDefaultGuestMAC, 0x0800,
               Datagram(kGuestIP, destination, protocol, payload, fragmentOffset));
}

// Records what it is handed and answers with its scripted replies.
class FakeServer : public InternalServer
{
public:
  explicit FakeServer(std::function<void()> signal) : replySignal(std::move(signal)) {}
  void Configure(const HostAdapter* adapter, IPv4Address ip, IPv4Address, IPv4Address) override
  {
    configured.push_back({adapter, ip});
  }
  bool HandleDatagram(UDP_Packet& datagram) override
  {
    handled.push_back(datagram.sourcePort);
    return answer;
  }
  std::unique_ptr<IP_Payload> TakeReply() override
  {
    if (replies.empty())
      return nullptr;
    Bytes reply = replies.front();
    replies.erase(replies.begin());
    return std::make_unique<IP_PayloadData>(reply.data(), static_cast<int32_t>(reply.size()), 17);
  }

  std::function<void()> replySignal;
  struct Configuration
  {
    const HostAdapter* adapter;
    IPv4Address ip;
  };
  std::vector<Configuration> configured;
  // The source ports of the datagrams handed over.
  std::vector<uint16_t> handled;
  bool answer = true;
  std::vector<Bytes> replies;
};

class NetAdapterBase : public Dev9Fixture
{
protected:
  void SetUp() override
  {
    Dev9Fixture::SetUp();
    adapter = std::make_unique<RecordingAdapter>(
      false,
      [this](std::function<void()> signal) {
        auto server = std::make_unique<FakeServer>(std::move(signal));
        dhcp = server.get();
        return server;
      },
      [this](std::function<void()> signal) {
        auto server = std::make_unique<FakeServer>(std::move(signal));
        dns = server.get();
        return server;
      });
  }
  void TearDown() override
  {
    adapter.reset();
    Dev9Fixture::TearDown();
  }

  bool Send(const Bytes& frame)
  {
    NetPacket packet = PacketOf(frame);
    return adapter->send(&packet);
  }

  std::unique_ptr<RecordingAdapter> adapter;
  FakeServer* dhcp = nullptr;
  FakeServer* dns = nullptr;
};

TEST_F(NetAdapterBase, GuestMacGoesIntoTheEepromWithItsSum)
{
  EXPECT_EQ(adapter->ps2MAC, NetAdapter::kDefaultGuestMAC);
  EXPECT_EQ(dev9.eeprom[0], 0x0400);
  EXPECT_EQ(dev9.eeprom[1], 0x821F);
  EXPECT_EQ(dev9.eeprom[2], 0x3130);
  EXPECT_EQ(dev9.eeprom[3], 0xB74F);
  adapter->setMacAddress(&kOtherMac);
  EXPECT_EQ(adapter->ps2MAC, kOtherMac);
  EXPECT_EQ(dev9.eeprom[0], 0x1102);
  EXPECT_EQ(dev9.eeprom[3], static_cast<uint16_t>(0x1102 + 0x3322 + 0x5544));
}

struct AcceptCase
{
  const char* what;
  MacAddress destination;
  MacAddress source;
  int32_t length;
  bool accepted;
};
const AcceptCase kAcceptCases[] = {
  {"to the guest", NetAdapter::kDefaultGuestMAC, kOtherMac, 60, true},
  {"broadcast", NetAdapter::kBroadcastMAC, kOtherMac, 42, true},
  {"to another MAC", kOtherMac, NetAdapter::kInternalMAC, 60, false},
  {"the guest's own coming back", NetAdapter::kBroadcastMAC, NetAdapter::kDefaultGuestMAC, 60, false},
  {"shorter than a header", NetAdapter::kDefaultGuestMAC, kOtherMac, 13, false},
};

TEST_F(NetAdapterBase, AcceptsFramesForTheGuestOnly)
{
  for (const AcceptCase& c : kAcceptCases)
  {
    SCOPED_TRACE(c.what);
    NetPacket packet = PacketOf(Frame(c.destination, c.source, 0x0800, Bytes(46)));
    packet.size = 0;
    EXPECT_EQ(adapter->acceptFrame(&packet, c.length), c.accepted);
    EXPECT_EQ(packet.size, c.accepted ? c.length : 0);
  }
}

TEST_F(NetAdapterBase, InternalServersTakeWhatIsAddressedToThem)
{
  adapter->InitInternalServer(nullptr);
  ASSERT_NE(dhcp, nullptr);
  ASSERT_NE(dns, nullptr);
  // Interception off: a DHCP request goes out through the back end.
  EXPECT_FALSE(Send(GuestFrame({{255, 255, 255, 255}}, 17, Udp(68, 67, Bytes(240)))));
  EXPECT_TRUE(dhcp->handled.empty());

  g_emulator_config.DEV9.InterceptDHCP = true;
  adapter->InitInternalServer(nullptr);
  EXPECT_TRUE(Send(GuestFrame({{255, 255, 255, 255}}, 17, Udp(68, 67, Bytes(240)))));
  dhcp->answer = false;
  EXPECT_FALSE(Send(GuestFrame({{255, 255, 255, 255}}, 17, Udp(68, 67, Bytes(240)))));
  EXPECT_EQ(dhcp->handled.size(), 2u);

  EXPECT_TRUE(Send(GuestFrame(NetAdapter::kInternalServerIP, 17, Udp(5000, 53, Bytes(20)))));
  EXPECT_EQ(dns->handled, std::vector<uint16_t>{5000});
  EXPECT_EQ(adapter->ps2IP.load(), kGuestIP);

  // Anything else at the servers' address is swallowed; elsewhere it goes out.
  EXPECT_TRUE(Send(GuestFrame(NetAdapter::kInternalServerIP, 17, Udp(5000, 123, Bytes(48)))));
  EXPECT_TRUE(Send(GuestFrame(NetAdapter::kInternalServerIP, 6, Bytes(20))));
  EXPECT_FALSE(Send(GuestFrame(kElsewhere, 17, Udp(5000, 53, Bytes(20)))));
  EXPECT_FALSE(Send(Frame(NetAdapter::kBroadcastMAC, NetAdapter::kDefaultGuestMAC, 0x0806, Bytes(28))));
  EXPECT_EQ(dns->handled.size(), 1u);

  // A later fragment's data is no UDP header, whatever it looks like.
  EXPECT_FALSE(Send(GuestFrame({{255, 255, 255, 255}}, 17, Udp(68, 67, Bytes(240)), 185)));
  EXPECT_TRUE(Send(GuestFrame(NetAdapter::kInternalServerIP, 17, Udp(5001, 53, Bytes(20)), 3)));
  EXPECT_EQ(dhcp->handled.size(), 2u);
  EXPECT_EQ(dns->handled.size(), 1u);

  // A datagram that cannot be read is not the servers'.
  Bytes broken = GuestFrame(NetAdapter::kInternalServerIP, 17, Udp(5000, 53, Bytes(20)));
  broken[14] = 0x44;
  EXPECT_FALSE(Send(broken));
}

TEST_F(NetAdapterBase, ServersAreConfiguredWithTheRecordAndOverrides)
{
  LogRecorder errors;
  adapter->InitInternalServer(nullptr, true, kGuestIP);
  EXPECT_NE(errors.Text().find("DEV9: InitInternalServer() got nullptr for adapter"), std::string::npos);
  ASSERT_EQ(dhcp->configured.size(), 1u);
  EXPECT_EQ(dhcp->configured[0].ip, kGuestIP);
  ASSERT_EQ(dns->configured.size(), 1u);
  EXPECT_TRUE(dns->configured[0].ip.IsZero());
}

TEST_F(NetAdapterBase, RepliesReachTheGuestFromTheServersAddress)
{
  adapter->InitInternalServer(nullptr);
  adapter->ps2IP = kGuestIP;
  dhcp->replies.push_back(Udp(67, 68, Bytes(300, 0xD4)));
  dns->replies.push_back(Udp(53, 5000, Bytes(40, 0xD5)));

  struct Expected
  {
    IPv4Address destination;
    uint8_t fill;
  };
  for (const Expected& e : {Expected{{{255, 255, 255, 255}}, 0xD4}, Expected{kGuestIP, 0xD5}})
  {
    NetPacket packet{};
    ASSERT_TRUE(adapter->recv(&packet));
    const Bytes frame = BytesOf(packet);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 6), Bytes(adapter->ps2MAC.bytes.begin(), adapter->ps2MAC.bytes.end()));
    EXPECT_EQ(Bytes(frame.begin() + 6, frame.begin() + 12),
              Bytes(NetAdapter::kInternalMAC.bytes.begin(), NetAdapter::kInternalMAC.bytes.end()));
    std::unique_ptr<IP_Packet> ip = IP_Packet::Parse(frame.data() + 14, static_cast<int32_t>(frame.size()) - 14, false);
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->sourceIP, NetAdapter::kInternalServerIP);
    EXPECT_EQ(ip->destinationIP, e.destination);
    EXPECT_EQ(ip->protocol, 17);
    EXPECT_EQ(ip->timeToLive, 64);
    EXPECT_TRUE(ip->IsHeaderChecksumValid());
    EXPECT_EQ(frame.back(), e.fill);
  }
  NetPacket packet{};
  EXPECT_FALSE(adapter->recv(&packet));
}

TEST_F(NetAdapterBase, ReplyTooLargeForAFrameIsDroppedAndTheNextTaken)
{
  adapter->InitInternalServer(nullptr);
  dns->replies.push_back(Udp(53, 5000, Bytes(2100)));
  dns->replies.push_back(Udp(53, 5000, Bytes(10, 0x77)));
  LogRecorder errors;
  NetPacket packet{};
  ASSERT_TRUE(adapter->recv(&packet));
  EXPECT_EQ(packet.size, 14 + 20 + 18);
  EXPECT_NE(errors.Text().find("DEV9: Dropping a frame of 2142 bytes, more than 2044"), std::string::npos);
}

TEST_F(NetAdapterBase, DnsAndDhcpTrafficIsLoggedWhenAsked)
{
  g_emulator_config.DEV9.EthLogDNS = true;
  g_emulator_config.DEV9.EthLogDHCP = true;
  adapter->InitInternalServer(nullptr);
  adapter->ps2IP = kGuestIP;
  dns->replies.push_back(Udp(53, 5000, Bytes(12)));
  LogRecorder log;
  Send(GuestFrame(NetAdapter::kInternalServerIP, 17, Udp(5000, 53, Bytes(20))));
  Send(GuestFrame({{255, 255, 255, 255}}, 17, Udp(68, 67, Bytes(240))));
  NetPacket packet{};
  adapter->recv(&packet);
  const std::string text = log.Text();
  EXPECT_NE(text.find("DEV9: DNS: Packet Sent To 192.0.2.1"), std::string::npos) << text;
  EXPECT_NE(text.find("DEV9: DHCP: Packet Sent To 255.255.255.255"), std::string::npos) << text;
  EXPECT_NE(text.find("DEV9: DNS: Packet Sent From 192.0.2.1"), std::string::npos) << text;
}

} // namespace
