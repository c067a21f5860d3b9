// The drive controller's S commands, its NVRAM with the "nvm" and "mec" files beside the BIOS
// image, and its clock: set at the drive reset, stepped once per emulated second.
#include "CdvdDriveHarness.h"
#include "CdvdTestSupport.h"

#include "vemux/CDVD/CdvdCommands.h"
#include "vemux/CDVD/CdvdDrive.h"
#include "vemux/CDVD/CdvdNvram.h"
#include "vemux/CDVD/CdvdState.h"
#include "vemux/Config/Config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

class CdvdControllerTest : public CdvdDriveTest
{
protected:
  CdvdScratch scratch;

  void SetUp() override
  {
    CdvdDriveTest::SetUp();
    links.biosPath = scratch.File("bios.bin");
    cdvdLoadNvram();
    ASSERT_TRUE(Insert(CdvdFixture("cd.iso")));
  }

  void TearDown() override
  {
    g_emulator_config.ManuallySetRealTimeClock = false;
    CdvdDriveTest::TearDown();
  }

  static std::vector<uint8_t> Bytes(const char* text, size_t count)
  {
    std::vector<uint8_t> bytes(count, 0);
    std::memcpy(bytes.data(), text, std::min(count, std::strlen(text)));
    return bytes;
  }
};

struct SCase
{
  const char* what;
  uint8_t code;
  std::vector<uint8_t> params;
  std::vector<uint8_t> result;
};

TEST_F(CdvdControllerTest, SCommandsAnswerTheirResultBytes)
{
  links.serial = "ABCD-12345";
  cdvdNvram[522] = 0x34;
  cdvdNvram[523] = 0x12;
  std::vector<uint8_t> region = {0x00, 0x08, 0x00};
  const std::vector<uint8_t> text = Bytes("JJjpnJJ", 8);
  region.insert(region.end(), text.begin(), text.end());
  region.insert(region.end(), {0, 0, 0, 0});
  std::memcpy(cdvdNvram + 0x180, "JJjpnJJ", 7);
  const SCase cases[] = {
    {"NVRAM word, area 1, word 5", 0x0A, {1, 5}, {0x00, 0x12, 0x34}},
    {"NVRAM word of area 2", 0x0A, {2, 5}, {0xFF}},
    {"i.Link id of a defaulted NVRAM", 0x12, {}, {0x00, 0x00, 0xAC, 0xFF, 0xFF, 0xFF, 0xFF, 0xB9, 0x86}},
    {"disc serial", 0x27, {}, {0x00, 'A', 'B', 'C', 'D', '-', '1', '2', '3', '5', 0, 0, 0}},
    {"region parameters", 0x36, {}, region},
    {"controller version", 0x03, {0x00}, {0x03, 0x06, 0x02, 0x00}},
    {"tray status", 0x03, {0x30}, {kCdvdPaused, 0x00}},
    {"unknown controller sub-command", 0x03, {0x99}, {0x81}},
    {"unknown command", 0x7E, {}, {0x80}},
    {"read TV system", 0x15, {}, {0x05}},
  };
  for (const SCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SCommand(c.code, c.params), c.result);
  }
}

TEST_F(CdvdControllerTest, ParameterOverflowStartsAgainAtTheFirstByte)
{
  for (int i = 0; i < 17; i++)
    SetReg(0x17, static_cast<uint8_t>(0x40 + i));
  EXPECT_EQ(cdvdState.sCmdParamCount, 1);
  EXPECT_EQ(cdvdState.sCmdParams[0], 0x50);
}

TEST_F(CdvdControllerTest, ClockReadsAndWritesInBcd)
{
  cdvdState.rtc = {59, 59, 23, 0, 31, 12, 99};
  EXPECT_EQ(SCommand(0x08, {}), (std::vector<uint8_t>{0x00, 0x59, 0x59, 0x23, 0x00, 0x31, 0x12, 0x99}));
  // Hour 25 is 1; the month's bit 7 is ignored.
  EXPECT_EQ(SCommand(0x09, {0x00, 0x00, 0x25, 0x00, 0x01, 0x81, 0x00}), std::vector<uint8_t>{0x00});
  EXPECT_EQ(SCommand(0x08, {}), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01, 0x00}));
  // Fewer than seven bytes: the ones missing count as zero.
  EXPECT_EQ(SCommand(0x09, {0x30, 0x15}), std::vector<uint8_t>{0x00});
  EXPECT_EQ(SCommand(0x08, {}), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x15}));
}

