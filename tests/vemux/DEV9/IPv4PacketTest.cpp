// IPv4 datagrams: scapy's datagrams with random options read and written back byte for byte,
// datagrams built here, and malformed headers, which are dropped without reading outside them.
#include "PcapFile.h"
#include "common/LogRecorder.h"

#include "vemux/DEV9/PacketReader/IP/IP_Packet.h"

#include <gtest/gtest.h>

namespace {

using namespace PacketReader::IP;

std::vector<uint8_t> Serialized(IP_Packet& packet)
{
  std::vector<uint8_t> bytes(static_cast<size_t>(packet.ByteLength()));
  int32_t offset = 0;
  packet.Serialize(bytes.data(), &offset);
  EXPECT_EQ(offset, static_cast<int32_t>(bytes.size()));
  return bytes;
}

TEST(IPv4Packet, ScapysDatagramsReadAndWriteBackUnchanged)
{
  std::vector<Frame> frames;
  ASSERT_TRUE(ReadPcap(kFixtures + "/ipv4-options.pcap", &frames));
  ASSERT_EQ(frames.size(), 500u);
  int withOptions = 0;
  for (size_t i = 0; i < frames.size(); i++)
  {
    SCOPED_TRACE(i);
    const std::vector<uint8_t> datagram(frames[i].begin() + 14, frames[i].end());
    std::unique_ptr<IP_Packet> ip = IP_Packet::Parse(datagram.data(), static_cast<int32_t>(datagram.size()), false);
    ASSERT_NE(ip, nullptr);
    EXPECT_TRUE(ip->IsHeaderChecksumValid());
    withOptions += !ip->options.empty();
    EXPECT_EQ(Serialized(*ip), datagram);
    // A copy no longer needs the bytes it was read from.
    std::unique_ptr<PacketReader::Payload> copy = ip->Duplicate();
    ip.reset();
    std::vector<uint8_t> again(datagram.size());
    int32_t offset = 0;
    copy->Serialize(again.data(), &offset);
    EXPECT_EQ(again, datagram);
  }
  EXPECT_GT(withOptions, 300);
}

TEST(IPv4Packet, KnownOptionsAreReadIntoTheirClasses)
{
  // NOP, router alert 0x1234, an unknown option of length 3, end of list.
  std::vector<uint8_t> bytes = {0x47, 0x00, 0x00, 0x1E, 0x12, 0x34, 0x40, 0x00, 0x40, 0xFD, 0x00, 0x00, 10,  0, 0,
                                1,    10,   0,    0,    2,    0x01, 0x94, 0x04, 0x12, 0x34, 0x99, 0x03, 0xAB, 0x00, 0xEE};
  std::unique_ptr<IP_Packet> ip = IP_Packet::Parse(bytes.data(), static_cast<int32_t>(bytes.size()), false);
  ASSERT_NE(ip, nullptr);
  ASSERT_EQ(ip->options.size(), 3u);
  EXPECT_EQ(ip->options[0]->OptionCode(), 1);
  ASSERT_NE(dynamic_cast<IPopRouterAlert*>(ip->options[1].get()), nullptr);
  EXPECT_EQ(static_cast<IPopRouterAlert&>(*ip->options[1]).Value(), 0x1234);
  auto* unknown = dynamic_cast<IPopUnk*>(ip->options[2].get());
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->Data(), std::vector<uint8_t>{0xAB});
  EXPECT_EQ(ip->HeaderLength(), 28);
  EXPECT_EQ(ip->CarriedPayload()->ByteLength(), 2);
  EXPECT_EQ(ip->identification, 0x1234);
  EXPECT_EQ(ip->fragmentBytes[0], 0x40);
  EXPECT_EQ(ip->timeToLive, 0x40);
  EXPECT_EQ(ip->protocol, 0xFD);
}

TEST(IPv4Packet, BuiltPacketGetsVersionLengthsAndChecksum)
{
  const uint8_t data[] = {1, 2, 3};
  IP_Packet ip(std::make_unique<IP_PayloadData>(data, 3, 17));
  EXPECT_EQ(ip.protocol, 17);
  EXPECT_EQ(ip.timeToLive, 0);
  ip.options.push_back(std::make_unique<IPopUnk>(0x99, 3, data));
  ip.headerChecksum = 0xDEAD;
  std::vector<uint8_t> bytes = Serialized(ip);
  ASSERT_EQ(bytes.size(), 27u);
  EXPECT_EQ(bytes[0], 0x46);
  EXPECT_EQ(bytes[3], 27);
  EXPECT_EQ(bytes[23], 0); // padding of the 3-byte option
  std::unique_ptr<IP_Packet> back = IP_Packet::Parse(bytes.data(), 27, false);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->IsHeaderChecksumValid());
  back->headerChecksum ^= 1;
  EXPECT_FALSE(back->IsHeaderChecksumValid());
}

