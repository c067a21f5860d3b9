// Every image format read through the source layer gives the sectors of the ISO it was made
// from, in order, at random and across the formats' block, frame, hunk and span boundaries.
#include "CdvdTestSupport.h"

#include "common/Error.h"
#include "common/UnwrittenFifo.h"
#include "common/MemorySettingsInterface.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/IsoImageFile.h"
#include "vemux/CDVD/IsoSource.h"
#include "vemux/CDVD/ThreadedFileReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

struct Format
{
  const char* file;
  const char* original;
  IsoImageType type;
  uint32_t blocksize;
  int32_t blockofs;
  const char* raw; // the raw-sector file whose sectors mode 0 gives, or null
};

constexpr Format kFormats[] = {
  {"cd.iso", "cd.iso", IsoImageType::Cd, 2048, 24, nullptr},
  {"dvd.iso", "dvd.iso", IsoImageType::Dvd, 2048, 24, nullptr},
  {"cd-mode2.bin", "cd.iso", IsoImageType::Cd, 2352, 0, "cd-mode2.bin"},
  {"cd-mode1.bin", "cd.iso", IsoImageType::Cd, 2352, 0, "cd-mode1.bin"},
  {"cd.chd", "cd.iso", IsoImageType::Cd, 2048, 24, nullptr},
  {"cd-mode2.chd", "cd.iso", IsoImageType::Cd, 2352, 0, "cd-mode2.bin"},
  {"chain/child.chd", "changed.iso", IsoImageType::Cd, 2048, 24, nullptr},
  {"dvd-form.chd", "cd.iso", IsoImageType::Cd, 2048, 24, nullptr}, // 2048-byte units, no track list
  {"cd.cso", "cd.iso", IsoImageType::Cd, 2048, 24, nullptr},
  {"cd-16k.cso", "cd.iso", IsoImageType::Cd, 2048, 24, nullptr},
  {"cd.zso", "cd.iso", IsoImageType::Cd, 2048, 24, nullptr},
  {"cd.iso.gz", "cd.iso", IsoImageType::Cd, 2048, 24, nullptr},
};

// Sectors on both sides of the chunk boundaries of every reader: 128 KiB flat chunks (64
// sectors), 8-unit CHD hunks, 16 KiB CSO frames and 4 MiB gzip spans.
constexpr uint32_t kBoundarySectors[] = {0, 7, 8, 15, 16, 63, 64, 127, 128, 2047, 2048, 2049, 4095, 4096, 4097};

class DiscImageFormats : public testing::Test
{
protected:
  void SetUp() override
  {
    CdvdBaseSettings().SetStringValue("EmuCore", "GzipIsoIndexTemplate", (m_scratch.path() / "$(f).idx").c_str());
  }

  CdvdScratch m_scratch;
};

bool OpenThroughSourceLayer(const std::string& path)
{
  cdvdSelectSource(CdvdSourceType::Iso);
  cdvdSetSourcePath(CdvdSourceType::Iso, path);
  Error error;
  const bool opened = cdvdOpenSource(&error);
  EXPECT_TRUE(opened) << error.description;
  return opened;
}

} // namespace

