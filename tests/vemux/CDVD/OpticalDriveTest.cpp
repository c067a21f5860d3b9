// The optical drive layer over the scripted drive and the Linux host: DVD layer layouts, raw read
// failures, media loss, and what opening something that is not a drive reports.
#include "CdvdTestSupport.h"

#include "common/Error.h"
#include "platform/cdrom/ScriptedCdrom.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/OpticalDrive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

constexpr uint32_t kDvdStart = 0x30000;

// Installs a scripted host for the scope of a test.
class OpticalDriveTest : public ::testing::Test
{
protected:
  void SetUp() override { cdrom::SetHost(&m_host); }
  void TearDown() override
  {
    discSourceApi.close();
    cdrom::SetHost(nullptr);
  }
  cdrom::ScriptedHost m_host;
};

struct LayerCase
{
  const char* name;
  uint8_t layers;
  uint8_t track_path;
  uint32_t layer0_sectors;
  uint32_t layer1_sectors;
  int32_t mode;
};

constexpr LayerCase kLayerCases[] = {
  {"single layer", 0, 0, 1000, 0, 0},
  {"parallel track paths", 1, 0, 0x1E0000, 0x100000, 1},
  {"opposite track paths", 1, 1, 0x1E0000, 0x100000, 2},
  {"opposite, small second layer", 1, 1, 2000, 17, 2},
};

// The descriptors a drive returns for each layer of such a disc. With opposite track paths layer
// 1's sector numbers continue from the 24-bit complement of layer 0's end.
std::vector<cdrom::DvdLayer> Descriptors(const LayerCase& c)
{
  const uint32_t end0 = kDvdStart + c.layer0_sectors - 1;
  if (c.layers == 0)
    return {{0, 0, kDvdStart, end0, 0}};
  if (c.track_path)
  {
    const uint32_t start1 = ~end0 & 0xFFFFFF;
    const cdrom::DvdLayer layer{1, 1, kDvdStart, start1 + c.layer1_sectors - 1, end0};
    return {layer, layer};
  }
  return {{1, 0, kDvdStart, end0, 0}, {1, 0, kDvdStart, kDvdStart + c.layer1_sectors - 1, 0}};
}

TEST_F(OpticalDriveTest, DvdLayerDescriptorsGiveLayoutSectorCountAndLayerAnswers)
{
  for (const LayerCase& c : kLayerCases)
  {
    SCOPED_TRACE(c.name);
    m_host = cdrom::ScriptedHost();
    m_host.AddDrive("/dev/sr0", cdrom::ScriptedDevice::FromDvd(Descriptors(c), {}, nullptr));
    OpticalDrive drive("/dev/sr0");
    ASSERT_TRUE(drive.Connect(nullptr));
    EXPECT_EQ(drive.LayerMode(), c.mode);
    EXPECT_EQ(drive.TotalSectors(), c.layer0_sectors + c.layer1_sectors);
    EXPECT_EQ(drive.LayerZeroLast(), c.layers ? c.layer0_sectors - 1 : 0);

    ASSERT_TRUE(discSourceApi.open("/dev/sr0", nullptr));
    int32_t dual = -1;
    uint32_t layer1 = 1;
    ASSERT_EQ(discSourceApi.queryLayers(&dual, &layer1), 0);
    EXPECT_EQ(dual, c.mode);
    EXPECT_EQ(layer1, c.layers ? c.layer0_sectors : 0);
    EXPECT_EQ(discSourceApi.queryDiscType(), c.layers ? 4 : 3);
    // The control data header names the end of layer 0 (or of the disc) as the drive numbers it.
    uint8_t toc[2048];
    ASSERT_EQ(discSourceApi.readToc(toc), 0);
    const size_t at = c.mode == 2 ? 24 : 20;
    const uint32_t named = uint32_t{toc[at]} << 24 | toc[at + 1] << 16 | toc[at + 2] << 8 | toc[at + 3];
    EXPECT_EQ(named, c.layers ? kDvdStart + c.layer0_sectors - 1 : c.layer0_sectors + 0x2FFFF);
    EXPECT_EQ(toc[14], c.mode == 0 ? 0x01 : c.mode == 1 ? 0x21 : 0x31);
    discSourceApi.close();
  }
}

