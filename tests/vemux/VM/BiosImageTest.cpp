// BIOS images: the automatic search over a folder, loading with the checksum and the companion
// files, the copy into the EE's ROM areas with the IOP module file, and the OSD configuration. What
// each synthetic image is recognised as is checked against the plain decoder by FileInfo.
#include "VmFilesTestSupport.h"

#include "common/FileSystem.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/EE/EeBiosCalls.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/VM/Files/BiosImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

constexpr size_t kRomSize = 0x400000;

uint32_t XorOfWords(const std::vector<uint8_t>& bytes)
{
  uint32_t value = 0;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
  {
    uint32_t word;
    std::memcpy(&word, &bytes[i], 4);
    value ^= word;
  }
  return value;
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; i++)
    bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 12));
  return bytes;
}

// A BIOS folder of its own, set as the emulator's, with the configured file name.
class BiosFolder
{
public:
  BiosFolder()
  {
    EmuFolders::Bios = m_dir.path().string();
    g_emulator_config.BiosFile.clear();
  }
  std::string Copy(const char* fixture, const char* name) const
  {
    std::filesystem::copy_file(VmFixture(std::string("bios/") + fixture), m_dir.File(name));
    return m_dir.File(name);
  }
  std::string Write(const char* name, const std::vector<uint8_t>& bytes) const
  {
    WriteFileBytes(m_dir.File(name), bytes);
    return m_dir.File(name);
  }

private:
  ScratchDir m_dir;
};

} // namespace

TEST(BiosImage, SearchTakesTheOnlyImageOfFourToEightMebibytesThatIsVisible)
{
  BiosFolder folder;
  folder.Copy("small-2mib.rom", "small.rom");
  folder.Copy("over-8mib.rom", "large.rom");
  folder.Copy("europe-0160.rom", ".hidden.rom");
  folder.Copy("no-romver.rom", "no-version.rom");
  const std::string good = folder.Copy("japan.rom", "japan.rom");
  LogCapture log;
  EXPECT_EQ(FindBiosImage(), good);
  EXPECT_EQ(CountLines(log, "Using BIOS '" + good + "' (Japan   v01.00(17/01/2000)  Console 20010704-160707 Japan)"),
            1u);
}

TEST(BiosImage, SearchWithoutAnImageReportsOnlyWhenFilesWereListed)
{
  BiosFolder folder;
  {
    LogCapture log;
    EXPECT_EQ(FindBiosImage(), "");
    EXPECT_EQ(CountLines(log, "Unable to auto locate a BIOS image"), 0u);
  }
  folder.Copy("small-2mib.rom", "small.rom");
  LogCapture log;
  EXPECT_EQ(FindBiosImage(), "");
  EXPECT_EQ(CountLines(log, "Unable to auto locate a BIOS image"), 1u);
}

TEST(BiosImage, LoadsTheConfiguredImageWithItsChecksum)
{
  BiosFolder folder;
  const std::string path = folder.Copy("europe-0160.rom", "image.bin");
  g_emulator_config.BiosFile = "image.bin";
  ASSERT_TRUE(LoadBiosImage());
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  EXPECT_EQ(biosRom, bytes);
  EXPECT_EQ(biosChecksum, XorOfWords(bytes));
  EXPECT_EQ(biosVersion, 0x13Cu);
  EXPECT_EQ(biosRegion, 2u);
  EXPECT_EQ(biosZone, "Europe");
  EXPECT_EQ(biosExtInfo, "20010704-160707");
  EXPECT_EQ(biosDescription, "Europe  v01.60(04/07/2001)  Console 20010704-160707");
  EXPECT_EQ(biosPath, path);
  EXPECT_FALSE(biosIsSmallImage);
}

TEST(BiosImage, ShortImageIsPaddedWithZerosWhateverWasLoadedBefore)
{
  BiosFolder folder;
  folder.Write("big.bin", Pattern(kRomSize, 3));
  folder.Write("big.bin.rom1", Pattern(kRomSize, 5));
  g_emulator_config.BiosFile = "big.bin";
  ASSERT_TRUE(LoadBiosImage());
  ASSERT_EQ(biosRom.size(), 2 * kRomSize);

  const std::string cut = folder.Copy("cut-half.rom", "cut.bin");
  g_emulator_config.BiosFile = "cut.bin";
  ASSERT_TRUE(LoadBiosImage());
  std::vector<uint8_t> expected = ReadFileBytes(cut);
  expected.resize(kRomSize, 0);
  EXPECT_EQ(biosRom, expected);
  EXPECT_EQ(biosChecksum, XorOfWords(expected));
  EXPECT_TRUE(biosIsSmallImage);
  EXPECT_EQ(biosDescription, "Europe  v01.60(04/07/2001)  Console 20010704-160707 50%");
}

