// Sector reads end to end: the test plays the IOP's driver (parameters and command through the
// drive's registers, DMA channel 3 into IOP RAM) over images made by genisoimage, the raw-sector
// writer checked by bchunk, and chdman; the bytes that reach IOP RAM must be the image file's own.
#include "CdvdDriveHarness.h"
#include "CdvdTestSupport.h"

#include "vemux/CDVD/CdvdState.h"
#include "vemux/IOP/IopMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

struct ReadFormat
{
  const char* what;
  const char* image;
  // The file the expected bytes come from, its sector size and where a sector's delivered part
  // starts in it.
  const char* file;
  uint32_t fileSector;
  uint32_t offset;
  uint8_t command;
  uint8_t mode;
  uint32_t blockBytes;
};

constexpr ReadFormat kFormats[] = {
  {"2048 from an ISO", "cd.iso", "cd.iso", 2048, 0, 0x06, 0, 2048},
  {"2048 from MODE2/2352", "cd-mode2.bin", "cd-mode2.bin", 2352, 24, 0x06, 0, 2048},
  {"2328 from MODE2/2352", "cd-mode2.bin", "cd-mode2.bin", 2352, 24, 0x06, 1, 2328},
  {"2340 from MODE2/2352", "cd-mode2.bin", "cd-mode2.bin", 2352, 12, 0x06, 2, 2340},
  {"raw CD-DA from MODE2/2352", "cd-mode2.bin", "cd-mode2.bin", 2352, 0, 0x07, 0, 2352},
  {"2048 from MODE1/2352", "cd-mode1.bin", "cd-mode1.bin", 2352, 16, 0x06, 0, 2048},
  {"2328 from MODE1/2352", "cd-mode1.bin", "cd-mode1.bin", 2352, 24, 0x06, 1, 2328},
  {"2340 from MODE1/2352", "cd-mode1.bin", "cd-mode1.bin", 2352, 12, 0x06, 2, 2340},
  {"raw CD-DA from MODE1/2352", "cd-mode1.bin", "cd-mode1.bin", 2352, 0, 0x07, 0, 2352},
  {"2340 from a CHD", "cd-mode2.chd", "cd-mode2.bin", 2352, 12, 0x06, 2, 2340},
  {"2048 from a CHD", "cd-mode2.chd", "cd-mode2.bin", 2352, 24, 0x06, 0, 2048},
};

TEST_F(CdvdDriveTest, EveryReadModeDeliversTheImagesBytesIntoIopRam)
{
  std::mt19937 random(71);
  for (const ReadFormat& f : kFormats)
  {
    SCOPED_TRACE(f.what);
    ASSERT_TRUE(Insert(CdvdFixture(f.image)));
    const std::vector<uint8_t>& file = CdvdFixtureBytes(f.file);
    const uint32_t sectors = static_cast<uint32_t>(file.size() / f.fileSector);
    ASSERT_EQ(cdvdState.maxSector, sectors);
    struct Range
    {
      uint32_t lsn, count;
    };
    std::vector<Range> ranges = {{0, 1}, {16, 3}, {sectors - 1, 1}, {sectors - 4, 4}};
    for (int i = 0; i < 4; i++)
    {
      const uint32_t count = 1 + random() % 6;
      ranges.push_back({static_cast<uint32_t>(random() % (sectors - count)), count});
    }
    for (const Range& r : ranges)
    {
      SCOPED_TRACE(testing::Message() << "lsn " << r.lsn << " count " << r.count);
      const DriveRead read = Read(f.command, r.lsn, r.count, f.mode, f.blockBytes);
      ASSERT_TRUE(read.interrupted);
      EXPECT_EQ(read.error, 0);
      ASSERT_EQ(read.bytes.size(), size_t{r.count} * f.blockBytes);
      for (uint32_t s = 0; s < r.count; s++)
      {
        const uint8_t* want = file.data() + size_t{r.lsn + s} * f.fileSector + f.offset;
        EXPECT_EQ(std::memcmp(read.bytes.data() + size_t{s} * f.blockBytes, want, f.blockBytes), 0)
          << "sector " << r.lsn + s;
      }
    }
  }
}