TEST_F(CdvdControllerTest, PowerOffLeavesThePreviousResultInPlace)
{
  SCommand(0x20, {});
  SetReg(0x16, 0x0F);
  EXPECT_EQ(cdvdState.sCmdResultCount, 3);
  EXPECT_EQ(Reg(0x17) & 0x40, 0x40);
}

TEST_F(CdvdControllerTest, ConfigurationBlocksReadAndWriteWithinTheirArea)
{
  // Area 1 has two blocks; the third reads as zeros and does not advance.
  EXPECT_EQ(SCommand(0x40, {0, 1, 3}), std::vector<uint8_t>{0});
  SCommand(0x41, {});
  const std::vector<uint8_t> osd = SCommand(0x41, {});
  EXPECT_EQ(osd, std::vector<uint8_t>(cdvdNvram + cdvdNvmLayout().config1 + 16, cdvdNvram + cdvdNvmLayout().config1 + 32));
  EXPECT_EQ(SCommand(0x41, {}), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(cdvdState.cfgBlockIndex, 2);
  SCommand(0x43, {});
  // Writes need write mode 1; a read of an area opened for writing answers 0x80.
  std::vector<uint8_t> block(16);
  for (size_t i = 0; i < 16; i++)
    block[i] = static_cast<uint8_t>(0xA0 + i);
  SCommand(0x40, {1, 0, 1});
  EXPECT_EQ(SCommand(0x41, {})[0], 0x80);
  SCommand(0x42, block);
  EXPECT_EQ(std::memcmp(cdvdNvram + cdvdNvmLayout().config0, block.data(), 16), 0);
  SCommand(0x43, {});
}

TEST_F(CdvdControllerTest, NvramDefaultsFollowTheBiosRegionAndVersion)
{
  uint8_t osd[16];
  cdvdReadOsdConfig(osd);
  const uint8_t japan[16] = {0x00, 0x20, 0x20, 0x00, 0x00, 0x00, 0x70};
  EXPECT_EQ(std::memcmp(osd, japan, 16), 0);
  // A 0x220 BIOS keeps the region parameters: an image without them is defaulted though its OSD
  // block is set.
  links.version = 0x220;
  links.region = 1;
  std::vector<uint8_t> image(1024, 0);
  image[0x2B0 + 16] = 0x11;
  scratch.Write("bios.nvm", image);
  cdvdLoadNvram();
  EXPECT_EQ(std::memcmp(cdvdNvram + 0x180, "AAengAU", 8), 0);
  EXPECT_EQ(cdvdNvram[0x2B0 + 16], 0x30);
  // A complete image is used as it is.
  std::memcpy(image.data() + 0x180, "EEengEE", 7);
  scratch.Write("bios.nvm", image);
  cdvdLoadNvram();
  EXPECT_EQ(cdvdNvram[0x2B0 + 16], 0x11);
}

TEST_F(CdvdControllerTest, ShortOrMissingFilesGiveDefaultsAndTheControllerFileIsRecreated)
{
  for (const size_t size : {size_t{0}, size_t{1000}})
  {
    SCOPED_TRACE(size);
    std::filesystem::remove(scratch.File("bios.mec"));
    if (size != 0)
      scratch.Write("bios.nvm", std::vector<uint8_t>(size, 0x77));
    cdvdLoadNvram();
    EXPECT_EQ(cdvdNvram[cdvdNvmLayout().config1 + 16], 0x20);
    EXPECT_EQ(cdvdNvram[0], 0);
    EXPECT_EQ(cdvdMechaconVersion, 0x00020603u);
    EXPECT_EQ(ReadFileBytes(scratch.File("bios.mec")), (std::vector<uint8_t>{0x03, 0x06, 0x02, 0x00}));
  }
}

TEST_F(CdvdControllerTest, SavingWritesOnlyAChangedImage)
{
  const std::string path = scratch.File("bios.nvm");
  cdvdSaveNvram();
  ASSERT_EQ(ReadFileBytes(path), std::vector<uint8_t>(cdvdNvram, cdvdNvram + 1024));
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(path, old);
  cdvdSaveNvram();
  EXPECT_EQ(std::filesystem::last_write_time(path), old);
  cdvdNvram[5] = 0x42;
  cdvdSaveNvram();
  EXPECT_NE(std::filesystem::last_write_time(path), old);
  EXPECT_EQ(ReadFileBytes(path)[5], 0x42);
}

TEST_F(CdvdControllerTest, ABiosWithoutExtensionIsNeverOverwritten)
{
  const std::vector<uint8_t> bios(4096, 0x5A);
  links.biosPath = scratch.Write("SCPH-BIOS", bios);
  EXPECT_EQ(cdvdNvmFilePath("nvm"), scratch.File("SCPH-BIOS.nvm"));
  cdvdLoadNvram();
  cdvdNvram[9] = 9;
  cdvdSaveNvram();
  EXPECT_EQ(ReadFileBytes(links.biosPath), bios);
  EXPECT_EQ(ReadFileBytes(scratch.File("SCPH-BIOS.nvm")).size(), 1024u);
  EXPECT_EQ(ReadFileBytes(scratch.File("SCPH-BIOS.mec")).size(), 4u);
}

// Without a base name ("" before a BIOS is known, or a BIOS named ".rom") there is no NVRAM or
// controller file: defaults are kept and nothing is read or written, here or in the working folder.
TEST_F(CdvdControllerTest, ABiosPathWithoutBaseNameUsesNoFiles)
{
  const std::filesystem::path work = scratch.File("work");
  std::filesystem::create_directory(work);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work);
  for (const std::string& bios : {std::string(), scratch.File(".rom")})
  {
    SCOPED_TRACE(bios);
    links.biosPath = bios;
    scratch.Write(".nvm", std::vector<uint8_t>(1024, 0x77));
    std::ofstream(work / ".nvm", std::ios::binary) << std::string(1024, '\x77');
    EXPECT_EQ(cdvdNvmFilePath("nvm"), "");
    cdvdLoadNvram();
    EXPECT_EQ(cdvdNvram[cdvdNvmLayout().config1 + 16], 0x20);
    EXPECT_EQ(cdvdNvram[0], 0);
    EXPECT_EQ(cdvdMechaconVersion, 0x00020603u);
    cdvdNvram[5] = 0x42;
    cdvdSaveNvram();
    EXPECT_EQ(ReadFileBytes(scratch.File(".nvm")), std::vector<uint8_t>(1024, 0x77));
    EXPECT_EQ(ReadFileBytes((work / ".nvm").string()), std::vector<uint8_t>(1024, 0x77));
    EXPECT_FALSE(std::filesystem::exists(scratch.File(".mec")));
    EXPECT_FALSE(std::filesystem::exists(work / ".mec"));
  }
  std::filesystem::current_path(before);
}

