// CSO and ZSO images: header checks, the frame index as outside input, damaged frames and
// precaching.
#include "CdvdTestSupport.h"

#include "common/Error.h"
#include "vemux/CDVD/IsoImageFile.h"
#include "vemux/CDVD/ThreadedFileReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

template <typename T>
void Put(std::vector<uint8_t>& bytes, size_t offset, T value)
{
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

uint32_t IndexEntry(const std::vector<uint8_t>& cso, uint32_t frame)
{
  uint32_t entry;
  std::memcpy(&entry, cso.data() + 24 + 4 * frame, 4);
  return entry;
}

uint32_t FrameCount(const std::vector<uint8_t>& cso)
{
  uint64_t total;
  uint32_t frame_size;
  std::memcpy(&total, cso.data() + 8, 8);
  std::memcpy(&frame_size, cso.data() + 16, 4);
  return static_cast<uint32_t>((total + frame_size - 1) / frame_size);
}

// The first compressed frame after sector 16, so that the image still opens.
uint32_t CompressedFrameAfter16(const std::vector<uint8_t>& cso)
{
  for (uint32_t frame = 17; frame < FrameCount(cso); frame++)
  {
    if (!(IndexEntry(cso, frame) & 0x80000000u))
      return frame;
  }
  return 0;
}

bool SectorReads(IsoImageFile& image, uint32_t lsn)
{
  uint8_t raw[IsoImageFile::kRawBufferBytes];
  return image.ReadBlock(raw, lsn) == 2048 &&
         std::memcmp(raw + 24, IsoSector(CdvdFixtureBytes("cd.iso"), lsn), 2048) == 0;
}

} // namespace

TEST(CsoReader, HeadersAndIndexesThatCannotBeReadAreRefused)
{
  CdvdScratch scratch;
  const std::vector<uint8_t>& cso = CdvdFixtureBytes("cd.cso");
  struct Case
  {
    const char* name;
    size_t offset;
    std::vector<uint8_t> bytes; // written at offset
    const char* error;
  };
  const auto u32 = [](uint32_t value) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
  };
  const auto u64 = [](uint64_t value) {
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
  };
  const Case kCases[] = {
    {"magic", 0, {'D'}, "File is not a CSO or ZSO."},
    {"magic tail", 3, {'X'}, "File is not a CSO or ZSO."},
    {"version 2", 20, {2}, "Only CSOv1 files are supported."},
    {"frame 3000", 16, u32(3000), "CSO frame size must be a power of two."},
    {"frame 0", 16, u32(0), "CSO frame size must be at least one sector."},
    {"frame 1024", 16, u32(1024), "CSO frame size must be at least one sector."},
    {"frame 32 MiB", 16, u32(0x2000000), "CSO frame size is too large."},
    {"index shift 20", 21, {20}, "CSO index shift is too large."},
    // An image size whose index would not fit the file, however large it claims to be.
    {"total 2^50", 8, u64(uint64_t(1) << 50), "Unable to read index data from CSO."},
    // A frame position that goes back: the frames would overlap.
    {"index backwards", 24 + 4 * 100, u32(0x10), "CSO index is damaged."},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PatchedImageOpenError(scratch, "bad.cso", cso, c.offset, c.bytes), c.error);
  }

  Error error;
  IsoImageFile image;
  EXPECT_FALSE(image.Open(scratch.Write("short.cso", std::vector<uint8_t>(cso.begin(), cso.begin() + 20)), &error));
  EXPECT_EQ(error.description, "Failed to read CSO file header.");
  EXPECT_FALSE(image.Open(scratch.Write("cut.cso", std::vector<uint8_t>(cso.begin(), cso.begin() + 1000)), &error));
  EXPECT_EQ(error.description, "Unable to read index data from CSO.");
  EXPECT_FALSE(image.Open(CdvdFixture("cd-v2.cso"), &error));
  EXPECT_EQ(error.description, "Only CSOv1 files are supported.");
}

