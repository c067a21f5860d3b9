// CHD images: parents found beside their child, the parent cache, track lists, precaching, and
// damaged or crafted files.
#include "CdvdTestSupport.h"

#include "common/Error.h"
#include "common/LogRecorder.h"
#include "vemux/CDVD/ChdChain.h"
#include "vemux/CDVD/IsoImageFile.h"
#include "vemux/CDVD/ThreadedFileReader.h"

#include <libchdr/chd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

constexpr size_t kSha1Offset = 84;
constexpr size_t kParentSha1Offset = 104;

bool SectorMatches(IsoImageFile& image, uint32_t lsn, const std::vector<uint8_t>& iso)
{
  uint8_t raw[IsoImageFile::kRawBufferBytes];
  return image.ReadBlock(raw, lsn) == 2048 && std::memcmp(raw + 24, IsoSector(iso, lsn), 2048) == 0;
}

} // namespace

TEST(ChdReader, ParentIsFoundBesideTheChildAndThenInTheCache)
{
  CdvdScratch scratch;
  scratch.Copy("chain/BASE.CHD", "base.Chd"); // any name whose extension ends in "chd"
  scratch.Copy("chain/child.chd", "one.chd");
  scratch.Copy("chain/child.chd", "two.chd");
  const std::vector<uint8_t>& changed = CdvdFixtureBytes("changed.iso");
  {
    LogRecorder log;
    IsoImageFile image;
    Error error;
    ASSERT_TRUE(image.Open(scratch.File("one.chd"), &error)) << error.description;
    EXPECT_TRUE(Contains(log.Text(), "Using parent CHD 'base.Chd' for 'one.chd'.")) << log.Text();
    EXPECT_TRUE(SectorMatches(image, 1953, changed)); // the sector the child changed
    EXPECT_TRUE(SectorMatches(image, 100, changed));
  }
  LogRecorder log;
  IsoImageFile image;
  ASSERT_TRUE(image.Open(scratch.File("two.chd"), nullptr));
  EXPECT_TRUE(Contains(log.Text(), "Using parent CHD 'base.Chd' from cache for 'two.chd'.")) << log.Text();
}

TEST(ChdReader, ParentsOnlyCountInTheChildsFolder)
{
  IsoImageFile image;
  Error error;
  EXPECT_FALSE(image.Open(CdvdFixture("orphan/child.chd"), &error));
  EXPECT_EQ(error.description, "Failed to find parent CHD, it must be in the same directory.");
}

TEST(ChdReader, CraftedParentLoopsEndQuickly)
{
  CdvdScratch scratch;
  // A CHD that names itself as its parent is never its own ancestor.
  std::vector<uint8_t> self = CdvdFixtureBytes("chain/child.chd");
  std::memcpy(self.data() + kParentSha1Offset, self.data() + kSha1Offset, 20);
  scratch.Write("self/self.chd", self);
  IsoImageFile image;
  Error error;
  EXPECT_FALSE(image.Open(scratch.File("self/self.chd"), &error));
  EXPECT_EQ(error.description, "Failed to find parent CHD, it must be in the same directory.");

  // Thirty-four CHDs, each the parent of the one before: the chain is too deep.
  std::vector<uint8_t> link = CdvdFixtureBytes("chain/child.chd");
  for (int i = 0; i < 34; i++)
  {
    std::memset(link.data() + kSha1Offset, 0, 20);
    link[kSha1Offset] = static_cast<uint8_t>(i + 1);
    std::memset(link.data() + kParentSha1Offset, 0, 20);
    link[kParentSha1Offset] = static_cast<uint8_t>(i + 2);
    scratch.Write("deep/link" + std::to_string(100 + i) + ".chd", link);
  }
  LogRecorder log;
  EXPECT_FALSE(image.Open(scratch.File("deep/link100.chd"), &error));
  EXPECT_EQ(error.description, "Too many parent files");
  EXPECT_TRUE(Contains(log.Text(), "Failed to open CHD '")) << log.Text();
}

TEST(ChdReader, HeaderTestAcceptsUnknownHashes)
{
  chd_header child{};
  chd_header candidate{};
  EXPECT_TRUE(ChdHeaderIsParentOf(child, candidate)); // nothing known on either side
  child.parentsha1[0] = 1;
  EXPECT_TRUE(ChdHeaderIsParentOf(child, candidate)); // a parent with zero hashes fits any child
  candidate.sha1[0] = 2;
  EXPECT_FALSE(ChdHeaderIsParentOf(child, candidate));
  candidate.sha1[0] = 1;
  EXPECT_TRUE(ChdHeaderIsParentOf(child, candidate));
  child.parentmd5[5] = 7;
  candidate.md5[5] = 8;
  EXPECT_FALSE(ChdHeaderIsParentOf(child, candidate));
}

TEST(ChdReader, ImageSizeComesFromTrackOne)
{
  LogRecorder log;
  IsoImageFile image;
  Error error;
  ASSERT_TRUE(image.Open(CdvdFixture("two-tracks.chd"), &error)) << error.description;
  EXPECT_EQ(image.blocks(), CdvdFixtureBytes("ps1.iso").size() / 2048);
  EXPECT_TRUE(Contains(log.Text(), "  Ignoring track 2 in CHD."));
}