TEST_F(CdvdControllerTest, NvramByteAccessIsClippedToTheImage)
{
  for (int i = 0; i < 8; i++)
    cdvdNvram[1016 + i] = static_cast<uint8_t>(i + 1);
  uint8_t out[8];
  std::memset(out, 0xEE, sizeof(out));
  cdvdReadNvm(out, 1020, 8);
  const uint8_t want[8] = {5, 6, 7, 8, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out, want, 8), 0);
  std::memset(out, 0xEE, sizeof(out));
  cdvdReadNvm(out, 2000, 8);
  EXPECT_EQ(std::memcmp(out, want + 4, 4), 0);
  const uint8_t in[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  cdvdWriteNvm(in, 1022, 8);
  EXPECT_EQ(cdvdNvram[1021], 6);
  EXPECT_EQ(cdvdNvram[1022], 9);
  EXPECT_EQ(cdvdNvram[1023], 9);
}

struct ClockCase
{
  const char* what;
  CdvdRtc before;
  CdvdRtc after;
};

TEST_F(CdvdControllerTest, ClockStepsRollOverMinutesDaysMonthsAndYears)
{
  const ClockCase cases[] = {
    {"a second", {10, 0, 0, 0, 1, 1, 0}, {11, 0, 0, 0, 1, 1, 0}},
    {"an hour", {59, 59, 11, 0, 1, 1, 0}, {0, 0, 12, 0, 1, 1, 0}},
    {"into a leap day", {59, 59, 23, 0, 28, 2, 4}, {0, 0, 0, 0, 29, 2, 4}},
    {"past February 28", {59, 59, 23, 0, 28, 2, 5}, {0, 0, 0, 0, 1, 3, 5}},
    {"April's end", {59, 59, 23, 0, 30, 4, 5}, {0, 0, 0, 0, 1, 5, 5}},
    {"the century's end", {59, 59, 23, 0, 31, 12, 99}, {0, 0, 0, 0, 1, 1, 0}},
    {"a month out of range", {59, 59, 23, 0, 5, 14, 5}, {0, 0, 0, 0, 1, 15, 5}},
  };
  for (const ClockCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    cdvdState.rtc = c.before;
    cdvdClockTick();
    EXPECT_EQ(std::memcmp(&cdvdState.rtc, &c.after, sizeof(CdvdRtc)), 0);
  }
}