TEST(CsoReader, DamagedFramesFailAloneAndNeverReadOutsideTheirBuffer)
{
  CdvdScratch scratch;
  for (const char* fixture : {"cd.cso", "cd.zso"})
  {
    SCOPED_TRACE(fixture);
    const std::vector<uint8_t>& cso = CdvdFixtureBytes(fixture);
    const uint32_t frames = FrameCount(cso);
    const uint32_t damaged = CompressedFrameAfter16(cso);
    ASSERT_NE(damaged, 0u);

    // Garbage inside one compressed frame.
    std::vector<uint8_t> flipped = cso;
    const uint32_t position = IndexEntry(cso, damaged) & 0x7FFFFFFF;
    const uint32_t end = IndexEntry(cso, damaged + 1) & 0x7FFFFFFF;
    for (uint32_t at = position; at < end; at += 3)
      flipped[at] ^= 0xA5;
    // The end mark far past the file: the last frame claims more bytes than any frame holds.
    Put<uint32_t>(flipped, 24 + 4 * frames, 0x7FFFFFF0u);

    IsoImageFile image;
    Error error;
    ASSERT_TRUE(image.Open(scratch.Write(fixture, flipped), &error)) << error.description;
    EXPECT_FALSE(SectorReads(image, damaged));
    EXPECT_FALSE(SectorReads(image, frames - 1));
    EXPECT_TRUE(SectorReads(image, damaged - 1));
    EXPECT_TRUE(SectorReads(image, damaged + 1));

    // Cut in the middle: frames before the cut read, frames after it fail.
    const uint32_t middle = frames / 2;
    const std::vector<uint8_t> cut(cso.begin(), cso.begin() + (IndexEntry(cso, middle) & 0x7FFFFFFF));
    ASSERT_TRUE(image.Open(scratch.Write(std::string("cut-") + fixture, cut), &error)) << error.description;
    EXPECT_TRUE(SectorReads(image, middle - 1));
    EXPECT_FALSE(SectorReads(image, middle + 1));
    EXPECT_FALSE(SectorReads(image, frames - 1));
  }
}

// A frame counts only when it decodes to a whole frame. Made of the PS1 image (fifty sectors) in
// 16 KiB frames, whose last frame the tool fills up to a whole frame.
TEST(CsoReader, AFrameThatDecodesShortFailsItsRead)
{
  CdvdScratch scratch;
  const std::vector<uint8_t>& iso = CdvdFixtureBytes("ps1.iso");
  for (const char* fixture : {"ps1-16k.cso", "ps1-16k.zso"})
  {
    SCOPED_TRACE(fixture);
    const std::vector<uint8_t>& cso = CdvdFixtureBytes(fixture);
    ASSERT_FALSE(IndexEntry(cso, 0) & 0x80000000u);
    uint8_t raw[IsoImageFile::kRawBufferBytes];
    IsoImageFile image;
    Error error;
    ASSERT_TRUE(image.Open(CdvdFixture(fixture), &error)) << error.description;
    for (uint32_t lsn = 0; lsn < 50; lsn++)
    {
      ASSERT_EQ(image.ReadBlock(raw, lsn), 2048) << lsn;
      EXPECT_EQ(std::memcmp(raw + 24, IsoSector(iso, lsn), 2048), 0) << lsn;
    }

    // The first frame one byte shorter: its data decodes to one byte less than a frame.
    std::vector<uint8_t> cut = cso;
    Put<uint32_t>(cut, 24 + 4, IndexEntry(cso, 1) - 1);
    ASSERT_TRUE(image.Open(scratch.Write(fixture, cut), &error)) << error.description;
    EXPECT_NE(image.ReadBlock(raw, 0), 2048);
    EXPECT_NE(image.ReadBlock(raw, 7), 2048);
    ASSERT_EQ(image.ReadBlock(raw, 16), 2048);
    EXPECT_EQ(std::memcmp(raw + 24, IsoSector(iso, 16), 2048), 0);
  }
}

TEST(CsoReader, PrecachedImageReadsWithoutItsFile)
{
  CdvdScratch scratch;
  const std::string path = scratch.Copy("cd.zso", "cd.zso");
  IsoImageFile image;
  ASSERT_TRUE(image.Open(path, nullptr));
  Error error;
  ASSERT_TRUE(image.reader()->Precache(nullptr, &error)) << error.description;
  std::filesystem::remove(path);
  for (uint32_t lsn : {0u, 16u, 1000u, 4607u})
    EXPECT_TRUE(SectorReads(image, lsn)) << lsn;
}
