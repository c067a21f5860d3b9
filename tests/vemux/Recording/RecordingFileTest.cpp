#include "RecordingFixture.h"

#include "common/Error.h"
#include "common/TraceChannels.h"
#include "tests/common/LogRecorder.h"
#include "vemux/Input/PadBase.h"
#include "vemux/Recording/InputRecording.h"
#include "vemux/Recording/PadSnapshot.h"
#include "vemux/Recording/RecordingFile.h"

#include <filesystem>

namespace {

using Record = PadSnapshot::Record;

Record RestRecord()
{
  return {0xFF, 0xFF, 127, 127, 127, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

class RecordingFiles : public RecordingFixture
{
protected:
  RecordingFiles() { Pad::ResetPads(); }
  ~RecordingFiles() override { Pad::ResetPads(); }
};

TEST_F(RecordingFiles, RecordsLieAtTheirOffsets)
{
  EXPECT_EQ(RecordingFile::recordOffset(0, 1), 588);
  EXPECT_EQ(RecordingFile::recordOffset(2, 0), 642);
  // Past 2^31 bytes the offset is still exact.
  EXPECT_EQ(RecordingFile::recordOffset(60000000, 1), 570 + 36LL * 60000000 + 18);
}

TEST_F(RecordingFiles, ReplayedFramesReachThePads)
{
  const std::string path = Make("replay.rec", "frame 0 port 0 buttons=Cross:255,Start,Left:9 left=10,20 right=30,40\n"
                                              "frame 0 port 1 buttons=L2:77,R3 pressures=Square:5\n"
                                              "frame 1 port 0 buttons=Up:1,Down:2,Triangle:3,Circle:4,L1:5,R1:6,R2:7,"
                                              "Select,L3\n");
  RecordingFile file;
  ASSERT_TRUE(file.openExisting(path, nullptr));
  EXPECT_EQ(file.frameTotal(), 2u);

  struct Expect
  {
    uint32_t frame, port;
    uint16_t buttons; // active low
    std::pair<uint8_t, uint8_t> left, right; // vertical first
    std::vector<std::pair<PadInput, uint8_t>> pressures;
  };
  const Expect cases[] = {
    // Cross bit 6, Start 11, Left 15.
    {0, 0, static_cast<uint16_t>(~((1u << 6) | (1u << 11) | (1u << 15))), {20, 10}, {40, 30},
     {{PadInput::Cross, 255}, {PadInput::Left, 9}, {PadInput::Circle, 0}}},
    // L2 bit 0, R3 10; Square's pressure without its button.
    {0, 1, static_cast<uint16_t>(~((1u << 0) | (1u << 10))), {127, 127}, {127, 127},
     {{PadInput::L2, 77}, {PadInput::Square, 5}}},
    {1, 0,
     static_cast<uint16_t>(~((1u << 12) | (1u << 14) | (1u << 4) | (1u << 5) | (1u << 2) | (1u << 3) | (1u << 1) |
                             (1u << 8) | (1u << 9))),
     {127, 127}, {127, 127},
     {{PadInput::Up, 1}, {PadInput::Down, 2}, {PadInput::Triangle, 3}, {PadInput::Circle, 4}, {PadInput::L1, 5},
      {PadInput::R1, 6}, {PadInput::R2, 7}}},
  };
  for (const Expect& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.frame << ":" << c.port);
    std::optional<PadSnapshot> snapshot = file.readPadFrame(c.frame, c.port, 0);
    ASSERT_TRUE(snapshot);
    snapshot->applyToPad();
    const PadBase& pad = *Pad::PadAt(c.port);
    EXPECT_EQ(pad.ButtonBits() & 0xFFFF, c.buttons);
    EXPECT_EQ(pad.RawLeftAnalog(), c.left);
    EXPECT_EQ(pad.RawRightAnalog(), c.right);
    for (const auto& [input, value] : c.pressures)
      EXPECT_EQ(pad.RawInputValue(static_cast<uint32_t>(input)), value) << static_cast<int>(input);
  }
}

TEST_F(RecordingFiles, RecordModeWritesBackWhatThePadsHold)
{
  const std::string script = "frame 0 port 0 buttons=Cross:255,Start left=0,255 right=1,2\n"
                             "frame 0 port 1 buttons=Square:1,Triangle:2,Circle:3,L1:4,R1:5,L2:6,R2:7,Select,L3,R3\n"
                             "frame 1 port 0 buttons=Up:8,Down:9,Left:10,Right:11\n"
                             "frame 2 port 1 pressures=Cross:40\n";
  const std::string source_path = Make("source.rec", script);
  const std::string copy_path = Make("copy.rec", "frames 3\n");
  RecordingFile source;
  RecordingFile copy;
  ASSERT_TRUE(source.openExisting(source_path, nullptr));
  ASSERT_TRUE(copy.openExisting(copy_path, nullptr));
  for (uint32_t frame = 0; frame < 3; ++frame)
  {
    for (uint32_t port = 0; port < 2; ++port)
    {
      std::optional<PadSnapshot> replayed = source.readPadFrame(frame, port, 0);
      ASSERT_TRUE(replayed);
      replayed->applyToPad();
      // What a recording takes from the pad.
      ASSERT_TRUE(copy.writePadFrame(frame, PadSnapshot(port, 0)));
    }
  }
  copy.close();
  EXPECT_EQ(Bytes(copy_path), Bytes(source_path));
  EXPECT_EQ(Print(copy_path), Print(source_path));
}

TEST_F(RecordingFiles, APadAtRestWritesTheRestRecord)
{
  EXPECT_EQ(PadSnapshot(0, 0).toRecord(), RestRecord());
  EXPECT_EQ(PadSnapshot(1, 0).toRecord(), RestRecord());
  const Record raw = {0x12, 0x34, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(PadSnapshot(1, 0, raw).toRecord(), raw);
}

TEST_F(RecordingFiles, CountersAreStoredAndTheRestIsLeftAlone)
{
  const std::string path = Make("counters.rec", "header 0x33\nbyte569 0x5C\nundo 7\nframe 3 port 1 buttons=R1:9\n");
  const std::string before = Bytes(path);
  RecordingFile file;
  ASSERT_TRUE(file.openExisting(path, nullptr));
  EXPECT_EQ(file.frameTotal(), 4u);
  EXPECT_EQ(file.undoTotal(), 7u);
  file.storeFrameTotal(0x01020304);
  file.countUndo();
  ASSERT_TRUE(file.writePadFrame(1, PadSnapshot(0, 0)));
  EXPECT_EQ(file.frameTotal(), 0x01020304u);
  EXPECT_EQ(file.undoTotal(), 8u);
  ASSERT_TRUE(file.close());
  EXPECT_FALSE(file.close());
  EXPECT_TRUE(file.path().empty());

  const std::string after = Bytes(path);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 561), before.substr(0, 561));
  EXPECT_EQ(after.substr(561, 8), std::string("\x04\x03\x02\x01\x08\x00\x00\x00", 8));
  EXPECT_EQ(after[569], before[569]);
  EXPECT_EQ(after.substr(570), before.substr(570));

  // Without a file nothing is written and only the undo count moves.
  file.storeFrameTotal(5);
  file.countUndo();
  EXPECT_EQ(file.frameTotal(), 0x01020304u);
  EXPECT_EQ(file.undoTotal(), 9u);
  EXPECT_FALSE(file.readPadFrame(0, 0, 0));
  EXPECT_FALSE(file.writePadFrame(0, PadSnapshot(0, 0)));
}

TEST_F(RecordingFiles, AFrameFarPastTwoGigabytesInASparseFile)
{
  const std::string path = Make("sparse.rec", "sparse\nframes 60000001\nframe 60000000 port 1 buttons=Cross:99\n");
  RecordingFile file;
  ASSERT_TRUE(file.openExisting(path, nullptr));
  EXPECT_EQ(file.frameTotal(), 60000001u);
  std::optional<PadSnapshot> snapshot = file.readPadFrame(60000000, 1, 0);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->toRecord()[1], 0xFF & ~(1 << 6));
  EXPECT_EQ(snapshot->toRecord()[12], 99);
  ASSERT_TRUE(file.writePadFrame(59999999, *snapshot));
  file.close();
  EXPECT_NE(Print(path, "59999999-59999999").find("frame 59999999 port 1 buttons=Cross pressures=Cross:99"),
            std::string::npos);
}