TEST(BiosImage, ConfiguredFileThatIsNoImageIsLoadedAndKeepsThePreviousDescription)
{
  BiosFolder folder;
  folder.Copy("usa.rom", "usa.bin");
  g_emulator_config.BiosFile = "usa.bin";
  ASSERT_TRUE(LoadBiosImage());
  const std::string other = folder.Copy("not-a-rom.bin", "other.bin");
  g_emulator_config.BiosFile = "other.bin";
  ASSERT_TRUE(LoadBiosImage());
  std::vector<uint8_t> expected = ReadFileBytes(other);
  expected.resize(kRomSize, 0);
  EXPECT_EQ(biosRom, expected);
  EXPECT_EQ(biosPath, other);
  EXPECT_EQ(biosVersion, 0x114u);
  EXPECT_EQ(biosZone, "USA");
  EXPECT_EQ(biosDescription, "USA     v01.20(02/09/2000)  Console 20010704-160707");
}

TEST(BiosImage, MissingConfiguredFileFallsBackToTheSearch)
{
  BiosFolder folder;
  g_emulator_config.BiosFile = "missing.bin";
  {
    LogCapture log;
    EXPECT_FALSE(LoadBiosImage());
    EXPECT_EQ(CountLines(log, "Configured BIOS 'missing.bin' does not exist, trying to find an alternative."), 1u);
  }
  const std::string found = folder.Copy("china.rom", "china.rom");
  ASSERT_TRUE(LoadBiosImage());
  EXPECT_EQ(biosPath, found);
  EXPECT_EQ(biosZone, "China");
}

TEST(BiosImage, CompanionFilesAreFoundByEitherNameAndFillTheirArea)
{
  const std::vector<uint8_t> rom1 = Pattern(kRomSize + 0x1000, 0x40); // longer than an area
  const std::vector<uint8_t> rom2 = Pattern(0x1000, 0x80);
  const struct
  {
    const char* rom1_name;
    const char* rom2_name;
    size_t size;
  } kCases[] = {
    {"image.bin.rom1", nullptr, 2 * kRomSize},
    {"image.rom1", nullptr, 2 * kRomSize},
    {"image.bin.rom1", "image.rom2", 3 * kRomSize},
    {nullptr, "image.bin.rom2", 3 * kRomSize}, // rom1's area stays zero
    {nullptr, nullptr, kRomSize},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(std::string(c.rom1_name ? c.rom1_name : "-") + " " + (c.rom2_name ? c.rom2_name : "-"));
    BiosFolder folder;
    folder.Copy("europe-0160.rom", "image.bin");
    if (c.rom1_name)
      folder.Write(c.rom1_name, rom1);
    if (c.rom2_name)
      folder.Write(c.rom2_name, rom2);
    g_emulator_config.BiosFile = "image.bin";
    LogCapture log;
    ASSERT_TRUE(LoadBiosImage());
    ASSERT_EQ(biosRom.size(), c.size);
    EXPECT_EQ(CountLines(log, "BIOS rom1 module not found, skipping..."), c.rom1_name ? 0u : 1u);
    if (c.size > kRomSize)
    {
      const std::vector<uint8_t> area(biosRom.begin() + kRomSize, biosRom.begin() + 2 * kRomSize);
      const std::vector<uint8_t> expected =
        c.rom1_name ? std::vector<uint8_t>(rom1.begin(), rom1.begin() + kRomSize) : std::vector<uint8_t>(kRomSize, 0);
      EXPECT_TRUE(area == expected);
    }
    if (c.size > 2 * kRomSize)
    {
      EXPECT_TRUE(std::equal(rom2.begin(), rom2.end(), biosRom.begin() + 2 * kRomSize));
      EXPECT_TRUE(std::all_of(biosRom.begin() + 2 * kRomSize + rom2.size(), biosRom.end(),
                              [](uint8_t b) { return b == 0; }));
    }
  }
}