TEST(ChdReader, WithoutATrackListTheSizeComesFromTheUnits)
{
  LogRecorder log;
  IsoImageFile image;
  ASSERT_TRUE(image.Open(CdvdFixture("dvd-form.chd"), nullptr));
  EXPECT_EQ(image.blocks(), CdvdFixtureBytes("cd.iso").size() / 2048);
  EXPECT_TRUE(Contains(log.Text(), "Failed to parse CHD TOC, file size may be incorrect."));
}

TEST(ChdReader, PrecachedChainReadsWithoutItsFiles)
{
  CdvdScratch scratch;
  scratch.Copy("chain/BASE.CHD", "base.chd");
  scratch.Copy("chain/child.chd", "child.chd");
  IsoImageFile image;
  ASSERT_TRUE(image.Open(scratch.File("child.chd"), nullptr));
  Error error;
  ASSERT_TRUE(image.reader()->Precache(nullptr, &error)) << error.description;
  std::filesystem::remove(scratch.File("child.chd"));
  std::filesystem::remove(scratch.File("base.chd"));
  const std::vector<uint8_t>& changed = CdvdFixtureBytes("changed.iso");
  for (uint32_t lsn : {0u, 16u, 1953u, 4000u, 4607u})
    EXPECT_TRUE(SectorMatches(image, lsn, changed)) << lsn;
}

// What the header says sizes what the library allocates when it opens the file, so sizes that no
// disc has, or that the file cannot hold, are refused before it does.
TEST(ChdReader, HeaderSizesBeyondTheFileOrAnyDiscAreRefused)
{
  CdvdScratch scratch;
  const std::vector<uint8_t>& chd = CdvdFixtureBytes("cd.chd");
  const auto big_endian = [](uint64_t value, size_t bytes) {
    std::vector<uint8_t> out(bytes);
    for (size_t i = 0; i < bytes; i++)
      out[bytes - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
    return out;
  };
  uint64_t map_offset = 0;
  for (size_t i = 40; i < 48; i++)
    map_offset = map_offset << 8 | chd[i];
  const struct
  {
    const char* name;
    size_t offset;
    std::vector<uint8_t> bytes; // written at offset
  } kCases[] = {
    {"logical size 1 PiB", 32, big_endian(uint64_t{1} << 50, 8)},
    {"logical size 64 GiB", 32, big_endian(uint64_t{64} << 30, 8)},
    {"hunk of 4 GiB less a unit", 56, big_endian(0xFFFFFFFFu / 2448 * 2448, 4)},
    {"hunk of a byte", 56, big_endian(1, 4)},
    {"map past the end of the file", 40, big_endian(chd.size(), 8)},
    {"compressed map longer than the file", static_cast<size_t>(map_offset), big_endian(0xFFFFFF00u, 4)},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PatchedImageOpenError(scratch, "sizes.chd", chd, c.offset, c.bytes), chd_error_string(CHDERR_INVALID_DATA));
  }
}

TEST(ChdReader, DamagedFilesFailCleanly)
{
  CdvdScratch scratch;
  const std::vector<uint8_t>& chd = CdvdFixtureBytes("cd.chd");
  const std::vector<uint8_t>& iso = CdvdFixtureBytes("cd.iso");

  std::vector<uint8_t> bad_tag = chd;
  bad_tag[0] = 'X';
  std::vector<uint8_t> no_units = chd;
  std::memset(no_units.data() + 60, 0, 4);
  for (const auto& [name, bytes] : {std::pair{"tag.chd", bad_tag}, std::pair{"units.chd", no_units}})
  {
    SCOPED_TRACE(name);
    IsoImageFile image;
    Error error;
    EXPECT_FALSE(image.Open(scratch.Write(name, bytes), &error));
    EXPECT_FALSE(error.description.empty());
  }

  // Garbage in compressed hunks: those sectors fail, and nothing reads outside its buffers.
  std::vector<uint8_t> flipped = chd;
  for (size_t at = chd.size() / 3; at < chd.size() / 3 + 4096; at += 7)
    flipped[at] ^= 0x5A;
  IsoImageFile image;
  Error error;
  ASSERT_TRUE(image.Open(scratch.Write("flipped.chd", flipped), &error)) << error.description;
  uint32_t failed = 0;
  for (uint32_t lsn = 0; lsn < image.blocks(); lsn++)
  {
    uint8_t raw[IsoImageFile::kRawBufferBytes];
    if (image.ReadBlock(raw, lsn) != 2048)
    {
      failed++;
    }
    else if (lsn < 16)
    {
      EXPECT_EQ(std::memcmp(raw + 24, IsoSector(iso, lsn), 2048), 0);
    }
  }
  EXPECT_GT(failed, 0u);

  // Cut short: it does not open, or its last sectors fail.
  const std::vector<uint8_t> cut(chd.begin(), chd.begin() + chd.size() * 2 / 3);
  if (image.Open(scratch.Write("cut.chd", cut), &error))
  {
    uint8_t raw[IsoImageFile::kRawBufferBytes];
    EXPECT_NE(image.ReadBlock(raw, image.blocks() - 1), 2048);
  }
}