struct ManualClockCase
{
  const char* what;
  int year, month, day, hour, minute, second;
  CdvdRtc clock;
};

TEST_F(CdvdControllerTest, ManualClockIsJapanTimeOfTheNormalisedSetting)
{
  const ManualClockCase cases[] = {
    {"afternoon", 24, 2, 28, 14, 59, 59, {59, 59, 23, 0, 28, 2, 24}},
    {"into the leap day", 24, 2, 28, 15, 0, 0, {0, 0, 0, 0, 29, 2, 24}},
    {"a year end", 23, 12, 31, 20, 0, 0, {0, 0, 5, 0, 1, 1, 24}},
    {"2099 into 2100", 99, 12, 31, 23, 0, 0, {0, 0, 8, 0, 1, 1, 0}},
    {"month 13", 5, 13, 1, 0, 0, 0, {0, 0, 9, 0, 1, 1, 6}},
  };
  g_emulator_config.ManuallySetRealTimeClock = true;
  for (const ManualClockCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    g_emulator_config.RtcYear = c.year;
    g_emulator_config.RtcMonth = c.month;
    g_emulator_config.RtcDay = c.day;
    g_emulator_config.RtcHour = c.hour;
    g_emulator_config.RtcMinute = c.minute;
    g_emulator_config.RtcSecond = c.second;
    cdvdReset();
    EXPECT_EQ(std::memcmp(&cdvdState.rtc, &c.clock, sizeof(CdvdRtc)), 0)
      << int(cdvdState.rtc.year) << "-" << int(cdvdState.rtc.month) << "-" << int(cdvdState.rtc.day) << " "
      << int(cdvdState.rtc.hour) << ":" << int(cdvdState.rtc.minute) << ":" << int(cdvdState.rtc.second);
  }
}

TEST_F(CdvdControllerTest, FrameTickAdvancesTheClockOncePerGuestSecond)
{
  cdvdState.rtc = {0, 0, 0, 0, 1, 1, 0};
  cdvdState.rtcFrameAccumulator = 0;
  for (int frame = 0; frame < 600; frame++)
    cdvdOnVBlank();
  // Ten seconds at the guest's refresh rate (about 60 Hz), and the memory cards' tick with each.
  EXPECT_GE(cdvdState.rtc.second, 9);
  EXPECT_LE(cdvdState.rtc.second, 11);
  EXPECT_EQ(links.memcardTicks, cdvdState.rtc.second);
}

} // namespace
