#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/FileText.h"
#include "vemux-gsrunner/BridgeDiagnostics.h"
#include "vemux-gsrunner/BridgeFieldCapture.h"
#include "vemux-gsrunner/BridgeFieldCounters.h"

namespace {

const char kHeader[] =
    "# gate4-gs v1 columns: field parity entry_ns packets bytes gif_ns vsync_ns readbacks result_changes "
    "local_reads local_read_bytes local_read_ns "
    "p:Prim,Draw,DrawCalls,Readbacks,Swizzle,Unswizzle,TextureCopies,TextureUploads,Barriers,RenderPasses,"
    "TextureCopiesROV,DrawCallsROV,BarriersROV v:<same, inside GSvsync, -1 if VEMUX reset> g:gpu_ms,vemux_avg_gpu_ms\n";

struct Counters
{
  double values[kFieldPerfCounters] = {};
  explicit Counters(double all)
  {
    for (double& v : values)
      v = all;
  }
};

TEST(FieldCounters, WritesOneRowPerFieldOfAThreeFieldRun)
{
  const std::string path = testing::TempDir() + "counters-three.txt";
  FieldCounters counters;
  counters.Arm(path.c_str(), Counters(1).values);
  // Field 0: two packets, one changing the result, and a readback; the counters rise by 2 before
  // the vsync and by 3 inside it.
  counters.AddPacket(32, 100, false);
  counters.AddPacket(48, 50, true);
  counters.AddReadback();
  counters.BeginVsync(1000, Counters(3).values, 1.5f);
  counters.EndVsync(1400, 7, 1, Counters(6).values, true, 0.25f, 2.0f);
  // Field 1: a local-memory read, and no device.
  counters.AddLocalRead(4096, 900);
  counters.BeginVsync(5000, Counters(6).values, -1.0f);
  counters.EndVsync(5010, 8, 0, Counters(6).values, false, 9.0f, 0.0f);
  // Field 2: the counters were reset inside the vsync.
  counters.BeginVsync(9000, Counters(10).values, 0.5f);
  counters.EndVsync(9100, 9, 1, Counters(0).values, true, 0.0f, 1.0f);

  testing::internal::CaptureStderr();
  counters.WriteFile();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[gate4-gs] fields=3 dropped=0 path=" + path + "\n");
  const std::string expected =
      std::string(kHeader) +
      "7 1 1000 2 80 150 400 1 1 0 0 0 p:2,2,2,2,2,2,2,2,2,2,2,2,2 v:3,3,3,3,3,3,3,3,3,3,3,3,3 g:1.7500,2.0000\n"
      "8 0 5000 0 0 0 10 0 0 1 4096 900 p:0,0,0,0,0,0,0,0,0,0,0,0,0 v:0,0,0,0,0,0,0,0,0,0,0,0,0 g:-1.0000,0.0000\n"
      "9 1 9000 0 0 0 100 0 0 0 0 0 p:4,4,4,4,4,4,4,4,4,4,4,4,4 v:-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1 "
      "g:0.5000,1.0000\n";
  EXPECT_EQ(FileText(path), expected);
}

TEST(FieldCounters, KeepsTheFirstRowsAndCountsTheRestAsDropped)
{
  const std::string path = testing::TempDir() + "counters-dropped.txt";
  FieldCounters counters;
  counters.Arm(path.c_str(), Counters(0).values);
  for (uint64_t field = 0; field <= kMaxFieldRows; field++)
  {
    counters.BeginVsync(field, Counters(0).values, -1.0f);
    counters.EndVsync(field, field, 0, Counters(0).values, false, 0.0f, 0.0f);
  }
  EXPECT_EQ(counters.RowCount(), kMaxFieldRows);
  EXPECT_EQ(counters.Dropped(), 1u);
  testing::internal::CaptureStderr();
  counters.WriteFile();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[gate4-gs] fields=32768 dropped=1 path=" + path + "\n");
  const std::string text = FileText(path);
  EXPECT_NE(text.find("\n32767 0 32767 "), std::string::npos);
  EXPECT_EQ(text.find("\n32768 0 "), std::string::npos);
}

TEST(FieldCounters, UnopenableFileIsReportedAndTheRunGoesOn)
{
  FieldCounters counters;
  counters.Arm("/nonexistent-dir/counters.txt", Counters(0).values);
  testing::internal::CaptureStderr();
  counters.WriteFile();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[gate4-gs] cannot open /nonexistent-dir/counters.txt\n");
}

struct RangeCase
{
  const char* text;
  bool valid;
  std::vector<uint64_t> held;
  std::vector<uint64_t> not_held;
};

TEST(FieldCapture, ParsesFieldRangesOrRefusesTheWholeList)
{
  const RangeCase cases[] = {
      {"10-20/5,100", true, {10, 15, 20, 100}, {0, 11, 19, 21, 25, 99, 101}},
      {"3", true, {3}, {2, 4}},
      {"0-4/2,7-7", true, {0, 2, 4, 7}, {1, 3, 8}},
      {"5-3", false, {}, {}},
      {"7/0", false, {}, {}},
      {"1;2", false, {}, {}},
      {"1,", false, {}, {}},
      {",1", false, {}, {}},
      {"1-", false, {}, {}},
      {"x", false, {}, {}},
      {"1 ", false, {}, {}},
      {"18446744073709551616", false, {}, {}},
  };
  for (const RangeCase& c : cases)
  {
    SCOPED_TRACE(c.text);
    std::vector<CaptureRange> ranges{{1, 1, 1}};
    EXPECT_EQ(ParseCaptureFields(c.text, &ranges), c.valid);
    EXPECT_EQ(ranges.empty(), !c.valid);
    for (uint64_t field : c.held)
      EXPECT_TRUE(CaptureRangesHold(ranges, field)) << field;
    for (uint64_t field : c.not_held)
      EXPECT_FALSE(CaptureRangesHold(ranges, field)) << field;
  }
}

TEST(FieldCapture, WritesRawPixelsTopRowFirstWithoutHeader)
{
  const std::string dir = testing::TempDir();
  const std::vector<uint32_t> pixels = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00, 0x01020304, 0x05060708};
  ASSERT_TRUE(WriteFieldCapture(dir, 42, 3, 2, pixels));
  const std::string bytes = FileText(dir + "/field-42-3x2.rgba");
  ASSERT_EQ(bytes.size(), 24u);
  // Red in the lowest byte: the values' little-endian bytes.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(0, std::memcmp(bytes.data(), pixels.data(), bytes.size()));