TEST_F(RecordingFiles, DamagedFilesFailTheirReadsOnly)
{
  EXPECT_FALSE(RecordingFile().openExisting(Make("empty.rec", "truncate 0\n"), nullptr));
  Error error;
  EXPECT_FALSE(RecordingFile().openExisting(Make("short.rec", "truncate 568\n"), &error));
  EXPECT_FALSE(error.description.empty());
  EXPECT_FALSE(RecordingFile().openExisting(Path("missing.rec"), nullptr));

  struct Case
  {
    const char* script;
    uint32_t frame, port;
    bool readable;
  };
  const Case cases[] = {
    {"frames 2\ntruncate 569\n", 0, 0, false},
    {"frames 2\ntruncate 600\n", 0, 0, true},
    {"frames 2\ntruncate 600\n", 0, 1, false}, // cut inside the record
    {"frames 2\ntotal 10\n", 1, 1, true},
    {"frames 2\ntotal 10\n", 2, 0, false}, // the total counts frames past the end
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.script);
    RecordingFile file;
    ASSERT_TRUE(file.openExisting(Make("damaged.rec", c.script), nullptr));
    EXPECT_EQ(file.readPadFrame(c.frame, c.port, 0).has_value(), c.readable);
  }
}

TEST_F(RecordingFiles, TheControllerLogNamesPressedButtonsAndSticks)
{
  Record record = RestRecord();
  record[1] &= ~(1 << 6); // Cross
  record[12] = 255;
  record[0] &= ~(1 << 3); // Start
  record[4] = 10;         // left horizontal
  record[5] = 20;
  const PadSnapshot snapshot(1, 0, record);
  EXPECT_EQ(snapshot.logText(), "[PAD 1:0]\n\t[Buttons]:  Cross:255 Start\n\t[Analogs]: Left: [10, 20] | Right: [127, 127]\n");

  LogRecorder log;
  g_ConsoleChannels.controller_info.enabled = true;
  snapshot.logToConsole();
  g_ConsoleChannels.controller_info.enabled = false;
  snapshot.logToConsole();
  EXPECT_EQ(log.Text(), "[PAD 1:0]\n[Buttons]:  Cross:255 Start\n[Analogs]: Left: [10, 20] | Right: [127, 127]\n");
}

} // namespace