TEST(IPv4Packet, OtherVersionsAreRefusedWithALine)
{
  std::vector<uint8_t> bytes = {0x65, 0, 0, 20, 0, 0, 0, 0, 64, 253, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  LogRecorder errors;
  EXPECT_EQ(IP_Packet::Parse(bytes.data(), 20, false), nullptr);
  EXPECT_EQ(errors.Text(), "DEV9: IP_Packet: Version 6, dropping\n");
}

TEST(IPv4Packet, TotalLengthBeyondTheBytesIsCutToThem)
{
  std::vector<uint8_t> bytes = {0x45, 0, 0, 100, 0, 0, 0, 0, 64, 253, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0xA, 0xB, 0xC};
  {
    LogRecorder errors;
    std::unique_ptr<IP_Packet> ip = IP_Packet::Parse(bytes.data(), 23, false);
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->CarriedPayload()->ByteLength(), 3);
    EXPECT_NE(errors.Text().find("DEV9: IP_Packet: Unexpected Length"), std::string::npos);
  }
  LogRecorder errors;
  ASSERT_NE(IP_Packet::Parse(bytes.data(), 23, true), nullptr);
  EXPECT_EQ(errors.Text(), "");

  // Bytes after the total length are not the payload's.
  bytes[3] = 21;
  EXPECT_EQ(IP_Packet::Parse(bytes.data(), 23, false)->CarriedPayload()->ByteLength(), 1);
}

struct MalformedDatagram
{
  const char* what;
  std::vector<uint8_t> bytes;
};

// A 20-byte header with the given first byte, total length and bytes behind it.
std::vector<uint8_t> Ipv4Header(uint8_t first, uint16_t total, const std::vector<uint8_t>& rest)
{
  const uint8_t fixed[20] = {first, 0, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total), 0, 0, 0, 0,
                             64,    253, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2};
  std::vector<uint8_t> bytes(fixed, fixed + 20);
  for (uint8_t byte : rest)
    bytes.push_back(byte);
  return bytes;
}

TEST(IPv4Packet, MalformedHeadersAreDroppedWithALine)
{
  const MalformedDatagram cases[] = {
    {"no bytes", {}},
    {"fewer bytes than a header", std::vector<uint8_t>(19, 0x45)},
    {"header length below 20", Ipv4Header(0x44, 20, {})},
    {"header length 0", Ipv4Header(0x40, 20, {})},
    {"header length above the total length", Ipv4Header(0x46, 20, {1, 1, 1, 1})},
    {"total length below the header length", Ipv4Header(0x45, 12, {})},
    {"header length above the bytes given", Ipv4Header(0x4F, 60, {1, 1, 1, 1})},
    {"option length 0", Ipv4Header(0x46, 24, {0x99, 0x00, 0, 0})},
    {"option length 1", Ipv4Header(0x46, 24, {0x99, 0x01, 0, 0})},
    {"option running past the header", Ipv4Header(0x46, 28, {0x01, 0x99, 0x08, 0, 0, 0, 0, 0})},
    {"option length byte past the header", Ipv4Header(0x46, 24, {0x01, 0x01, 0x01, 0x94})},
  };
  for (const MalformedDatagram& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Exactly the bytes given, so that a read past them shows under the address checker.
    std::vector<uint8_t> bytes = c.bytes;
    bytes.shrink_to_fit();
    LogRecorder errors;
    EXPECT_EQ(IP_Packet::Parse(bytes.data(), static_cast<int32_t>(bytes.size()), false), nullptr);
    EXPECT_NE(errors.Text().find("DEV9: IP_Packet: "), std::string::npos);
  }
}

TEST(IPv4Packet, OptionsEndingAtTheHeaderEndStopThere)
{
  // Three NOPs and an end-of-list fill the options; the payload's first byte looks like an option.
  std::vector<uint8_t> bytes = Ipv4Header(0x46, 26, {0x01, 0x01, 0x01, 0x00, 0x94, 0x04});
  std::unique_ptr<IP_Packet> ip = IP_Packet::Parse(bytes.data(), 26, false);
  ASSERT_NE(ip, nullptr);
  EXPECT_EQ(ip->options.size(), 3u);
  EXPECT_EQ(ip->CarriedPayload()->ByteLength(), 2);
}

} // namespace