  EXPECT_FALSE(WriteFieldCapture("/nonexistent-dir", 1, 3, 2, pixels));
  // A picture smaller than its stated size is refused rather than read past its end.
  EXPECT_FALSE(WriteFieldCapture(dir, 43, 3, 3, pixels));
}

TEST(FrameLog, LogsEarlySnapshotsAndEverySixtiethWithThePixelHash)
{
  for (uint64_t seq : {0, 1, 2, 60, 120})
    EXPECT_TRUE(FrameLogWanted(seq)) << seq;
  for (uint64_t seq : {3, 59, 61})
    EXPECT_FALSE(FrameLogWanted(seq)) << seq;

  const uint32_t pixels[4] = {0x00000000, 0xFF000000, 0x00000100, 0x80808080};
  uint64_t h = 0x14650fb0739d0383ull;
  for (uint32_t p : pixels)
    h = (h ^ p) * 0x100000001b3ull;
  size_t nonzero = 0;
  EXPECT_EQ(FramePixelHash(pixels, 4, &nonzero), h);
  EXPECT_EQ(nonzero, 2u);  // alpha alone does not count

  char expected[160];
  std::snprintf(expected, sizeof(expected),
                "[vemux-gs-bridge:frame] seq=60 field=9 size=2x2 rgb-nonzero=2 hash=%016llx\n",
                static_cast<unsigned long long>(h));
  testing::internal::CaptureStderr();
  LogSnapshotFrame(60, 9, 2, 2, pixels, 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

TEST(BridgeDiagnostics, EveryCreateArmsTheCountersAndTheFileIsWrittenOncePerCreate)
{
  const std::string path = testing::TempDir() + "counters-process.txt";
  setenv("ZELT_GATE4_GS_COUNTERS", path.c_str(), 1);
  setenv("ZELT_GATE4_GS_CAPTURE_DIR", testing::TempDir().c_str(), 1);
  setenv("ZELT_GATE4_GS_CAPTURE_FIELDS", "5-3", 1);
  testing::internal::CaptureStderr();
  SetUpBridgeDiagnostics();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[gate4-gs] counters -> " + path + "\n[gate4-gs] invalid ZELT_GATE4_GS_CAPTURE_FIELDS=5-3; capture off\n");
  EXPECT_TRUE(BridgeFieldCountersOn());
  CountBridgePacket(16, 1, false);
  BeginBridgeFieldRow();
  EndBridgeFieldRow(1, 0);
  // The invalid list captures nothing.
  CaptureBridgeField(4);
  EXPECT_EQ(BridgeCaptureFailures() + BridgeCaptureFiles(), 0u);

  testing::internal::CaptureStderr();
  WritePendingBridgeDiagnostics();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[gate4-gs] fields=1 dropped=0 path=" + path + "\n");
  EXPECT_NE(FileText(path).find("\n1 0 "), std::string::npos);
  std::remove(path.c_str());
  WritePendingBridgeDiagnostics();
  EXPECT_EQ(FileText(path), "");

  // A new create re-arms: the next destroy writes again, from no rows.
  setenv("ZELT_GATE4_GS_CAPTURE_FIELDS", "1-3", 1);
  testing::internal::CaptureStderr();
  SetUpBridgeDiagnostics();
  WritePendingBridgeDiagnostics();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[gate4-gs] counters -> " + path + "\n[gate4-gs] capture -> " + testing::TempDir() +
                " (1 ranges)\n[gate4-gs] captures=0 failures=0\n[gate4-gs] fields=0 dropped=0 path=" + path + "\n");
  EXPECT_EQ(FileText(path), kHeader);

  for (const char* name : {"ZELT_GATE4_GS_COUNTERS", "ZELT_GATE4_GS_CAPTURE_DIR", "ZELT_GATE4_GS_CAPTURE_FIELDS"})
    unsetenv(name);
  SetUpBridgeDiagnostics();
  EXPECT_FALSE(BridgeFieldCountersOn());
}

}  // namespace
