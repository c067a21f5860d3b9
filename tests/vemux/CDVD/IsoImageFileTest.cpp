// Reader choice by extension, layout detection and the single-sector reads of IsoImageFile.
#include "CdvdTestSupport.h"

#include "common/Error.h"
#include "common/LogRecorder.h"
#include "common/MemorySettingsInterface.h"
#include "vemux/CDVD/IsoImageFile.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(IsoImageFile, ReaderFollowsTheExtensionAndCodecFollowsTheMagic)
{
  CdvdScratch scratch;
  CdvdBaseSettings().SetStringValue("EmuCore", "GzipIsoIndexTemplate", (scratch.path() / "$(f).idx").c_str());
  const std::vector<uint8_t>& iso = CdvdFixtureBytes("cd.iso");
  struct Case
  {
    const char* fixture;
    const char* name;
    bool opens;
    const char* error; // part of the message when it does not
  };
  const Case kCases[] = {
    {"cd.cso", "game.CSO", true, ""},
    {"cd.zso", "lz4-frames.cso", true, ""}, // a ZISO file named .cso is read with LZ4
    {"cd.cso", "deflate-frames.zso", true, ""},
    {"cd.iso.gz", "game.iso.gz", true, ""},
    {"cd.iso", "game.bin", true, ""},
    {"cd.iso", "no-extension", true, ""},
    {"cd.chd", "game.Chd", true, ""},
    {"cd.iso", "plain.gz", false, "Index could not be generated"}, // the gzip reader was chosen
    {"cd.iso", "plain.chd", false, "invalid data"},
    {"cd.iso", "plain.cso", false, "File is not a CSO or ZSO."},
    {"cd.iso", "plain.dump", false, "Block dump signature is invalid."},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    IsoImageFile image;
    Error error;
    ASSERT_EQ(image.Open(scratch.Copy(c.fixture, c.name), &error), c.opens) << error.description;
    if (!c.opens)
    {
      EXPECT_NE(error.description.find(c.error), std::string::npos) << error.description;
      EXPECT_EQ(image.reader(), nullptr);
      continue;
    }
    uint8_t raw[IsoImageFile::kRawBufferBytes];
    ASSERT_EQ(image.ReadBlock(raw, 1000), 2048);
    EXPECT_EQ(std::memcmp(raw + 24, IsoSector(iso, 1000), 2048), 0);
  }
}

TEST(IsoImageFile, TooSmallOrUnrecognisedImages)
{
  CdvdScratch scratch;
  const std::vector<uint8_t>& iso = CdvdFixtureBytes("cd.iso");

  // Fewer than 17 sectors cannot hold a volume descriptor.
  IsoImageFile image;
  Error error;
  EXPECT_FALSE(image.Open(scratch.Write("small.iso", std::vector<uint8_t>(iso.begin(), iso.begin() + 16 * 2048)), &error));
  EXPECT_EQ(error.description, "Unable to identify the ISO image type for 'small.iso'");

  // No "CD001" where any layout looks: an audio disc of raw sectors with sub-channel data.
  ASSERT_TRUE(image.Open(scratch.Write("noise.bin", std::vector<uint8_t>(17 * 2448, 0x5A)), &error));
  EXPECT_EQ(image.type(), IsoImageType::AudioCd);
  EXPECT_EQ(image.blocksize(), 2448u);
  EXPECT_EQ(image.blocks(), 17u);

  // The image with an empty first 150 sectors of 2048 bytes is found by the fifth layout. Its
  // block count is the file's, the 150 sectors in front included.
  std::vector<uint8_t> shifted(307200 + iso.size(), 0);
  std::memcpy(shifted.data() + 307200, iso.data(), iso.size());
  ASSERT_TRUE(image.Open(scratch.Write("shifted.iso", shifted), &error)) << error.description;
  EXPECT_EQ(image.offset(), 307200);
  EXPECT_EQ(image.blocksize(), 2048u);
  EXPECT_EQ(image.blocks(), iso.size() / 2048 + 150);
  uint8_t raw[IsoImageFile::kRawBufferBytes];
  ASSERT_EQ(image.ReadBlock(raw, 1000), 2048);
  EXPECT_EQ(std::memcmp(raw + 24, IsoSector(iso, 1000), 2048), 0);
}

TEST(IsoImageFile, ReadsPastTheEndReadNothing)
{
  LogRecorder log;
  IsoImageFile image;
  ASSERT_TRUE(image.Open(CdvdFixture("cd.iso"), nullptr));
  const uint32_t blocks = image.blocks();
  uint8_t raw[IsoImageFile::kRawBufferBytes];
  EXPECT_EQ(image.ReadBlock(raw, blocks), -1);
  EXPECT_NE(log.Text().find("isoFile error: Block index is past the end of file! (" + std::to_string(blocks) +
                            " >= " + std::to_string(blocks) + ")."),
            std::string::npos);

  // A queued read past the end copies nothing and completes without error.
  std::memset(raw, 0xEE, sizeof(raw));
  image.QueueBlockRead(blocks + 5);
  EXPECT_EQ(image.CompleteBlockRead(raw, 3), 0);
  EXPECT_EQ(raw[0], 0xEE);
}

TEST(IsoImageFile, ModesAboveThreeDeliverTheRawSector)
{
  const std::vector<uint8_t>& raw_image = CdvdFixtureBytes("cd-mode2.bin");
  IsoImageFile image;
  ASSERT_TRUE(image.Open(CdvdFixture("cd-mode2.bin"), nullptr));
  uint8_t out[2352];
  image.QueueBlockRead(77);
  ASSERT_EQ(image.CompleteBlockRead(out, 4), 0);
  EXPECT_EQ(std::memcmp(out, raw_image.data() + 77 * 2352, 2352), 0);
}
