// Block dumps: what the writer records, and the reader that serves a dump as a disc image.
#include "CdvdTestSupport.h"

#include "common/Error.h"
#include "common/LogRecorder.h"
#include "vemux/CDVD/BlockdumpFileReader.h"
#include "vemux/CDVD/IsoImageFile.h"
#include "vemux/CDVD/OutputIsoFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

void AppendU32(std::vector<uint8_t>& bytes, uint32_t value)
{
  for (int i = 0; i < 4; i++)
    bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A dump as the writer lays it out, built by hand: "BDV2", block size, count, offset, then each
// record's sector number and data.
std::vector<uint8_t> DumpBytes(uint32_t block_size, uint32_t block_count, const std::vector<uint32_t>& sectors,
                               const std::vector<uint8_t>& iso)
{
  std::vector<uint8_t> bytes = {'B', 'D', 'V', '2'};
  AppendU32(bytes, block_size);
  AppendU32(bytes, block_count);
  AppendU32(bytes, 0);
  for (uint32_t sector : sectors)
  {
    AppendU32(bytes, sector);
    const size_t before = bytes.size();
    bytes.resize(before + block_size, 0);
    std::memcpy(bytes.data() + before, IsoSector(iso, sector), 2048);
  }
  return bytes;
}

} // namespace

TEST(BlockDump, WriterRecordsEachSectorOnceInFirstReadOrder)
{
  CdvdScratch scratch;
  const std::vector<uint8_t>& iso = CdvdFixtureBytes("cd.iso");
  OutputIsoFile dump;
  ASSERT_TRUE(dump.Create(scratch.File("a.dump"), 2));
  dump.WriteHeader(0, 2048, 5120);
  dump.WriteSector(IsoSector(iso, 100), 100);
  dump.WriteSector(IsoSector(iso, 16), 16);
  dump.WriteSector(IsoSector(iso, 101), 100); // already there: nothing is written
  EXPECT_EQ(dump.GetBlockSize(), 2048u);
  dump.Close();
  EXPECT_FALSE(dump.IsOpen());
  EXPECT_EQ(ReadFileBytes(scratch.File("a.dump")), DumpBytes(2048, 5120, {100, 16}, iso));
}

TEST(BlockDump, WriterOfAPlainImagePlacesSectorsByNumber)
{
  CdvdScratch scratch;
  const std::vector<uint8_t> sector(2072, 0x42);
  OutputIsoFile image;
  ASSERT_TRUE(image.Create(scratch.File("a.iso"), 1));
  image.WriteHeader(24, 2048, 10);
  image.WriteSector(sector.data(), 3);
  image.Close();
  const std::vector<uint8_t> written = ReadFileBytes(scratch.File("a.iso"));
  ASSERT_EQ(written.size(), 4u * 2048);
  EXPECT_EQ(written[3 * 2048], 0x42);
  EXPECT_EQ(written[0], 0);
}

TEST(BlockDump, CreateAndWriteFailuresCloseTheDump)
{
  LogRecorder log;
  OutputIsoFile dump;
  EXPECT_FALSE(dump.Create("/nonexistent-folder/x.dump", 2));
  EXPECT_NE(log.Text().find("(OutputIsoFile::Create) Unable to open the file '/nonexistent-folder/x.dump' for "
                            "writing: 2"),
            std::string::npos);

  // A device that is always full: the first write that reaches it fails and closes the dump.
  ASSERT_TRUE(dump.Create("/dev/full", 2));
  dump.WriteHeader(0, 2048, 5120);
  const std::vector<uint8_t> sector(2048, 1);
  for (uint32_t lsn = 0; lsn < 64 && dump.IsOpen(); lsn++)
    dump.WriteSector(sector.data(), lsn);
  EXPECT_FALSE(dump.IsOpen());
  EXPECT_NE(log.Text().find("Write Error"), std::string::npos);
  EXPECT_NE(log.Text().find("errno 28 when trying to write"), std::string::npos);
}

