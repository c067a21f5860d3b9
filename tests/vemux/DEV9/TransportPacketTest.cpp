// ICMP messages, UDP datagrams and TCP segments: their checksums, lengths and options as read,
// built and written.
#include "WrittenBytes.h"
#include "common/LogRecorder.h"

#include "vemux/DEV9/PacketReader/IP/ICMP/ICMP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/TCP/TCP_Options.h"
#include "vemux/DEV9/PacketReader/IP/TCP/TCP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/UDP/UDP_Packet.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace PacketReader;
using namespace PacketReader::IP;
using Bytes = std::vector<uint8_t>;

constexpr IPv4Address kGuest{{192, 0, 2, 100}};
constexpr IPv4Address kServer{{192, 0, 2, 1}};
constexpr IPv4Address kElsewhere{{198, 51, 100, 7}};

int32_t Size(const Bytes& bytes)
{
  return static_cast<int32_t>(bytes.size());
}

TEST(IcmpMessage, EchoRequestTurnedIntoAReplyKeepsIdentifierSequenceAndData)
{
  // Echo request, identifier 0x1234, sequence 7, five data bytes (an odd count).
  Bytes request = {8, 0, 0, 0, 0x12, 0x34, 0x00, 0x07, 'p', 'i', 'n', 'g', '!'};
  std::unique_ptr<ICMP::ICMP_Packet> icmp = ICMP::ICMP_Packet::Parse(request.data(), Size(request));
  ASSERT_NE(icmp, nullptr);
  icmp->type = 0;
  icmp->UpdateChecksum(kServer, kGuest);
  const Bytes reply = Written(*icmp);
  ASSERT_EQ(reply.size(), request.size());
  EXPECT_EQ(reply[0], 0);
  EXPECT_EQ(Bytes(reply.begin() + 4, reply.end()), Bytes(request.begin() + 4, request.end()));
  // The odd last byte is summed as the high half of a word; no pad byte is written.
  Bytes padded = reply;
  padded.push_back(0);
  uint32_t sum = 0;
  for (size_t i = 0; i < padded.size(); i += 2)
    sum += static_cast<uint32_t>(padded[i] << 8 | padded[i + 1]);
  while (sum >> 16)
    sum = (sum & 0xFFFF) + (sum >> 16);
  EXPECT_EQ(sum, 0xFFFFu);

  // The message alone is covered: any addresses give the same answer.
  std::unique_ptr<ICMP::ICMP_Packet> back = ICMP::ICMP_Packet::Parse(reply.data(), Size(reply));
  EXPECT_TRUE(back->IsChecksumValid(kGuest, kServer));
  EXPECT_TRUE(back->IsChecksumValid({}, kElsewhere));
  back->headerData[3] ^= 1;
  EXPECT_FALSE(back->IsChecksumValid(kGuest, kServer));
}

TEST(UdpDatagram, LengthFieldBoundsTheDataAndIsRewrittenFromIt)
{
  // Length 12 with six bytes of Ethernet padding behind: four data bytes.
  Bytes padded = {0x13, 0x88, 0x00, 0x35, 0x00, 12, 0x00, 0x00, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0};
  std::unique_ptr<UDP::UDP_Packet> udp = UDP::UDP_Packet::Parse(padded.data(), Size(padded));
  ASSERT_NE(udp, nullptr);
  EXPECT_EQ(udp->sourcePort, 5000);
  EXPECT_EQ(udp->destinationPort, 53);
  EXPECT_EQ(udp->CarriedPayload()->ByteLength(), 4);

  // A length beyond the bytes is cut to them, with one error line.
  Bytes cut = {0x13, 0x88, 0x00, 0x35, 0x01, 0x00, 0x00, 0x00, 1, 2, 3};
  LogRecorder errors;
  udp = UDP::UDP_Packet::Parse(cut.data(), Size(cut));
  ASSERT_NE(udp, nullptr);
  EXPECT_EQ(udp->CarriedPayload()->ByteLength(), 3);
  EXPECT_EQ(errors.Text(), "DEV9: UDP_Packet: Unexpected Length\n");
  // Written, the length is the data's.
  EXPECT_EQ(Written(*udp)[5], 11);
}