TEST_F(DiscImageFormats, EveryFormatReadsTheSectorsOfItsIso)
{
  for (const Format& format : kFormats)
  {
    SCOPED_TRACE(format.file);
    const std::vector<uint8_t>& iso = CdvdFixtureBytes(format.original);
    const uint32_t sectors = static_cast<uint32_t>(iso.size() / 2048);
    if (!OpenThroughSourceLayer(CdvdFixture(format.file)))
      continue;
    EXPECT_EQ(isoSourceImage.type(), format.type);
    EXPECT_EQ(isoSourceImage.blocksize(), format.blocksize);
    EXPECT_EQ(isoSourceImage.blockofs(), format.blockofs);
    ASSERT_EQ(isoSourceImage.blocks(), sectors);

    // In order, through queued reads: the path of the drive, with read-ahead.
    uint8_t sector[2352];
    uint32_t mismatches = 0;
    for (uint32_t lsn = 0; lsn < sectors; lsn++)
    {
      ASSERT_EQ(cdvdActiveSource->startRead(lsn, CdvdSectorUser), 0);
      ASSERT_EQ(cdvdActiveSource->fetchReadSector(sector), 0) << lsn;
      mismatches += std::memcmp(sector, IsoSector(iso, lsn), 2048) != 0;
    }
    EXPECT_EQ(mismatches, 0u);

    // At random and around chunk boundaries, through blocking reads.
    std::mt19937 random(1234);
    std::vector<uint32_t> order(std::begin(kBoundarySectors), std::end(kBoundarySectors));
    for (int i = 0; i < 300; i++)
      order.push_back(random() % sectors);
    for (uint32_t lsn : order)
    {
      if (lsn >= sectors)
        continue;
      ASSERT_EQ(cdvdActiveSource->readSectorNow(sector, lsn, CdvdSectorUser), 0) << lsn;
      EXPECT_EQ(std::memcmp(sector, IsoSector(iso, lsn), 2048), 0) << lsn;
      if (format.raw)
      {
        ASSERT_EQ(cdvdActiveSource->readSectorNow(sector, lsn, CdvdSectorRaw), 0);
        EXPECT_EQ(std::memcmp(sector, CdvdFixtureBytes(format.raw).data() + size_t(lsn) * 2352, 2352), 0) << lsn;
      }
    }

    // Ranges of sectors in one request, as the reader serves them to layout detection.
    ThreadedFileReader* reader = isoSourceImage.reader();
    const std::vector<uint8_t>& blocks = format.raw ? CdvdFixtureBytes(format.raw) : iso;
    std::vector<uint8_t> range(32 * format.blocksize);
    for (int i = 0; i < 60; i++)
    {
      const uint32_t count = 1 + random() % 32;
      const uint32_t first = random() % (sectors - count);
      ASSERT_EQ(reader->ReadBlocks(range.data(), first, count), static_cast<int>(count * format.blocksize));
      EXPECT_EQ(std::memcmp(range.data(), blocks.data() + size_t(first) * format.blocksize, count * format.blocksize), 0)
        << first << "+" << count;
    }
    cdvdCloseSource();
  }
}

// Whichever reader the name picks, a FIFO is refused at once instead of holding the open for good.
TEST_F(DiscImageFormats, AnImageThatIsAFifoIsRefusedAtOnce)
{
  for (const char* name : {"pipe.iso", "pipe.bin", "pipe.cso", "pipe.zso", "pipe.gz", "pipe.chd", "pipe.dump"})
  {
    SCOPED_TRACE(name);
    const UnwrittenFifo fifo(m_scratch.File(name));
    IsoImageFile image;
    Error error;
    bool opened = true;
    EXPECT_TRUE(fifo.ReturnsAlone([&] { opened = image.Open(fifo.Path(), &error); }));
    EXPECT_FALSE(opened);
    EXPECT_EQ(error.description, "Not a regular file or block device.");
  }
}