TEST_F(CdvdDriveTest, CdDaBlocksWithSubchannelRoomCarryTheRawSectorThenZeros)
{
  ASSERT_TRUE(Insert(CdvdFixture("cd-mode2.bin")));
  const std::vector<uint8_t>& bin = CdvdFixtureBytes("cd-mode2.bin");
  const DriveRead read = Read(0x07, 30, 3, 1, 2368);
  ASSERT_TRUE(read.interrupted);
  EXPECT_EQ(read.error, 0);
  ASSERT_EQ(read.bytes.size(), 3u * 2368);
  for (uint32_t s = 0; s < 3; s++)
  {
    const uint8_t* block = read.bytes.data() + s * 2368;
    EXPECT_EQ(std::memcmp(block, bin.data() + size_t{30 + s} * 2352, 2352), 0) << s;
    EXPECT_TRUE(std::all_of(block + 2352, block + 2368, [](uint8_t b) { return b == 0; })) << s;
  }
}

// The identification of a DVD data frame: the layer byte and the 24-bit sector number.
std::vector<uint8_t> FrameId(uint8_t layer, uint32_t number)
{
  return {layer, static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)};
}

TEST_F(CdvdDriveTest, DvdReadsDeliverDataFramesNumberedByLayer)
{
  CdvdScratch scratch;
  const std::vector<uint8_t>& iso = CdvdFixtureBytes("dvd.iso");
  const uint32_t layer0 = DvdVolumeSectors();
  struct Case
  {
    const char* what;
    bool dual;
    uint32_t lsn;
    std::vector<uint8_t> id;
    const uint8_t* data;
  };
  std::vector<uint8_t> zero(2048, 0);
  const Case cases[] = {
    {"layer 0, sector 0", false, 0, FrameId(0x20, 0x30000), IsoSector(iso, 0)},
    {"layer 0, sector 16", false, 16, FrameId(0x20, 0x30010), IsoSector(iso, 16)},
    {"two layers, before layer 1", true, layer0 - 1, FrameId(0x20, 0x30000 + layer0 - 1), IsoSector(iso, layer0 - 1)},
    {"two layers, layer 1 starts", true, layer0, FrameId(0x21, 0x30000), IsoSector(iso, 16)},
    {"two layers, in layer 1", true, layer0 + 5, FrameId(0x21, 0x30005), zero.data()},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Insert(BigDvd(scratch, c.dual)));
    const DriveRead read = Read(0x08, c.lsn, 1, 0, 2064);
    ASSERT_TRUE(read.interrupted);
    EXPECT_EQ(read.error, 0);
    ASSERT_EQ(read.bytes.size(), 2064u);
    EXPECT_EQ(std::vector<uint8_t>(read.bytes.begin(), read.bytes.begin() + 4), c.id);
    EXPECT_TRUE(std::all_of(read.bytes.begin() + 4, read.bytes.begin() + 12, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(std::memcmp(read.bytes.data() + 12, c.data, 2048), 0);
    EXPECT_TRUE(std::all_of(read.bytes.end() - 4, read.bytes.end(), [](uint8_t b) { return b == 0; }));
  }
}

TEST_F(CdvdDriveTest, ReadingPastTheLastSectorStopsWithTheEndOfDiscError)
{
  ASSERT_TRUE(Insert(CdvdFixture("cd.iso")));
  const uint32_t last = cdvdState.maxSector - 1;
  const std::vector<uint8_t>& iso = CdvdFixtureBytes("cd.iso");

  DriveRead read = Read(0x06, last, 1, 0, 2048);
  EXPECT_EQ(read.error, 0);
  ASSERT_EQ(read.bytes.size(), 2048u);
  EXPECT_EQ(std::memcmp(read.bytes.data(), IsoSector(iso, last), 2048), 0);

  // The last sector arrives, the one after it does not.
  read = Read(0x06, last, 2, 0, 2048);
  EXPECT_TRUE(read.interrupted);
  EXPECT_EQ(read.error, kCdvdErrReadPastEnd);
  EXPECT_EQ(read.bytes.size(), 2048u);
  EXPECT_EQ(Reg(0x05), kCdvdReadyError);

  // Starting at the end is refused before any seek.
  read = Read(0x06, last + 1, 1, 0, 2048);
  EXPECT_EQ(read.error, kCdvdErrRead);
  EXPECT_TRUE(read.bytes.empty());
}

// BCD minute, second and frame of an absolute sector address.
std::vector<uint8_t> BcdMsf(uint32_t address)
{
  auto bcd = [](uint32_t v) { return static_cast<uint8_t>((v / 10) * 16 + v % 10); };
  return {bcd(address / 4500), bcd(address / 75 % 60), bcd(address % 75)};
}

TEST_F(CdvdDriveTest, TableOfContentsReachesIopRamAndEndsTheChannel)
{
  CdvdScratch scratch;
  const uint32_t layer0 = DvdVolumeSectors();
  struct Case
  {
    const char* what;
    std::string image;
    size_t bytes;
    // Offsets and the bytes expected there.
    std::vector<std::pair<size_t, std::vector<uint8_t>>> fields;
  };
  const uint32_t cdSectors = static_cast<uint32_t>(CdvdFixtureBytes("cd.iso").size() / 2048);
  const uint32_t end0 = layer0 + 0x2FFFF;
  const uint32_t single = 500000 + 0x2FFFF;
  const Case cases[] = {
    {"CD: first and last track, lead-out, track 1 at 00:02:00", CdvdFixture("cd.iso"), 1024,
     {{0, {0x41}}, {2, {0xA0}}, {7, {0x01}}, {12, {0xA1}}, {17, {0x01}}, {22, {0xA2}},
      {27, BcdMsf(cdSectors + 150)}, {40, {0x41}}, {42, {0x01}}, {47, {0x00, 0x02, 0x00}}}},
    {"DVD, one layer", BigDvd(scratch, false), 2048,
     {{0, {0x04, 0x02, 0xF2, 0x00, 0x86, 0x72}}, {12, {0x01, 0x02, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00}},
      {20, {uint8_t(single >> 24), uint8_t(single >> 16), uint8_t(single >> 8), uint8_t(single)}}}},
    {"DVD, two layers", BigDvd(scratch, true), 2048,
     {{0, {0x24, 0x02, 0xF2, 0x00, 0x41, 0x95}}, {12, {0x01, 0x02, 0x21, 0x10, 0x00, 0x03, 0x00, 0x00}},
      {20, {uint8_t(end0 >> 24), uint8_t(end0 >> 16), uint8_t(end0 >> 8), uint8_t(end0)}}}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Insert(c.image));
    std::fill(iopMemBase + 0x40000, iopMemBase + 0x40000 + 2048 + 16, 0xEE);
    StartChannel(0x40000, 2048, 1);
    const DriveRead toc = Command(0x09, {0});
    ASSERT_TRUE(toc.interrupted);
    EXPECT_EQ(toc.error, 0);
    EXPECT_EQ(Reg(0x05), kCdvdReady);
    EXPECT_EQ(iopReadMem32(0x1F8010B8) & (1u << 24), 0u);
    for (const auto& [offset, bytes] : c.fields)
      EXPECT_EQ(std::vector<uint8_t>(iopMemBase + 0x40000 + offset, iopMemBase + 0x40000 + offset + bytes.size()), bytes)
        << "at " << offset;
    EXPECT_NE(iopMemBase[0x40000 + c.bytes - 1], 0xEE);
    EXPECT_EQ(iopMemBase[0x40000 + c.bytes], 0xEE);
  }
}

} // namespace