TEST(UdpDatagram, ChecksumOfZeroStaysZero)
{
  // With the data word equal to the checksum of the datagram without it, the sum is all ones.
  auto probe = std::make_unique<UDP::UDP_Packet>(std::make_unique<PayloadData>(2));
  probe->UpdateChecksum(kGuest, kServer);
  const uint8_t word[] = {static_cast<uint8_t>(probe->checksum >> 8), static_cast<uint8_t>(probe->checksum)};
  UDP::UDP_Packet udp(std::make_unique<PayloadData>(word, 2));
  udp.checksum = 0x5555;
  udp.UpdateChecksum(kGuest, kServer);
  EXPECT_EQ(udp.checksum, 0);
  EXPECT_EQ(Written(udp)[6], 0);
  EXPECT_EQ(Written(udp)[7], 0);
  EXPECT_TRUE(udp.IsChecksumValid(kGuest, kServer));

  // A sender that computed no checksum leaves 0, which the computation does not accept.
  UDP::UDP_Packet unchecked(std::make_unique<PayloadData>(word, 1));
  EXPECT_FALSE(unchecked.IsChecksumValid(kGuest, kServer));
}

TEST(TcpSegment, KnownAndUnknownOptionsReadAndWriteBackUnchanged)
{
  // SYN with MSS 1460, NOP, window scale 7, NOP, NOP, SACK permitted (unknown here), two data bytes.
  Bytes syn = {0xC3, 0x50, 0x00, 0x50, 0, 0, 0, 1, 0, 0, 0, 0, 0x80, 0x02, 0xFF, 0xFF, 0, 0, 0, 0,
               0x02, 0x04, 0x05, 0xB4, 0x01, 0x03, 0x03, 0x07, 0x01, 0x01, 0x04, 0x02, 0xAA, 0xBB};
  LogRecorder errors;
  std::unique_ptr<TCP::TCP_Packet> tcp = TCP::TCP_Packet::Parse(syn.data(), Size(syn));
  ASSERT_NE(tcp, nullptr);
  EXPECT_EQ(errors.Text(), "Got Unknown TCP Option 4 with len 2\n");
  ASSERT_EQ(tcp->options.size(), 6u);
  EXPECT_EQ(dynamic_cast<TCP::TCPopMSS&>(*tcp->options[0]).maxSegmentSize, 1460);
  EXPECT_EQ(tcp->options[1]->OptionCode(), 1);
  EXPECT_EQ(dynamic_cast<TCP::TCPopWS&>(*tcp->options[2]).windowScale, 7);
  EXPECT_NE(dynamic_cast<IPopUnk*>(tcp->options[5].get()), nullptr);
  EXPECT_TRUE(tcp->GetSYN());
  EXPECT_FALSE(tcp->GetACK());
  EXPECT_EQ(tcp->HeaderLength(), 32);
  EXPECT_EQ(tcp->CarriedPayload()->ByteLength(), 2);
  EXPECT_EQ(Written(*tcp), syn);
}

struct HeaderCase
{
  const char* what;
  std::vector<std::function<std::unique_ptr<BaseOption>()>> options;
  int32_t headerLength;
  uint8_t offsetByte;
  // The header byte that pads the options to a whole word; 0 when none does.
  size_t padAt;
};