TEST_F(DiscImageFormats, QueuedReadsDeliverEachSectorMode)
{
  // A 2048-byte image has no sector header: reads with one get zeros and, on a CD, the sector's
  // address (BCD minute, second, frame of lsn + 150) and mode 2 just before the user data.
  const std::vector<uint8_t>& iso = CdvdFixtureBytes("cd.iso");
  ASSERT_TRUE(OpenThroughSourceLayer(CdvdFixture("cd.iso")));
  const uint32_t lsn = 4600; // 4750 = 01:03:25
  const uint8_t header[4] = {0x01, 0x03, 0x25, 0x02};

  uint8_t out[2352];
  std::memset(out, 0xEE, sizeof(out));
  cdvdActiveSource->startRead(lsn, CdvdSectorRaw);
  ASSERT_EQ(cdvdActiveSource->fetchReadSector(out), 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 12), std::vector<uint8_t>(12, 0));
  EXPECT_EQ(std::memcmp(out + 12, header, 4), 0);
  EXPECT_EQ(std::vector<uint8_t>(out + 16, out + 24), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(std::memcmp(out + 24, IsoSector(iso, lsn), 2048), 0);
  EXPECT_EQ(out[2072], 0xEE); // nothing written after the user data

  std::memset(out, 0xEE, sizeof(out));
  cdvdActiveSource->startRead(lsn, CdvdSector2340);
  ASSERT_EQ(cdvdActiveSource->fetchReadSector(out), 0);
  EXPECT_EQ(std::memcmp(out, header, 4), 0);
  EXPECT_EQ(std::memcmp(out + 12, IsoSector(iso, lsn), 2048), 0);

  std::memset(out, 0xEE, sizeof(out));
  cdvdActiveSource->startRead(lsn, CdvdSector2328);
  ASSERT_EQ(cdvdActiveSource->fetchReadSector(out), 0);
  EXPECT_EQ(std::memcmp(out, IsoSector(iso, lsn), 2048), 0);

  // A raw image reads its own bytes in every mode; the user data follows the 8-byte subheader in
  // mode 2 and the header at once in mode 1.
  const struct
  {
    const char* image;
    int32_t mode;
    uint32_t from;
    uint32_t bytes;
  } kModes[] = {
    {"cd-mode2.bin", CdvdSectorRaw, 0, 2352},  {"cd-mode2.bin", CdvdSector2340, 12, 2340},
    {"cd-mode2.bin", CdvdSector2328, 24, 2328}, {"cd-mode2.bin", CdvdSectorUser, 24, 2048},
    {"cd-mode1.bin", CdvdSectorRaw, 0, 2352},  {"cd-mode1.bin", CdvdSector2340, 12, 2340},
    {"cd-mode1.bin", CdvdSector2328, 24, 2328}, {"cd-mode1.bin", CdvdSectorUser, 16, 2048},
  };
  for (const auto& mode : kModes)
  {
    SCOPED_TRACE(testing::Message() << mode.image << " mode " << mode.mode);
    ASSERT_TRUE(OpenThroughSourceLayer(CdvdFixture(mode.image)));
    const uint8_t* raw_sector = CdvdFixtureBytes(mode.image).data() + size_t(lsn) * 2352;
    std::memset(out, 0xEE, sizeof(out));
    cdvdActiveSource->startRead(lsn, mode.mode);
    ASSERT_EQ(cdvdActiveSource->fetchReadSector(out), 0);
    EXPECT_EQ(std::memcmp(out, raw_sector + mode.from, mode.bytes), 0);
    ASSERT_EQ(cdvdActiveSource->readSectorNow(out, lsn, mode.mode), 0);
    EXPECT_EQ(std::memcmp(out, raw_sector + mode.from, mode.bytes), 0);
  }
}

TEST_F(DiscImageFormats, OnlyRawSectorsMarkedModeOneReadTheirUserDataAfterTheHeader)
{
  // Sector 16 of the mode 1 image with its header damaged: without the sync pattern, or naming
  // mode 2 with no subheader, no layout finds a volume descriptor and the image is taken for an
  // audio disc, as any raw image without one is.
  const std::vector<uint8_t>& bin = CdvdFixtureBytes("cd-mode1.bin");
  const struct
  {
    const char* name;
    size_t at;
    uint8_t value;
  } kDamage[] = {{"no sync", 1, 0x00}, {"mode 2", 15, 0x02}};
  for (const auto& d : kDamage)
  {
    SCOPED_TRACE(d.name);
    std::vector<uint8_t> damaged = bin;
    damaged[16 * 2352 + d.at] = d.value;
    IsoImageFile image;
    Error error;
    ASSERT_TRUE(image.Open(m_scratch.Write(std::string(d.name) + ".bin", damaged), &error)) << error.description;
    EXPECT_EQ(image.type(), IsoImageType::AudioCd);
    EXPECT_EQ(image.blocksize(), 2448u);
    EXPECT_EQ(image.userDataStart(), IsoImageFile::kModeTwoUserDataStart);
  }
}