TEST(BiosImage, RomAreasReceiveTheImagesAndTheModuleFileOfALongEnoughPath)
{
  constexpr size_t kBlockSize = 0x8E04000;
  constexpr size_t kRomOffset = 0x8004000;
  uint8_t* block = static_cast<uint8_t*>(std::calloc(kBlockSize, 1));
  ASSERT_NE(block, nullptr);
  eeMemBase = block;
  ScratchDir dir;
  biosRom = Pattern(3 * kRomSize, 9);
  const std::vector<uint8_t> module = Pattern(0x50000, 0x33); // longer than the module area

  const struct
  {
    std::string irx_path;
    bool loaded;
    bool warned;
  } kCases[] = {
    {"", false, false},
    {"a.x", false, false}, // three characters: ignored, though it names nothing
    {dir.File("module.irx"), true, false},
    {dir.File("missing.irx"), false, true},
  };
  WriteFileBytes(dir.File("module.irx"), module);
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.irx_path);
    std::memset(block, 0, kBlockSize);
    eeThreadListAddress = -1;
    g_emulator_config.CurrentIrxPath = c.irx_path;
    LogCapture log;
    LoadIrxModuleFile();
    const uint8_t* rom = block + kRomOffset;
    EXPECT_TRUE(std::equal(biosRom.begin() + 0x3C0000, biosRom.begin() + kRomSize, rom + 0x3C0000) != c.loaded);
    if (c.loaded)
    {
      EXPECT_TRUE(std::equal(module.begin(), module.begin() + 0x40000, rom + 0x3C0000));
    }
    EXPECT_TRUE(std::equal(biosRom.begin(), biosRom.begin() + 0x3C0000, rom));
    EXPECT_TRUE(std::equal(biosRom.begin() + kRomSize, biosRom.end(), rom + kRomSize));
    EXPECT_EQ(CountLines(log, "IRX Warning: " + c.irx_path + " could not be read"), c.warned ? 1u : 0u);
    EXPECT_EQ(eeThreadListAddress, 0);
  }

  // A single image leaves the other two areas as they were.
  biosRom = Pattern(kRomSize, 1);
  g_emulator_config.CurrentIrxPath.clear();
  std::memset(block, 0xAA, kBlockSize);
  LoadIrxModuleFile();
  EXPECT_TRUE(std::equal(biosRom.begin(), biosRom.end(), block + kRomOffset));
  EXPECT_EQ(block[kRomOffset + kRomSize], 0xAA);
  eeMemBase = nullptr;
  std::free(block);
}

namespace {

class RecordingNvm final : public BiosNvmLinks
{
public:
  void ReadOsdConfig(uint8_t config[16]) override
  {
    reads++;
    std::memcpy(config, bytes, 16);
  }
  uint8_t bytes[16] = {};
  int reads = 0;
};

} // namespace

TEST(BiosImage, OsdSettingsArePackedFromTheNvmOncePerReset)
{
  RecordingNvm nvm;
  Bios::SetNvmLinks(&nvm);
  const struct
  {
    uint8_t c0, c1, c2, c3, c4, c6;
    uint32_t param;
    uint8_t location;
    uint8_t param2[3]; // bytes 1 to 3
  } kCases[] = {
    // Language 1 (c1), screen bits from c0, time-zone offset from c3/c4, summer time and 12-hour
    // clock, day-first dates (c3 bit 6 beats bit 5).
    {0x25, 0x01, 0xE3, 0x7D, 0x21, 0x7F, 0x01u | 0x25u << 5 | 7u << 13 | 3u << 16 | 0x21u << 21 | 5u << 29, 0x7F,
     {0x30 | 0x80, 2, 3}},
    // Month-first dates only.
    {0x00, 0x1F, 0x1F, 0x20, 0x00, 0x00, 0x1Fu | 0x1Fu << 16, 0x00, {0x40, 2, 0x1F}},
    {0, 0, 0, 0, 0, 0, 0, 0, {0, 2, 0}},
  };
  for (const auto& c : kCases)
  {
    std::memset(nvm.bytes, 0, sizeof(nvm.bytes));
    nvm.bytes[0] = c.c0;
    nvm.bytes[1] = c.c1;
    nvm.bytes[2] = c.c2;
    nvm.bytes[3] = c.c3;
    nvm.bytes[4] = c.c4;
    nvm.bytes[6] = c.c6;
    nvm.reads = 0;
    osdConfigFromNvmRead = false;
    osdTimeZoneLocation = 0x80;
    osdConfigParam2[0] = 0x5A;
    ReadOsdSettingsFromNvm();
    nvm.bytes[1] ^= 0xFF; // not read again before the next reset
    ReadOsdSettingsFromNvm();
    EXPECT_EQ(nvm.reads, 1);
    EXPECT_EQ(osdConfigParam, c.param);
    EXPECT_EQ(osdTimeZoneLocation, 0x80 | c.location);
    EXPECT_EQ(osdConfigParam2[0], 0x5A);
    EXPECT_EQ(osdConfigParam2[1], c.param2[0]);
    EXPECT_EQ(osdConfigParam2[2], c.param2[1]);
    EXPECT_EQ(osdConfigParam2[3], c.param2[2]);
  }
  Bios::SetNvmLinks(nullptr);
}
