// PATH1 while VU1 runs on its own thread: kick blocks scanned as they arrive (A+D writes posted
// once each, split anywhere), the packet handed over through the record ring, and the EE side
// taking only the packets announced to it.
#include "GifFixture.h"

#include "common/LogRecorder.h"

#include <cstdio>
#include <string>

namespace {

// Records what PATH1's scan posts, in place of the VU1 thread's event word.
class RecordedEvents final : public GifVu1ThreadEvents
{
public:
  RecordedEvents() : m_saved(gifVu1ThreadEvents) { gifVu1ThreadEvents = this; }
  ~RecordedEvents() { gifVu1ThreadEvents = m_saved; }
  RecordedEvents(const RecordedEvents&) = delete;
  RecordedEvents& operator=(const RecordedEvents&) = delete;

  void PostSignal(uint64_t value) override { Note("signal", value); }
  void PostFinish() override { Note("finish", 0); }
  void PostLabel(uint32_t id, uint32_t mask) override { Note("label", (uint64_t{mask} << 32) | id); }

  std::vector<std::string> posted;

private:
  void Note(const char* what, uint64_t value)
  {
    char text[48];
    std::snprintf(text, sizeof(text), "%s %llx", what, static_cast<unsigned long long>(value));
    posted.emplace_back(text);
  }
  GifVu1ThreadEvents* m_saved;
};

class GifPathMtvuTest : public GifTest
{
protected:
  GifPathMtvuTest()
  {
    g_emulator_config.Cpu.Recompiler.EnableVU1 = true;
    g_emulator_config.Speedhacks.vuThread = true;
  }
  static GifPath& Path1() { return gifUnit.paths[0]; }
};

// An image packet, then an A+D packet with SIGNAL, an unknown register, FINISH and LABEL.
std::vector<uint8_t> TwoPackets()
{
  return Bytes(Join({GifTag(2, true, 2, 0, 0), std::vector<uint32_t>(8, 0x77), GifTag(4, true, 0, 1, 0xE),
                     AdWrite(0x60, 0x0000FF0000001234ull), AdWrite(0x70, 5), AdWrite(0x61, 0),
                     AdWrite(0x62, 0xFFFF000000ABCDEFull)}));
}

const std::vector<std::string> kPosted = {"signal ff0000001234", "finish 0", "label ffff000000abcdef"};

TEST_F(GifPathMtvuTest, EveryKickBlockIsScannedOnceWhereverItIsSplit)
{
  const std::vector<uint8_t> bytes = TwoPackets();
  const uint32_t total = static_cast<uint32_t>(bytes.size());
  for (uint32_t cut = 0; cut <= total; cut += 16)
  {
    SCOPED_TRACE(cut);
    gifUnit.Reset(false);
    RecordedEvents events;
    LogRecorder log(4);
    EXPECT_EQ(gifUnit.TransferPacket(kGifTransferXgkick, bytes.data(), cut), cut);
    EXPECT_EQ(gifUnit.TransferPacket(kGifTransferXgkick, bytes.data() + cut, total - cut), total - cut);
    EXPECT_EQ(events.posted, kPosted);
    EXPECT_EQ(Path1().packet.size, total);
    EXPECT_EQ(Path1().parseOffset, total);
    EXPECT_FALSE(Path1().tagActive);
    // The EE's view of the path is untouched by the scan.
    EXPECT_EQ(Path1().pathState, kGifPathIdle);
    EXPECT_EQ(Path1().vuPacketsPending, 0u);
    EXPECT_NE(log.Text().find("GIF Handler Debug - Write to unknown register! [reg=70]"), std::string::npos);
  }
}

TEST_F(GifPathMtvuTest, AProgramsPacketGoesThroughTheRecordRing)
{
  const std::vector<uint8_t> bytes = TwoPackets();
  RecordedEvents events;
  gifUnit.TransferPacket(kGifTransferXgkick, bytes.data(), static_cast<uint32_t>(bytes.size()));
  GifPath& path = Path1();
  path.packet.readAdjust = 32;
  path.PushVuPacket();
  EXPECT_EQ(path.pendingReadBytes.load(), static_cast<int32_t>(bytes.size()) + 32);
  EXPECT_EQ(path.VuPacketsOutstanding(), 1u);
  GifPacket taken{};
  ASSERT_TRUE(path.PeekVuPacket(&taken));
  EXPECT_EQ(taken.offset, 0u);
  EXPECT_EQ(taken.size, bytes.size());
  EXPECT_EQ(taken.readAdjust, 32);
  path.PopVuPacket();
  EXPECT_FALSE(path.PeekVuPacket(&taken));
  // The next program's packet starts behind this one.
  EXPECT_EQ(path.packet.offset, bytes.size());
  EXPECT_EQ(path.packet.size, 0u);
  path.pendingReadBytes.store(0);
}

TEST_F(GifPathMtvuTest, TheEeTakesOnlyAnnouncedPackets)
{
  // The GS thread finds the finished program's packet where it looks for it.
  links.PushVU1Packet(0, 0, 0);
  EXPECT_EQ(gifUnit.TransferPacket(kGifTransferVu1Thread, nullptr, 0), 0u);
  EXPECT_EQ(Path1().vuPacketsPending, 0u);
  EXPECT_TRUE(Path1().IsDone());
  EXPECT_EQ(*gifUnit.gifStat & kGifStatApath, 0u);
  // Without an announcement the EE leaves PATH1's buffer to the VU1 thread.
  bool done = true;
  Path1().fillLevel = 64;
  Path1().ParseNextPacket(done);
  EXPECT_FALSE(done);
  EXPECT_EQ(Path1().parseOffset, 0u);
  Path1().fillLevel = 0;
  MTGS::WaitGS(false);
  std::lock_guard lock(links.vu1_mutex);
  EXPECT_TRUE(links.vu1_queue.empty());
}

} // namespace
