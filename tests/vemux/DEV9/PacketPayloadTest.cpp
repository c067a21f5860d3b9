// The payload model: byte payloads, their copies and borrowing, and the Internet checksum against
// scapy's, with and without the transport pseudo-header.
#include "PcapFile.h"

#include "common/FileContents.h"
#include "vemux/DEV9/PacketReader/Checksum.h"
#include "vemux/DEV9/PacketReader/IP/IP_Packet.h"
#include "vemux/DEV9/PacketReader/IP/IP_Payload.h"
#include "vemux/DEV9/PacketReader/Payload.h"

#include <gtest/gtest.h>

namespace {

using namespace PacketReader;
using namespace PacketReader::IP;

struct ChecksumCase
{
  const char* what;
  std::vector<uint8_t> bytes;
  uint16_t checksum;
};

TEST(InternetChecksum, HandWorkedCases)
{
  const ChecksumCase cases[] = {
    {"no bytes", {}, 0xFFFF},
    {"one byte is the high half of a word", {0x01}, 0xFEFF},
    {"the worked example of the standard", {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}, 0x220D},
    {"carries fold back in", {0xFF, 0xFF, 0x00, 0x01}, 0xFFFE},
  };
  for (const ChecksumCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OnesComplementChecksum(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.checksum);
  }
}

TEST(InternetChecksum, EqualsScapysOverRandomRuns)
{
  const std::vector<uint8_t> file = ReadFileBytes(kFixtures + "/checksums.bin");
  size_t offset = 0;
  int runs = 0;
  while (offset + 2 <= file.size())
  {
    const size_t length = file[offset] | file[offset + 1] << 8;
    ASSERT_LE(offset + 2 + length + 2, file.size());
    const uint8_t* bytes = &file[offset + 2];
    const uint16_t expected = static_cast<uint16_t>(bytes[length] | bytes[length + 1] << 8);
    ASSERT_EQ(OnesComplementChecksum(bytes, static_cast<int32_t>(length)), expected) << "run " << runs;
    offset += 2 + length + 2;
    runs++;
  }
  EXPECT_EQ(runs, 10000);
}

// A UDP datagram as bytes: the pseudo-header checksum over a right checksum is 0.
TEST(InternetChecksum, TransportChecksumOverScapysUdpDatagramsIsZero)
{
  std::vector<Frame> frames;
  ASSERT_TRUE(ReadPcap(kFixtures + "/udp.pcap", &frames));
  ASSERT_EQ(frames.size(), 200u);
  for (Frame& frame : frames)
  {
    std::unique_ptr<IP_Packet> ip = IP_Packet::Parse(frame.data() + 14, static_cast<int32_t>(frame.size()) - 14, false);
    ASSERT_NE(ip, nullptr);
    IP_Payload& udp = *ip->CarriedPayload();
    EXPECT_EQ(TransportChecksum(udp, ip->sourceIP, ip->destinationIP, true), 0);
    // With the checksum field zeroed, the result is what scapy stored.
    uint8_t* field = frame.data() + 14 + ip->HeaderLength() + 6;
    const uint16_t stored = static_cast<uint16_t>(field[0] << 8 | field[1]);
    field[0] = field[1] = 0;
    EXPECT_EQ(TransportChecksum(udp, ip->sourceIP, ip->destinationIP, true), stored);
  }
}

TEST(BytePayloads, CopiesOwnTheirBytes)
{
  auto source = std::make_unique<std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3, 4, 5});
  PayloadPtr borrowed(source->data(), 5);
  IP_PayloadPtr borrowedIp(source->data(), 5, 99);
  std::unique_ptr<Payload> copy = borrowed.Duplicate();
  std::unique_ptr<IP_Payload> ipCopy = borrowedIp.Duplicate();
  source.reset();

  std::vector<uint8_t> out(5);
  int32_t offset = 0;
  copy->Serialize(out.data(), &offset);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(offset, 5);
  offset = 0;
  ipCopy->Serialize(out.data(), &offset);
  EXPECT_EQ(ipCopy->ProtocolNumber(), 99);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  // Unparsed protocols have no checksum to trust.
  EXPECT_FALSE(ipCopy->IsChecksumValid({}, {}));
  EXPECT_FALSE(borrowedIp.IsChecksumValid({}, {}));
}

TEST(BytePayloads, SerializingInPlaceOrEditedWritesNothing)
{
  std::vector<uint8_t> frame{9, 8, 7, 6, 5, 4};
  PayloadPtr inPlace(frame.data() + 2, 4);
  int32_t offset = 2;
  inPlace.Serialize(frame.data(), &offset);
  EXPECT_EQ(offset, 2);

  PayloadPtrEditor editor(frame.data() + 2, 4);
  std::vector<uint8_t> other(8, 0xAA);
  offset = 1;
  editor.Serialize(other.data(), &offset);
  EXPECT_EQ(offset, 1);
  EXPECT_EQ(other, std::vector<uint8_t>(8, 0xAA));
  EXPECT_EQ(editor.ByteLength(), 4);

  PayloadData empty(0);
  EXPECT_EQ(empty.ByteLength(), 0);
  empty.Serialize(other.data(), &offset);
  EXPECT_EQ(offset, 1);
}

} // namespace
