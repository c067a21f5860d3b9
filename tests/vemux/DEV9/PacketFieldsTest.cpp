// Every packet class against scapy: 1000 random valid frames of each protocol, built by scapy, read
// into fields equal to the ones scapy reads, with right checksums, written back as they came (a
// DHCP message padded to its length, a DNS message without compression) and copied.
#include "PacketLayers.h"
#include "WrittenBytes.h"

#include "vemux/DEV9/PacketReader/IP/UDP/DHCP/DHCP_Options.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

using namespace PacketReader;
using namespace PacketReader::IP;

using Bytes = std::vector<uint8_t>;

// The object written, and its copy written, are `expected`.
template <typename Object>
void ExpectWrittenAndCopied(Object& object, const Bytes& expected)
{
  EXPECT_EQ(Written(object), expected);
  auto copy = object.Duplicate();
  EXPECT_EQ(Written(*copy), expected);
}

Bytes BytesAt(const uint8_t* bytes, int32_t count)
{
  return Bytes(bytes, bytes + count);
}

std::string Join(const std::vector<std::string>& tokens)
{
  std::string line;
  for (const std::string& token : tokens)
    line += (line.empty() ? "" : " ") + token;
  return line;
}

std::string OptionHex(BaseOption& option)
{
  Bytes bytes(option.ByteLength());
  int32_t offset = 0;
  option.Serialize(bytes.data(), &offset);
  return Hex(bytes.data(), bytes.size());
}

std::string EthernetFields(FrameLayers& f, const Frame& frame)
{
  EthernetPacket& e = *f.ethernet;
  NetPacket written{};
  EXPECT_TRUE(e.WriteTo(&written));
  EXPECT_EQ(Bytes(written.buffer, written.buffer + written.size), frame);
  return Join({Hex(e.destinationMAC.bytes.data(), 6), Hex(e.sourceMAC.bytes.data(), 6), std::to_string(e.protocol),
               std::to_string(e.CarriedPayload()->ByteLength())});
}

std::string ArpFields(FrameLayers& f, const Frame& frame)
{
  ARP::ARP_Packet& a = *f.arp;
  ExpectWrittenAndCopied(a, Bytes(frame.begin() + 14, frame.begin() + 14 + a.ByteLength()));
  auto hex = [](const std::vector<uint8_t>& address) { return Hex(address.data(), address.size()); };
  return Join({std::to_string(a.hardwareType), std::to_string(a.protocol), std::to_string(a.HardwareAddressLength()),
               std::to_string(a.ProtocolAddressLength()), std::to_string(a.op), hex(a.senderHardwareAddress),
               hex(a.senderProtocolAddress), hex(a.targetHardwareAddress), hex(a.targetProtocolAddress)});
}

// The transport bytes of the frame, and checks that the transport object's checksum is right.
Bytes TransportBytes(FrameLayers& f, IP_Payload& transport)
{
  EXPECT_TRUE(transport.IsChecksumValid(f.ip->sourceIP, f.ip->destinationIP));
  IP_Payload* carried = f.ip->CarriedPayload();
  return BytesAt(BorrowedBytes(carried), carried->ByteLength());
}

std::string IcmpFields(FrameLayers& f, const Frame&)
{
  ICMP::ICMP_Packet& i = *f.icmp;
  ExpectWrittenAndCopied(i, TransportBytes(f, i));
  return Join({std::to_string(i.type), std::to_string(i.code), std::to_string(i.checksum), Hex(i.headerData, 4),
               std::to_string(i.CarriedPayload()->ByteLength())});
}

std::string UdpFields(FrameLayers& f, const Frame&)
{
  UDP::UDP_Packet& u = *f.udp;
  ExpectWrittenAndCopied(u, TransportBytes(f, u));
  return Join({std::to_string(u.sourcePort), std::to_string(u.destinationPort), std::to_string(u.ByteLength()),
               std::to_string(u.checksum), std::to_string(u.CarriedPayload()->ByteLength())});
}

std::string TcpFields(FrameLayers& f, const Frame&)
{
  TCP::TCP_Packet& t = *f.tcp;
  // The offset byte as read, before writing refreshes it.
  std::vector<std::string> tokens = {
    std::to_string(t.sourcePort),     std::to_string(t.destinationPort), std::to_string(t.sequenceNumber),
    std::to_string(t.acknowledgementNumber), std::to_string(t.DataOffsetByte()), std::to_string(t.FlagsByte()),
    std::to_string(t.windowSize),     std::to_string(t.checksum),        std::to_string(t.urgentPointer),
    std::to_string(t.CarriedPayload()->ByteLength())};
  for (const std::unique_ptr<BaseOption>& option : t.options)
    tokens.push_back(OptionHex(*option));
  ExpectWrittenAndCopied(t, TransportBytes(f, t));
  return Join(tokens);
}