TEST(TcpSegment, HeaderLengthAndOffsetByteFollowTheOptions)
{
  const HeaderCase cases[] = {
    {"no options", {}, 20, 0x50, 0},
    {"maximum segment size", {[] { return std::make_unique<TCP::TCPopMSS>(1460); }}, 24, 0x60, 0},
    {"window scale alone, padded", {[] { return std::make_unique<TCP::TCPopWS>(2); }}, 24, 0x60, 23},
    {"timestamps and two no-operations",
     {[] { return std::make_unique<TCP::TCPopNOP>(); }, [] { return std::make_unique<TCP::TCPopNOP>(); },
      [] { return std::make_unique<TCP::TCPopTS>(1, 2); }},
     32,
     0x80,
     0},
  };
  for (const HeaderCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    TCP::TCP_Packet tcp(std::make_unique<PayloadData>(3));
    for (const auto& make : c.options)
      tcp.options.push_back(make());
    EXPECT_EQ(tcp.ByteLength(), c.headerLength + 3);
    EXPECT_EQ(tcp.HeaderLength(), c.headerLength);
    EXPECT_EQ(tcp.DataOffsetByte(), c.offsetByte);
    Bytes bytes(static_cast<size_t>(tcp.ByteLength()), 0xEE);
    int32_t offset = 0;
    tcp.Serialize(bytes.data(), &offset);
    EXPECT_EQ(bytes[12], c.offsetByte);
    if (c.padAt)
    {
      EXPECT_EQ(bytes[c.padAt], 0);
    }
  }
}

TEST(TcpSegment, FlagSettersChangeTheirOwnBitAndRefreshKeepsOnlyNs)
{
  // Offset byte with NS and the three reserved bits set, every flag set.
  Bytes segment = {0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0x5F, 0xFF, 0, 0, 0, 0, 0, 0};
  std::unique_ptr<TCP::TCP_Packet> tcp = TCP::TCP_Packet::Parse(segment.data(), Size(segment));
  ASSERT_NE(tcp, nullptr);
  EXPECT_TRUE(tcp->GetNS());
  tcp->SetPSH(false);
  EXPECT_EQ(tcp->FlagsByte(), 0xF7);
  tcp->SetPSH(true);
  tcp->SetCWR(false);
  tcp->SetFIN(false);
  EXPECT_EQ(tcp->FlagsByte(), 0x7E);
  tcp->SetNS(false);
  EXPECT_EQ(tcp->DataOffsetByte(), 0x5E);
  tcp->SetNS(true);
  tcp->ByteLength();
  EXPECT_EQ(tcp->DataOffsetByte(), 0x51);
}

TEST(TcpSegment, NoOperationsEndingAtTheHeaderEndLeaveTheDataAlone)
{
  // Four NOPs fill the options; the first data byte looks like an MSS option.
  Bytes segment = {0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0x60, 0x10, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0x02, 0x04};
  std::unique_ptr<TCP::TCP_Packet> tcp = TCP::TCP_Packet::Parse(segment.data(), Size(segment));
  ASSERT_NE(tcp, nullptr);
  EXPECT_EQ(tcp->options.size(), 4u);
  EXPECT_EQ(tcp->CarriedPayload()->ByteLength(), 2);
}

TEST(TcpSegment, ChecksumHoldsForItsOwnAddressesOnly)
{
  const uint8_t data[] = {'h', 'e', 'l', 'l', 'o'};
  TCP::TCP_Packet tcp(std::make_unique<PayloadData>(data, 5));
  tcp.sourcePort = 80;
  tcp.destinationPort = 50000;
  tcp.sequenceNumber = 0x01020304;
  tcp.SetACK(true);
  tcp.options.push_back(std::make_unique<TCP::TCPopTS>(7, 8));
  tcp.UpdateChecksum(kServer, kGuest);
  const Bytes bytes = Written(tcp);
  std::unique_ptr<TCP::TCP_Packet> back = TCP::TCP_Packet::Parse(bytes.data(), Size(bytes));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->IsChecksumValid(kServer, kGuest));
  EXPECT_FALSE(back->IsChecksumValid(kElsewhere, kGuest));
  EXPECT_FALSE(back->IsChecksumValid(kServer, kElsewhere));
}

} // namespace