TEST(BlockDump, DumpsReadBackAsDiscImagesWithTheirSectorsOnly)
{
  CdvdScratch scratch;
  const std::vector<uint8_t>& iso = CdvdFixtureBytes("cd.iso");
  std::vector<uint32_t> sectors = {16, 17, 18, 19, 20, 21, 22, 2000, 2001};
  for (uint32_t block_size : {2048u, 2448u})
  {
    SCOPED_TRACE(block_size);
    const std::string path =
      scratch.Write(std::to_string(block_size) + ".dump", DumpBytes(block_size, 5120, sectors, iso));
    IsoImageFile image;
    Error error;
    ASSERT_TRUE(image.Open(path, &error)) << error.description;
    // A 2448-byte dump fails the first three layouts and is found by the fourth.
    EXPECT_EQ(image.blocksize(), block_size);
    EXPECT_EQ(image.blocks(), 5120u);
    uint8_t raw[IsoImageFile::kRawBufferBytes];
    for (uint32_t lsn : sectors)
    {
      ASSERT_EQ(image.ReadBlock(raw, lsn), static_cast<int>(block_size));
      EXPECT_EQ(std::memcmp(raw + image.blockofs(), IsoSector(iso, lsn), 2048), 0) << lsn;
    }
    // A sector that was never read is absent: the read comes up short.
    EXPECT_LT(image.ReadBlock(raw, 1000), static_cast<int>(block_size));
  }
}

TEST(BlockDump, DamagedDumpsAreRefusedOrReadShort)
{
  CdvdScratch scratch;
  const std::vector<uint8_t>& iso = CdvdFixtureBytes("cd.iso");
  const std::vector<uint8_t> good = DumpBytes(2048, 5120, {16, 17, 18}, iso);
  struct Case
  {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  std::vector<uint8_t> version1 = good;
  version1[3] = '1';
  std::vector<uint8_t> zero_block = good;
  std::memset(zero_block.data() + 4, 0, 4);
  std::vector<uint8_t> huge_block = good;
  std::memset(huge_block.data() + 4, 0xFF, 4); // 2^32 - 1: records of 4 + block size bytes would wrap
  std::vector<uint8_t> wrapping_block = good;
  const uint32_t wrap = 0xFFFFFFFCu;
  std::memcpy(wrapping_block.data() + 4, &wrap, 4);
  const Case kCases[] = {
    {"version1.dump", version1, "Block dump signature is invalid."},
    {"short.dump", std::vector<uint8_t>(good.begin(), good.begin() + 3), "Block dump signature is invalid."},
    {"header.dump", std::vector<uint8_t>(good.begin(), good.begin() + 10), "Failed to read block dump information."},
    {"zero.dump", zero_block, "Block dump block size 0 is not supported."},
    {"huge.dump", huge_block, "Block dump block size 4294967295 is not supported."},
    {"wrap.dump", wrapping_block, "Block dump block size 4294967292 is not supported."},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    IsoImageFile image;
    Error error;
    EXPECT_FALSE(image.Open(scratch.Write(c.name, c.bytes), &error));
    EXPECT_EQ(error.description, c.error);
  }

  // Only the header: an empty table, every chunk fails; the image then opens as an audio disc.
  BlockdumpFileReader reader;
  ASSERT_TRUE(reader.Open(scratch.Write("empty.dump", std::vector<uint8_t>(good.begin(), good.begin() + 16)), nullptr));
  std::vector<uint8_t> chunk(2048);
  EXPECT_EQ(reader.LoadChunk(chunk.data(), 16), -1);
  reader.Close();

  // A record cut short counts not; the whole records before it still read.
  const std::vector<uint8_t> cut(good.begin(), good.end() - 100);
  IsoImageFile image;
  ASSERT_TRUE(image.Open(scratch.Write("cut.dump", cut), nullptr));
  uint8_t raw[IsoImageFile::kRawBufferBytes];
  EXPECT_EQ(image.ReadBlock(raw, 17), 2048);
  EXPECT_LT(image.ReadBlock(raw, 18), 2048);
}