TEST_F(OpticalDriveTest, FailedRawReadReportsTheSectorAndItsSense)
{
  const std::shared_ptr<cdrom::ScriptedDevice> disc = cdrom::ScriptedDevice::FromCue(CdvdFixture("cd-mode1.cue"), nullptr);
  ASSERT_TRUE(disc);
  disc->FailSectors(11, 1);
  m_host.AddDrive("/dev/sr0", disc);
  OpticalDrive drive("/dev/sr0");
  ASSERT_TRUE(drive.Connect(nullptr));
  std::vector<uint8_t> sectors(3 * 2352);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(drive.ReadRawSectors(10, 3, sectors.data()));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, " * CDVD: SPTI failed reading sector 11; SENSE 18 - 70 00 03 00 00 00 00 0A 00 00 00 00 11 00 00 00 "
                 "00 00 00 00\n");
  // The sector before the failing one was delivered.
  EXPECT_EQ(std::memcmp(sectors.data(), CdvdFixtureBytes("cd-mode1.bin").data() + 10 * 2352, 2352), 0);
}

TEST_F(OpticalDriveTest, MediaCheckWithoutDiscForgetsTheLayoutAndReadsItAgainWhenOneIsBack)
{
  const std::shared_ptr<cdrom::ScriptedDevice> disc = cdrom::ScriptedDevice::FromCue(CdvdFixture("two-tracks.cue"), nullptr);
  m_host.AddDrive("/dev/sr0", disc);
  OpticalDrive drive("/dev/sr0");
  ASSERT_TRUE(drive.Connect(nullptr));
  EXPECT_EQ(drive.TotalSectors(), 350u);
  disc->SetMediaPresent(false);
  EXPECT_FALSE(drive.CheckMediaPresent());
  EXPECT_EQ(drive.LayerMode(), 0);
  EXPECT_EQ(drive.TotalSectors(), 0u);
  EXPECT_EQ(drive.LayerZeroLast(), 0u);
  disc->SetMediaPresent(true);
  EXPECT_TRUE(drive.CheckMediaPresent());
  EXPECT_EQ(drive.LayerMode(), -1);
  EXPECT_EQ(drive.TotalSectors(), 350u);
  EXPECT_EQ(drive.TocEntries().size(), 2u);
}

TEST_F(OpticalDriveTest, OpenWithoutADriveOfThatPathTakesTheFirstDriveOrFails)
{
  EXPECT_TRUE(listOpticalDrives().empty());
  Error error;
  EXPECT_FALSE(discSourceApi.open("/media/disc", &error));
  EXPECT_EQ(error.description, "Failed to get drive for /media/disc");
  EXPECT_FALSE(discSourceApi.open("", &error));
  EXPECT_EQ(error.description, "Failed to get drive for ");

  m_host.AddDrive("/dev/sr1", cdrom::ScriptedDevice::FromCue(CdvdFixture("two-tracks.cue"), nullptr));
  for (const char* path : {"", "/dev/sda", "/dev/sr1"})
  {
    SCOPED_TRACE(path);
    ASSERT_TRUE(discSourceApi.open(path, nullptr));
    EXPECT_EQ(discSourceApi.queryDiscType(), 2);
    discSourceApi.close();
  }
}

TEST_F(OpticalDriveTest, ProgramEndingWithTheSourceOpenEndsCleanly)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  m_host.AddDrive("/dev/sr0", cdrom::ScriptedDevice::FromCue(CdvdFixture("two-tracks.cue"), nullptr));
  EXPECT_EXIT(
    {
      if (discSourceApi.open("/dev/sr0", nullptr))
        std::exit(0);
    },
    testing::ExitedWithCode(0), "");
}

// The Linux host itself: what is not a CD-ROM device is refused with the device and the reason.
TEST(OpticalDriveLinux, OpeningWhatIsNotADriveFailsNamingTheDeviceAndTheReason)
{
  CdvdScratch scratch;
  const std::string file = scratch.File("disc.iso");
  std::ofstream(file) << "not a drive";
  struct Case
  {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
    {file, "Inappropriate ioctl for device"},
    {"/dev/null", "Inappropriate ioctl for device"},
    {scratch.File("missing"), "No such file or directory"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.path);
    OpticalDrive drive(c.path);
    Error error;
    EXPECT_FALSE(drive.Connect(&error));
    EXPECT_NE(error.description.find(c.path), std::string::npos) << error.description;
    EXPECT_NE(error.description.find(c.reason), std::string::npos) << error.description;
  }
}

} // namespace
