#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/HudPackets.h"
#include "bridge/FileText.h"
#include "vemux-gsrunner/BridgeHudStats.h"

namespace {

constexpr uint32_t kFarDepth = 0xFFFFFF;

// PATH2: a textured UV sprite from 100 to 200 pixels right of the middle and an XYOFFSET_1
// write. PATH3: an untextured REGLIST triangle, then IMAGE data.
std::vector<uint8_t> Path2Field()
{
  GifStream b;
  b.Tag(1, GifStream::kPacked, {3, 5, 3, 5}, true, 0x156);
  b.Qword(UvValue(8, 16), 0).PackedXYZ2(HudX(100), 0x8000 + 10 * 16, kFarDepth);
  b.Qword(UvValue(1608, 160), 0).PackedXYZ2(HudX(200), 0x8000 + 20 * 16, kFarDepth);
  b.Tag(1, GifStream::kPacked, {0xE}).AddressData(0x18, 0x0000700000006C00ull);
  return PacketBytes(b);
}

std::vector<uint8_t> Path3Field()
{
  GifStream b;
  b.Tag(3, GifStream::kRegList, {5}, true, 3);
  b.Qword(XyzReg(HudX(-50), 0x8000, 5), XyzReg(HudX(0), 0x8000, 5));
  b.Qword(XyzReg(HudX(50), 0x8000, 5), 0);
  b.Tag(1, GifStream::kImage, {}).Qword(XyzReg(HudX(300), 0, 0), 0);
  return PacketBytes(b);
}

void Scan(HudStats& stats, uint32_t path, const std::vector<uint8_t>& stream, size_t piece)
{
  for (size_t at = 0; at < stream.size(); at += piece)
    stats.ScanPacket(path, stream.data() + at, std::min(piece, stream.size() - at));
}

std::string RunTwoFields(const std::string& path, size_t piece)
{
  {
    HudStats stats;
    EXPECT_TRUE(stats.Open(path.c_str(), 0));
    Scan(stats, 2, Path2Field(), piece);
    Scan(stats, 3, Path3Field(), piece);
    stats.EndField();
    // The second field has no PATH2 vertices and is not the selected one.
    Scan(stats, 3, Path3Field(), piece);
    stats.EndField();
  }
  return FileText(path);
}

TEST(HudStats, CountsPerPathAndTypeWithDetailLinesOfTheSelectedField)
{
  const std::string path = testing::TempDir() + "hudstats.txt";
  const std::string expected =
      "# field path prim count textured minx maxx (pixels from GS x=2048)\n"
      "S path=2 prim=0x156 kind=0 x=34368 y=32928 u=8 v=0|16\n"
      "S path=2 prim=0x156 kind=0 x=35968 y=33088 u=1608 v=0|160\n"
      "r path=2 reg=0x18 val=0x0000700000006c00\n"
      "0 2 6 2 2 100 200\n"
      "0 3 3 3 0 -50 50\n"
      "T 1 path=2 prim=0x156 type=6 tme=1 fst=1 abe=1 n=2 x=100..200 y=10..20 z=16777215..16777215\n"
      "R path=2 reg=0x18 val=0x0000700000006c00 lo=1024 hi=0\n"
      "T 1 path=3 prim=0x003 type=3 tme=0 fst=0 abe=0 n=3 x=-50..50 y=0..0 z=5..5\n"
      "1 3 3 3 0 -50 50\n";
  EXPECT_EQ(RunTwoFields(path, 1 << 20), expected);
  // Packets that end inside a tag continue with the next packet of the same path.
  EXPECT_EQ(RunTwoFields(path, 16), expected);
  EXPECT_EQ(RunTwoFields(path, 48), expected);
}

TEST(HudStats, StQLineForPerspectiveTexturedVertices)
{
  const std::string path = testing::TempDir() + "hudstats-q.txt";
  {
    HudStats stats;
    ASSERT_TRUE(stats.Open(path.c_str(), 0));
    GifStream b;
    // ST then XYZ2 of a textured triangle without FST; S 0.5, T 0.25, Q 2.
    b.Tag(1, GifStream::kPacked, {2, 5}, true, 0x013);
    b.Qword(0x3E8000003F000000ull, 0x40000000).PackedXYZ2(HudX(1), 0x8000, 1);
    const std::vector<uint8_t> bytes = PacketBytes(b);
    stats.ScanPacket(2, bytes.data(), bytes.size());
    // The same vertex on PATH1 has no Q line.
    stats.ScanPacket(1, bytes.data(), bytes.size());
  }
  EXPECT_EQ(FileText(path), "# field path prim count textured minx maxx (pixels from GS x=2048)\n"
                            "Q path=2 prim=0x013 x=32784 y=32768 s=0.5 t=0.25 q=2\n");
}

TEST(HudStats, UnopenablePathLeavesStatisticsOff)
{
  HudStats stats;
  EXPECT_FALSE(stats.Open("/nonexistent-dir/hudstats.txt", 0));
  EXPECT_FALSE(stats.IsOpen());
  const std::vector<uint8_t> bytes = Path2Field();
  stats.ScanPacket(2, bytes.data(), bytes.size());
  stats.EndField();
  EXPECT_EQ(stats.DetailFile(), nullptr);
}

}  // namespace
