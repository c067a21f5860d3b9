// DNS messages: names read with compression and written without it, the counts, the record data
// as it stands, and the DNS log of scapy's response.
#include "JoinedBytes.h"
#include "PacketLayers.h"
#include "WrittenBytes.h"
#include "common/LogRecorder.h"

#include <gtest/gtest.h>

namespace {

using namespace PacketReader::IP::UDP::DNS;
using Bytes = std::vector<uint8_t>;

std::unique_ptr<DNS_Packet> ReadDns(const Bytes& message)
{
  return DNS_Packet::Parse(message.data(), static_cast<int32_t>(message.size()));
}

// Header with identifier 0x1234, RD set, and the four counts.
Bytes Header(uint8_t questions, uint8_t answers, uint8_t authorities = 0, uint8_t additional = 0)
{
  return {0x12, 0x34, 0x01, 0x00, 0, questions, 0, answers, 0, authorities, 0, additional};
}

const Bytes kWwwExampleCom = {3, 'w', 'w', 'w', 7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 3, 'c', 'o', 'm', 0};

TEST(DnsMessage, QueryReadsItsNameAndWritesBackTheSameBytes)
{
  const Bytes query = Header(1, 0) + kWwwExampleCom + kTypeAClassIn;
  ASSERT_EQ(query.size(), 33u);
  std::unique_ptr<DNS_Packet> dns = ReadDns(query);
  ASSERT_NE(dns, nullptr);
  ASSERT_EQ(dns->questions.size(), 1u);
  EXPECT_EQ(dns->questions[0].name, "www.example.com");
  EXPECT_EQ(dns->questions[0].entryType, 1);
  EXPECT_EQ(dns->questions[0].entryClass, 1);
  EXPECT_EQ(dns->id, 0x1234);
  EXPECT_TRUE(dns->GetRD());
  EXPECT_FALSE(dns->GetQR());
  EXPECT_EQ(Written(*dns), query);
}

TEST(DnsMessage, CompressedNamesAreReadWholeAndWrittenUncompressed)
{
  // Answer 1: a pointer to the question's name. Answer 2: "cdn" then a pointer to "example.com".
  // Its CNAME data holds a pointer, copied as it stands.
  const Bytes response = Header(1, 2) + kWwwExampleCom + kTypeAClassIn +
                         Bytes{0xC0, 12, 0, 5, 0, 1, 0, 0, 0, 60, 0, 2, 0xC0, 16} +
                         Bytes{3, 'c', 'd', 'n', 0xC0, 16, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 192, 168, 1, 1};
  std::unique_ptr<DNS_Packet> dns = ReadDns(response);
  ASSERT_NE(dns, nullptr);
  ASSERT_EQ(dns->answers.size(), 2u);
  EXPECT_EQ(dns->answers[0].name, "www.example.com");
  EXPECT_EQ(dns->answers[0].data, (Bytes{0xC0, 16}));
  EXPECT_EQ(dns->answers[0].timeToLive, 60u);
  EXPECT_EQ(dns->answers[1].name, "cdn.example.com");
  EXPECT_EQ(dns->answers[1].data, (Bytes{192, 168, 1, 1}));

  const Bytes written = Written(*dns);
  EXPECT_EQ(written.size(), response.size() + 15 + 11);
  std::unique_ptr<DNS_Packet> back = ReadDns(written);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->answers[1].name, "cdn.example.com");
}

TEST(DnsMessage, RootNameIsEmptyAndCountsAreTheListSizes)
{
  std::unique_ptr<DNS_Packet> dns = ReadDns(Header(1, 0) + Bytes{0} + Bytes{0, 2, 0, 1});
  ASSERT_NE(dns, nullptr);
  EXPECT_EQ(dns->questions[0].name, "");
  EXPECT_EQ(dns->questions[0].ByteLength(), 5);

  dns->questions.push_back(dns->questions[0]);
  dns->additional.emplace_back("a.b", 1, 1, Bytes{1, 2, 3, 4}, 10800);
  const Bytes written = Written(*dns);
  EXPECT_EQ(Bytes(written.begin() + 4, written.begin() + 12), (Bytes{0, 2, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(Bytes(written.begin() + 12, written.begin() + 17), (Bytes{0, 0, 2, 0, 1}));
  EXPECT_EQ(written.size(), 12u + 5 + 5 + (5 + 4 + 6 + 4));
}

TEST(DnsMessage, FlagSettersChangeTheirOwnBits)
{
  DNS_Packet dns;
  dns.SetQR(true);
  dns.SetOpCode(5);
  dns.SetRA(true);
  dns.SetRCode(2);
  dns.SetTC(true);
  dns.SetTC(false);
  const Bytes bytes = Written(dns);
  EXPECT_EQ(bytes[2], 0x80 | 5 << 3);
  EXPECT_EQ(bytes[3], 0x82);
  EXPECT_EQ(dns.GetOpCode(), 5);
  EXPECT_EQ(dns.GetRCode(), 2);
  EXPECT_EQ(dns.GetZ(), 0);
}

TEST(DnsLog, ScapysCompressedResponseIsLoggedFieldByField)
{
  std::vector<Frame> frames;
  ASSERT_TRUE(ReadPcap(kFixtures + "/dns-log.pcap", &frames));
  std::unique_ptr<FrameLayers> layers = ReadLayers(frames.at(0));
  ASSERT_NE(layers->udp, nullptr);
  LogRecorder log;
  LogDnsPacket(*layers->udp);
  EXPECT_EQ(log.Text(), "DEV9: DNS: ID 4660\n"
                        "DEV9: DNS: Is Response? True\n"
                        "DEV9: DNS: OpCode Query (0)\n"
                        "DEV9: DNS: Is Authoritative (not cached)? False\n"
                        "DEV9: DNS: Is Truncated? False\n"
                        "DEV9: DNS: Recursion Desired? True\n"
                        "DEV9: DNS: Recursion Available? True\n"
                        "DEV9: DNS: Zero 0\n"
                        "DEV9: DNS: Authenticated Data? False\n"
                        "DEV9: DNS: Checking Disabled? False\n"
                        "DEV9: DNS: Result NoError (0)\n"
                        "DEV9: DNS: Question Count 1\n"
                        "DEV9: DNS: Answer Count 2\n"
                        "DEV9: DNS: Authority Count 0\n"
                        "DEV9: DNS: Additional Count 1\n"
                        "DEV9: DNS: Q0 Name www.example.test\n"
                        "DEV9: DNS: Q0 Type 1\n"
                        "DEV9: DNS: Q0 Class 1\n"
                        "DEV9: DNS: Ans0 Name www.example.test\n"
                        "DEV9: DNS: Ans0 Type 5\n"
                        "DEV9: DNS: Ans0 Class 1\n"
                        "DEV9: DNS: Ans0 TTL 60\n"
                        "DEV9: DNS: Ans0 Data 192:16\n"
                        "DEV9: DNS: Ans1 Name example.test\n"
                        "DEV9: DNS: Ans1 Type 1\n"
                        "DEV9: DNS: Ans1 Class 1\n"
                        "DEV9: DNS: Ans1 TTL 300\n"
                        "DEV9: DNS: Ans1 Data 192:168:1:1\n"
                        "DEV9: DNS: Add0 Name example.test\n"
                        "DEV9: DNS: Add0 Type 16\n"
                        "DEV9: DNS: Add0 Class 1\n"
                        "DEV9: DNS: Add0 TTL 5\n"
                        "DEV9: DNS: Add0 Data 2:104:105\n");
}

} // namespace
