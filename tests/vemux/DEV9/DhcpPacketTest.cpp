// DHCP messages: the option area as read and written, the message length, the options' sizes and
// the DHCP log of scapy's messages.
#include "PacketLayers.h"
#include "WrittenBytes.h"
#include "common/LogRecorder.h"

#include "vemux/DEV9/PacketReader/IP/UDP/DHCP/DHCP_Options.h"

#include <gtest/gtest.h>

namespace {

using namespace PacketReader;
using namespace PacketReader::IP;
using namespace PacketReader::IP::UDP::DHCP;
using Bytes = std::vector<uint8_t>;

// The 240 fixed bytes of a request (cookie included) followed by `options`.
Bytes Message(const Bytes& options)
{
  Bytes message(240 + options.size());
  message[0] = 1;
  message[1] = 1;
  message[2] = 6;
  message[236] = 0x63;
  message[237] = 0x82;
  message[238] = 0x53;
  message[239] = 0x63;
  std::copy(options.begin(), options.end(), message.begin() + 240);
  return message;
}

std::unique_ptr<DHCP_Packet> ReadDhcp(const Bytes& message)
{
  return DHCP_Packet::Parse(message.data(), static_cast<int32_t>(message.size()));
}

std::vector<int> Codes(const DHCP_Packet& dhcp)
{
  std::vector<int> codes;
  for (const std::unique_ptr<BaseOption>& option : dhcp.options)
    codes.push_back(option->OptionCode());
  return codes;
}

struct OptionAreaCase
{
  const char* what;
  Bytes options;
  std::vector<int> codes;
  std::string errors;
};

TEST(DhcpMessage, OptionAreaIsClosedAsItEnds)
{
  const std::string unexpectedEnd = "DEV9: DHCP_Packet: Unexpected end of packet\n";
  Bytes discover = {53, 1, 1, 55, 3, 1, 3, 6, 255};
  discover.resize(60);
  const OptionAreaCase cases[] = {
    {"a 300-byte discover ending with the end option", discover, {53, 55, 255}, ""},
    {"no end option after a whole option", {53, 1, 1}, {53, 0}, unexpectedEnd},
    {"a pad on the last byte", {53, 1, 1, 0}, {53, 255}, unexpectedEnd},
    {"no options at all", {}, {255}, unexpectedEnd},
    {"an option running past the bytes is left out", {53, 1, 1, 51, 4, 0, 0}, {53, 0}, unexpectedEnd},
    {"vendor specific (43) is unknown and left out",
     {43, 2, 9, 9, 53, 1, 3, 255},
     {53, 255},
     "DEV9: DHCP_Packet: Got Unknown Option 43 with len 2\n"},
    {"a subnet mask shorter than an address is left out",
     {1, 2, 255, 255, 255},
     {255},
     "DEV9: DHCP_Packet: Option 1 with len 2 too short, dropping\n"},
  };
  for (const OptionAreaCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    Bytes message = Message(c.options);
    message.shrink_to_fit();
    LogRecorder errors;
    std::unique_ptr<DHCP_Packet> dhcp = ReadDhcp(message);
    ASSERT_NE(dhcp, nullptr);
    EXPECT_EQ(Codes(*dhcp), c.codes);
    EXPECT_EQ(errors.Text(), c.errors);
  }
}

TEST(DhcpMessage, MessageIsPaddedToItsLengthAndOptionsPastItAreLeftOut)
{
  DHCP_Packet dhcp;
  dhcp.op = 2;
  dhcp.transactionID = 0xAABBCCDD;
  dhcp.magicCookie = 0x63825363;
  dhcp.options.push_back(std::make_unique<DHCPopMSG>(uint8_t{2}));
  dhcp.options.push_back(std::make_unique<DHCPopEND>());
  Bytes bytes = Written(dhcp);
  ASSERT_EQ(bytes.size(), 548u);
  EXPECT_EQ(Bytes(bytes.begin() + 240, bytes.begin() + 244), (Bytes{53, 1, 2, 255}));
  EXPECT_EQ(Bytes(bytes.begin() + 244, bytes.end()), Bytes(304, 0));
  EXPECT_EQ(Bytes(bytes.begin() + 44, bytes.begin() + 236), Bytes(192, 0));

  // 240 + 3 + 250 + 55 reaches 548: the third option and all after it give way to one end byte.
  DHCP_Packet full;
  full.options.push_back(std::make_unique<DHCPopMSG>(uint8_t{2}));
  full.options.push_back(std::make_unique<DHCPopClientID>(Bytes(248, 0x11)));
  full.options.push_back(std::make_unique<DHCPopHostName>(std::string(53, 'h')));
  full.options.push_back(std::make_unique<DHCPopEND>());
  LogRecorder errors;
  bytes = Written(full);
  EXPECT_EQ(errors.Text(), "DEV9: DHCP_Packet: Oversized DHCP packet not handled\n");
  EXPECT_EQ(bytes[493], 255);
  EXPECT_EQ(Bytes(bytes.begin() + 494, bytes.end()), Bytes(54, 0));

  full.maxLength = 1024;
  EXPECT_EQ(full.ByteLength(), 996);
  EXPECT_EQ(Written(full)[548], 255);
}

TEST(DhcpMessage, PartialAddressesAndLongListsAreCut)
{
  // Routers with 9 data bytes: two addresses, written back in 10 bytes.
  std::unique_ptr<DHCP_Packet> dhcp = ReadDhcp(Message({3, 9, 10, 0, 0, 1, 10, 0, 0, 2, 10, 255}));
  ASSERT_NE(dhcp, nullptr);
  auto& routers = dynamic_cast<DHCPopRouter&>(*dhcp->options[0]);
  ASSERT_EQ(routers.Addresses().size(), 2u);
  EXPECT_EQ(routers.Addresses()[1], (IPv4Address{{10, 0, 0, 2}}));
  EXPECT_EQ(routers.ByteLength(), 10);

  // An encoding must fit its length byte: texts and lists keep whole entries within 255 bytes.
  LogRecorder errors;
  DHCPopDnsName name(std::string(300, 'n'));
  EXPECT_EQ(name.Value().size(), 253u);
  EXPECT_EQ(name.ByteLength(), 255);
  DHCPopDNS servers(std::vector<IPv4Address>(70, IPv4Address{{10, 0, 0, 53}}));
  EXPECT_EQ(servers.Addresses().size(), 63u);
  EXPECT_EQ(servers.ByteLength(), 254);
  EXPECT_EQ(errors.Text(), "DEV9: DHCPopDnsName: Name too long\nDEV9: DHCP: Option 6 cut to 252 bytes\n");

  // A client identifier of 255 bytes as received keeps 253.
  Bytes longId = {61, 255};
  longId.resize(257, 0x42);
  longId.push_back(255);
  dhcp = ReadDhcp(Message(longId));
  ASSERT_NE(dhcp, nullptr);
  EXPECT_EQ(dynamic_cast<DHCPopClientID&>(*dhcp->options[0]).Value().size(), 253u);
  EXPECT_EQ(Codes(*dhcp), (std::vector<int>{61, 255}));
}

std::vector<std::string> LoggedLines(IPv4Address host, const Frame& frame)
{
  std::unique_ptr<FrameLayers> layers = ReadLayers(frame);
  EXPECT_NE(layers->udp, nullptr);
  LogRecorder log;
  LogDhcpPacket(host, *layers->udp);
  std::vector<std::string> lines;
  std::string text = log.Text();
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

TEST(DhcpLog, ScapysDiscoverIsLoggedFieldByField)
{
  std::vector<Frame> frames;
  ASSERT_TRUE(ReadPcap(kFixtures + "/dhcp-log.pcap", &frames));
  ASSERT_EQ(frames.size(), 2u);
  const std::vector<std::string> expected = {
    "DEV9: DHCP: Host PC IP is 10.0.0.5",
    "DEV9: DHCP: Op Request (1)",
    "DEV9: DHCP: Hardware Type Ethernet (1)",
    "DEV9: DHCP: Hardware Address Length 6",
    "DEV9: DHCP: Hops 0",
    "DEV9: DHCP: Transaction ID 16909060",
    "DEV9: DHCP: Seconds 3",
    "DEV9: DHCP: Flags 0x8000",
    "DEV9: DHCP: Client IP 0.0.0.0",
    "DEV9: DHCP: Your IP 0.0.0.0",
    "DEV9: DHCP: Server IP 0.0.0.0",
    "DEV9: DHCP: Gateway IP 0.0.0.0",
    "DEV9: DHCP: Client Hardware Address 00:04:1F:82:30:31",
    "DEV9: DHCP: Magic Cookie 0x63825363",
    "DEV9: DHCP: Options Count 8",
    "DEV9: DHCP: Option Message Type (53)",
    "DEV9: DHCP: Option Size 3",
    "DEV9: DHCP: Message DHCP Discover (1)",
    "DEV9: DHCP: Option Client ID (61)",
    "DEV9: DHCP: Option Size 9",
    "DEV9: DHCP: Client ID 01:00:04:1F:82:30:31",
    "DEV9: DHCP: Option Host Name (12)",
    "DEV9: DHCP: Option Size 7",
    "DEV9: DHCP: Host Name vemux",
    "DEV9: DHCP: Option Request List (55)",
    "DEV9: DHCP: Option Size 8",
    "DEV9: DHCP: Request Count 6",
    "DEV9: DHCP: Requested Subnet (1)",
    "DEV9: DHCP: Requested Routers (3)",
    "DEV9: DHCP: Requested DNS (6)",
    "DEV9: DHCP: Requested DNS Name (15)",
    "DEV9: DHCP: Requested Broadcast IP (28)",
    "DEV9: DHCP: Requested Unknown (42)",
    "DEV9: DHCP: Option NetBIOS Type (46)",
    "DEV9: DHCP: Option Size 3",
    "DEV9: DHCP: NetBIOS B-Node False",
    "DEV9: DHCP: NetBIOS P-Node False",
    "DEV9: DHCP: NetBIOS M-Node False",
    "DEV9: DHCP: NetBIOS H-Node True",
    "DEV9: DHCP: Option Max Message Size (57)",
    "DEV9: DHCP: Option Size 4",
    "DEV9: DHCP: Max Message Size 1500",
    "DEV9: DHCP: Option IP Lease Time (51)",
    "DEV9: DHCP: Option Size 6",
    "DEV9: DHCP: IP Least Time 3600",
    "DEV9: DHCP: Option End (255)",
    "DEV9: DHCP: Option Size 1",
  };
  EXPECT_EQ(LoggedLines({{10, 0, 0, 5}}, frames[0]), expected);
}

TEST(DhcpLog, ScapysAckIsLoggedWithSixteenHardwareAddressBytesAtMost)
{
  std::vector<Frame> frames;
  ASSERT_TRUE(ReadPcap(kFixtures + "/dhcp-log.pcap", &frames));
  ASSERT_EQ(frames.size(), 2u);
  const std::vector<std::string> expected = {
    "DEV9: DHCP: Host PC IP is 0.0.0.0",
    "DEV9: DHCP: Op Reply (2)",
    "DEV9: DHCP: Hardware Type IEEE 802 (6)",
    "DEV9: DHCP: Hardware Address Length 20",
    "DEV9: DHCP: Hops 1",
    "DEV9: DHCP: Transaction ID -2",
    "DEV9: DHCP: Seconds 0",
    "DEV9: DHCP: Flags 0x0000",
    "DEV9: DHCP: Client IP 0.0.0.0",
    "DEV9: DHCP: Your IP 192.168.1.10",
    "DEV9: DHCP: Server IP 192.0.2.1",
    "DEV9: DHCP: Gateway IP 0.0.0.0",
    "DEV9: DHCP: Client Hardware Address 00:01:02:03:04:05:06:07:08:09:0A:0B:0C:0D:0E:0F",
    "DEV9: DHCP: Magic Cookie 0x63825363",
    "DEV9: DHCP: Options Count 13",
    "DEV9: DHCP: Option Message Type (53)",
    "DEV9: DHCP: Option Size 3",
    "DEV9: DHCP: Message DHCP ACK (5)",
    "DEV9: DHCP: Option Subnet (1)",
    "DEV9: DHCP: Option Size 6",
    "DEV9: DHCP: Subnet 255.255.255.0",
    "DEV9: DHCP: Option Routers (3)",
    "DEV9: DHCP: Option Size 10",
    "DEV9: DHCP: Routers Count 2",
    "DEV9: DHCP: Router 192.168.1.1",
    "DEV9: DHCP: Router 192.168.1.2",
    "DEV9: DHCP: Option DNS (6)",
    "DEV9: DHCP: Option Size 6",
    "DEV9: DHCP: DNS Count 1",
    "DEV9: DHCP: DNS 192.0.2.1",
    "DEV9: DHCP: Option DNS Name (15)",
    "DEV9: DHCP: Option Size 7",
    "DEV9: DHCP: Domain Name VEMUX",
    "DEV9: DHCP: Option Broadcast IP (28)",
    "DEV9: DHCP: Option Size 6",
    "DEV9: DHCP: Broadcast IP 192.168.1.255",
    "DEV9: DHCP: Option Server IP (54)",
    "DEV9: DHCP: Option Size 6",
    "DEV9: DHCP: Server IP 192.0.2.1",
    "DEV9: DHCP: Option Renewal Time T1 (58)",
    "DEV9: DHCP: Option Size 6",
    "DEV9: DHCP: Renewal Time (T1) 43200",
    "DEV9: DHCP: Option Rebinding Time T2 (59)",
    "DEV9: DHCP: Option Size 6",
    "DEV9: DHCP: Rebinding Time (T2) 75600",
    "DEV9: DHCP: Option Message String (56)",
    "DEV9: DHCP: Option Size 6",
    "DEV9: DHCP: Message fine",
    "DEV9: DHCP: Option Class ID (60)",
    "DEV9: DHCP: Option Size 9",
    "DEV9: DHCP: Class ID console",
    "DEV9: DHCP: Option Nop (0)",
    "DEV9: DHCP: Option Size 1",
    "DEV9: DHCP: Option End (255)",
    "DEV9: DHCP: Option Size 1",
  };
  EXPECT_EQ(LoggedLines({}, frames[1]), expected);
}

} // namespace