std::string DhcpFields(FrameLayers& f, const Frame&)
{
  UDP::DHCP::DHCP_Packet& d = *f.dhcp;
  std::vector<std::string> tokens = {
    std::to_string(d.op),      std::to_string(d.hardwareType), std::to_string(d.hardwareAddressLength),
    std::to_string(d.hops),    std::to_string(d.transactionID), std::to_string(d.seconds),
    std::to_string(d.flags),   d.clientIP.ToString(),           d.yourIP.ToString(),
    d.serverIP.ToString(),     d.gatewayIP.ToString(),          Hex(d.clientHardwareAddress, 16),
    std::to_string(d.magicCookie)};
  for (const std::unique_ptr<BaseOption>& option : d.options)
    tokens.push_back(OptionHex(*option));
  // The message as it came, padded with zeros to 576 - 28 bytes.
  Payload* message = f.udp->CarriedPayload();
  Bytes expected = BytesAt(BorrowedBytes(message), message->ByteLength());
  EXPECT_LE(expected.size(), 548u);
  expected.resize(548);
  ExpectWrittenAndCopied(d, expected);
  return Join(tokens);
}

std::string DnsTokens(UDP::DNS::DNS_Packet& d)
{
  std::vector<std::string> tokens;
  for (int value : {int(d.id), int(d.GetQR()), int(d.GetOpCode()), int(d.GetAA()), int(d.GetTC()), int(d.GetRD()),
                    int(d.GetRA()), int(d.GetZ()), int(d.GetAD()), int(d.GetCD()), int(d.GetRCode())})
    tokens.push_back(std::to_string(value));
  for (const UDP::DNS::DNS_QuestionEntry& q : d.questions)
    tokens.push_back(fmt::format("Q:{}:{}:{}", q.name, q.entryType, q.entryClass));
  for (auto [section, records] : {std::pair{"AN", &d.answers}, std::pair{"NS", &d.authorities},
                                  std::pair{"AR", &d.additional}})
    for (const UDP::DNS::DNS_ResponseEntry& r : *records)
    {
      const std::string data = r.data.empty() ? "" : Hex(r.data.data(), r.data.size());
      tokens.push_back(
        fmt::format("{}:{}:{}:{}:{}:{}", section, r.name, r.entryType, r.entryClass, r.timeToLive, data));
    }
  return Join(tokens);
}

std::string DnsFields(FrameLayers& f, const Frame&)
{
  UDP::DNS::DNS_Packet& d = *f.dns;
  // Written without compression: read back, the same message.
  const Bytes written = Written(d);
  std::unique_ptr<UDP::DNS::DNS_Packet> back =
    UDP::DNS::DNS_Packet::Parse(written.data(), static_cast<int32_t>(written.size()));
  EXPECT_NE(back, nullptr);
  if (back)
  {
    EXPECT_EQ(DnsTokens(*back), DnsTokens(d));
  }
  ExpectWrittenAndCopied(d, written);
  return DnsTokens(d);
}

struct Protocol
{
  const char* name;
  // The layer the protocol's frames must carry.
  std::function<bool(FrameLayers&)> present;
  std::function<std::string(FrameLayers&, const Frame&)> fields;
};

void ExpectScapysFields(const Protocol& protocol)
{
  std::vector<Frame> frames;
  ASSERT_TRUE(ReadPcap(kFixtures + "/" + protocol.name + ".pcap", &frames));
  std::ifstream lines(kFixtures + "/" + protocol.name + ".fields");
  ASSERT_EQ(frames.size(), 1000u);
  for (size_t i = 0; i < frames.size(); i++)
  {
    SCOPED_TRACE(fmt::format("{} frame {}", protocol.name, i));
    std::string expected;
    ASSERT_TRUE(std::getline(lines, expected));
    std::unique_ptr<FrameLayers> layers = ReadLayers(frames[i]);
    ASSERT_NE(layers, nullptr);
    ASSERT_TRUE(protocol.present(*layers));
    EXPECT_EQ(protocol.fields(*layers, frames[i]), expected);
  }
}

TEST(PacketFieldsAgainstScapy, EthernetFrames)
{
  ExpectScapysFields({"ethernet", [](FrameLayers& f) { return f.ethernet != nullptr; }, EthernetFields});
}

TEST(PacketFieldsAgainstScapy, ArpPackets)
{
  ExpectScapysFields({"arp", [](FrameLayers& f) { return f.arp != nullptr; }, ArpFields});
}

TEST(PacketFieldsAgainstScapy, IcmpMessages)
{
  ExpectScapysFields({"icmp", [](FrameLayers& f) { return f.icmp != nullptr; }, IcmpFields});
}

TEST(PacketFieldsAgainstScapy, UdpDatagrams)
{
  ExpectScapysFields({"udp-datagrams", [](FrameLayers& f) { return f.udp != nullptr; }, UdpFields});
}

TEST(PacketFieldsAgainstScapy, TcpSegments)
{
  ExpectScapysFields({"tcp", [](FrameLayers& f) { return f.tcp != nullptr; }, TcpFields});
}

TEST(PacketFieldsAgainstScapy, DhcpMessages)
{
  ExpectScapysFields({"dhcp", [](FrameLayers& f) { return f.dhcp != nullptr; }, DhcpFields});
}

TEST(PacketFieldsAgainstScapy, DnsMessages)
{
  ExpectScapysFields({"dns", [](FrameLayers& f) { return f.dns != nullptr; }, DnsFields});
}

} // namespace
