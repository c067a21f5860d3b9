// The GIF path parser cut into GS packets: tags taken only with their data, the data sizes of
// each format, A+D SIGNAL stops, PATH3's hand-back behind an end of packet, and blocks larger
// than the buffer.
#include "GifFixture.h"

#include "common/LogRecorder.h"

namespace {

using GifPathTest = GifTest;

struct ParseCase
{
  const char* what;
  std::vector<uint32_t> words;
  bool done;
  uint32_t packet_size;
  uint32_t parse_offset;
  uint32_t data_bytes;
  uint32_t tag_cycles;
  uint32_t state;
};

std::vector<uint32_t> Quadwords(uint32_t count, uint32_t first = 0)
{
  std::vector<uint32_t> words(4 * count);
  for (uint32_t i = 0; i < words.size(); i++)
    words[i] = first + i;
  return words;
}

const ParseCase kParseCases[] = {
  {"an image tag without all its data is not taken", Join({GifTag(3, true, 2, 0, 0), Quadwords(2)}), false, 0, 0,
   48, 192, kGifPathImage},
  {"an image tag with its data ends the packet", Join({GifTag(3, true, 2, 0, 0), Quadwords(3)}), true, 64, 64, 48,
   192, kGifPathIdle},
  {"FLG 3 is an image tag", Join({GifTag(1, true, 3, 0, 0), Quadwords(1)}), true, 32, 32, 16, 64, kGifPathIdle},
  {"PACKED with NREG 0 has 16 registers", Join({GifTag(1, true, 0, 0, 0), Quadwords(16)}), true, 272, 272, 256,
   512, kGifPathIdle},
  {"REGLIST NLOOP 1 NREG 3 has 32 data bytes", Join({GifTag(1, true, 1, 3, 0x123), Quadwords(2)}), true, 48, 48, 32,
   128, kGifPathIdle},
  {"a tag without EOP goes on to the next", Join({GifTag(1, false, 2, 0, 0), Quadwords(1), GifTag(1, true, 2, 0, 0)}),
   false, 32, 32, 16, 64, kGifPathImage},
  {"packed without data waits on its tag", GifTag(2, true, 0, 1, 0x1), false, 0, 0, 32, 64, kGifPathPacked},
};

TEST_F(GifPathTest, TagsAreTakenWithTheirWholeData)
{
  for (const ParseCase& c : kParseCases)
  {
    SCOPED_TRACE(c.what);
    gifUnit.Reset(false);
    GifPath& path = gifUnit.paths[1];
    const std::vector<uint8_t> bytes = Bytes(c.words);
    ASSERT_TRUE(path.AppendPacketData(bytes.data(), static_cast<uint32_t>(bytes.size())));
    bool done = false;
    const GifPacket packet = path.ParseNextPacket(done);
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(done ? packet.size : path.packet.size, c.packet_size);
    EXPECT_EQ(path.parseOffset, c.parse_offset);
    EXPECT_EQ(path.dataBytes, c.data_bytes);
    EXPECT_EQ(path.tagCycles, c.tag_cycles);
    EXPECT_EQ(path.pathState, c.state);
    EXPECT_FALSE(path.tagActive);
    EXPECT_EQ((path.currentTag[1] >> 26) & 3, ((c.words[1] >> 26) & 3) == 3 ? 2u : (c.words[1] >> 26) & 3);
  }
}

TEST_F(GifPathTest, AMissingTagIsReadAgainOnceItsDataArrives)
{
  GifPath& path = gifUnit.paths[1];
  const auto first = Bytes(Join({GifTag(2, true, 2, 0, 0), Quadwords(1)}));
  const auto rest = Bytes(Quadwords(1, 100));
  path.AppendPacketData(first.data(), static_cast<uint32_t>(first.size()));
  bool done = true;
  path.ParseNextPacket(done);
  EXPECT_FALSE(done);
  EXPECT_EQ(path.parseOffset, 0u);
  path.AppendPacketData(rest.data(), static_cast<uint32_t>(rest.size()));
  const GifPacket packet = path.ParseNextPacket(done);
  EXPECT_TRUE(done);
  EXPECT_EQ(packet.offset, 0u);
  EXPECT_EQ(packet.size, 48u);
  EXPECT_EQ(packet.cycles, 2 + 128);
}

TEST_F(GifPathTest, ASecondSignalStopsThePathUntilTheEeAcknowledges)
{
  // Three SIGNALs in one A+D tag: the first sets CSR.SIGNAL, the second is queued and stops the
  // walk right after its quadword, the third waits behind it.
  eeHwRegister32(EeReg::DmacCtrl) = 1;
  const auto bytes = Bytes(Join({GifTag(4, true, 0, 1, 0xE), AdWrite(0x60, 0xFFFFFFFF00000011ull),
                                 AdWrite(0x60, 0xFFFFFFFF00000022ull), AdWrite(0x60, 0xFFFFFFFF00000033ull),
                                 AdWrite(0x62, 0x0000FFFF00005678ull)}));
  EXPECT_EQ(gifUnit.TransferPacket(kGifTransferFifo, bytes.data(), static_cast<uint32_t>(bytes.size())),
            bytes.size());
  EXPECT_TRUE(gifUnit.signal.queued);
  EXPECT_EQ(gifUnit.signal.data, 0x22u);
  EXPECT_EQ(eeGsPrivRegs.SIGLBLID & 0xFFFFFFFF, 0x11u);
  EXPECT_EQ(gifUnit.paths[2].parseOffset, 48u);
  EXPECT_TRUE(gifUnit.paths[2].tagActive);
  EXPECT_FALSE(gifUnit.CanDoPath3());

  // The EE's acknowledge releases the queued SIGNAL; the path runs on, and the third SIGNAL is
  // queued in turn.
  gsPrivWrite32(0x12001000, 1);
  gifUnit.RunPaths(false);
  EXPECT_EQ(eeGsPrivRegs.SIGLBLID & 0xFFFFFFFF, 0x22u);
  EXPECT_TRUE(gifUnit.signal.queued);
  EXPECT_EQ(gifUnit.signal.data, 0x33u);
  gsPrivWrite32(0x12001000, 1);
  gifUnit.RunPaths(false);
  EXPECT_FALSE(gifUnit.signal.queued);
  EXPECT_EQ(gifUnit.paths[2].parseOffset, bytes.size());
  EXPECT_EQ(eeGsPrivRegs.SIGLBLID >> 32, 0x5678u);
  EXPECT_EQ(Packets(), (std::vector<uint32_t>{static_cast<uint32_t>(bytes.size() / 16)}));
}

TEST_F(GifPathTest, MaskedPath3HandsBackTheBytesBehindItsPacket)
{
  const auto bytes = Bytes(Join({GifTag(1, true, 2, 0, 0), Quadwords(1), GifTag(1, true, 2, 0, 0), Quadwords(1)}));
  GifPath& path = gifUnit.paths[2];
  path.AppendPacketData(bytes.data(), static_cast<uint32_t>(bytes.size()));
  eeHwRegister32(EeReg::GifStat) = (3u << 10) | 1u;
  bool done = false;
  path.ParseNextPacket(done);
  EXPECT_TRUE(done);
  EXPECT_EQ(path.pathState, kGifPathWait);
  EXPECT_EQ(path.rewindBytes, 32u);
  EXPECT_EQ(path.fillLevel, 32u);
}

TEST_F(GifPathTest, ABlockLargerThanTheBufferIsDroppedWithoutOverrun)
{
  LogRecorder log;
  GifPath& path = gifUnit.paths[1];
  std::vector<uint8_t> huge(kGifPathCapacity + 16, 0x5A);
  EXPECT_FALSE(path.AppendPacketData(huge.data(), static_cast<uint32_t>(huge.size())));
  EXPECT_EQ(path.fillLevel, 0u);
  EXPECT_EQ(path.pathState, kGifPathIdle);
  EXPECT_NE(log.Text().find("does not fit"), std::string::npos);

  // A buffer that holds unread data behind an unfinished packet keeps it and drops the block.
  const auto tag = Bytes(GifTag(0x7FFF, true, 2, 0, 0));
  path.AppendPacketData(tag.data(), 16);
  std::vector<uint8_t> big(kGifPathCapacity - 8, 1);
  EXPECT_FALSE(path.AppendPacketData(big.data(), static_cast<uint32_t>(big.size())));
  EXPECT_LE(path.fillLevel, path.capacity);
}

TEST_F(GifPathTest, ParsingPastTheThresholdMovesTheUnreadTailToTheStart)
{
  GifPath& path = gifUnit.paths[1];
  // Image packets of 0x1000 bytes up to past the threshold, then a half packet.
  const auto packet = Bytes(Join({GifTag(0xFF, true, 2, 0, 0), Quadwords(0xFF)}));
  while (path.parseOffset <= kGifPathRealignThreshold)
  {
    path.AppendPacketData(packet.data(), static_cast<uint32_t>(packet.size()));
    bool done = false;
    const GifPacket p = path.ParseNextPacket(done);
    ASSERT_TRUE(done);
    MTGS::QueueGIFPathPacket({p.offset, p.size}, 1);
  }
  path.AppendPacketData(packet.data(), 0x800);
  bool done = true;
  path.ParseNextPacket(done);
  EXPECT_FALSE(done);
  EXPECT_EQ(path.parseOffset, 0u);
  EXPECT_EQ(path.fillLevel, 0x800u);
  EXPECT_EQ(std::memcmp(path.packetBuffer, packet.data(), 0x800), 0);
  MTGS::WaitGS(false);
  EXPECT_EQ(path.pendingReadBytes.load(), 0);
}

} // namespace
