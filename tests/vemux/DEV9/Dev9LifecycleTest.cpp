// DEV9's life cycle: what init leaves behind (the EEPROM image included), opening and closing
// the disk and the network, and settings applied while it runs.
#include "Dev9TestSupport.h"
#include "common/LogRecorder.h"

#include "common/FileSystem.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9State.h"
#include "vemux/DEV9/Net.h"
#include "vemux/DEV9/Smap.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using NetApi = VemuxConfig::NetworkAdapterOptions::NetApi;

// Mappings of the file in this process.
int MappingsOf(const std::string& path)
{
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int count = 0;
  while (std::getline(maps, line))
    count += line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0;
  return count;
}

using Dev9Lifecycle = Dev9Fixture;

TEST_F(Dev9Lifecycle, InitLeavesEveryReceiveDescriptorEmpty)
{
  for (int i = 0; i < kSmapBdCount; i++)
  {
    EXPECT_EQ(Dev9Mirror16(kSmapRxBdFirst + 8 * i), kSmapBdEmpty);
    EXPECT_EQ(Dev9Mirror16(kSmapRxBdFirst + 8 * i + 4), 0);
  }
}

// The built-in image keeps what adapters write into it for the life of the process, so it is
// looked at in a fresh one.
TEST(Dev9LifecycleDeathTest, BuiltInEepromHoldsItsMacAndChecksum)
{
  EXPECT_EXIT(
    {
      DEV9init();
      const uint16_t* words = dev9.eeprom;
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
      bool ok = words[0] == 0x6D76 && words[1] == 0x6361 && words[2] == 0x3130 && words[3] == 0x0207;
      for (int i = 8; i < 128; i++)
        ok = ok && bytes[i] == (i == 18 || i == 33 || i == 48 ? 0x10 : 0);
      std::exit(ok ? 0 : 1);
    },
    testing::ExitedWithCode(0), "");
}

TEST_F(Dev9Lifecycle, EepromFileIsMappedOnceAcrossInits)
{
  ScratchCurrentDirectory cwd;
  Bytes image = Pattern(128, 0x20);
  std::ofstream(cwd.Path("eeprom.dat"), std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 128);
  for (int i = 0; i < 3; i++)
  {
    DEV9init();
    EXPECT_EQ(MappingsOf(cwd.Path("eeprom.dat")), 1);
  }
  EXPECT_EQ(dev9.eeprom[0], 0x2120);
  dev9.eeprom[63] = 0xBEEF;
  // Changes reach the file at once.
  const std::optional<std::vector<uint8_t>> onDisk = FileSystem::LoadFileBytes(cwd.Path("eeprom.dat").c_str());
  ASSERT_TRUE(onDisk.has_value());
  EXPECT_EQ((*onDisk)[126], 0xEF);
  EXPECT_EQ((*onDisk)[127], 0xBE);

  // Without the file the next init falls back and lets go of the mapping.
  std::filesystem::remove(cwd.Path("eeprom.dat"));
  DEV9init();
  EXPECT_EQ(dev9.eeprom[0], 0x6D76);
  EXPECT_EQ(MappingsOf(cwd.Path("eeprom.dat (deleted)")), 0);
}

TEST_F(Dev9Lifecycle, ShortEepromFileIsCopiedAndLeftAlone)
{
  ScratchCurrentDirectory cwd;
  std::ofstream(cwd.Path("eeprom.dat"), std::ios::binary) << "\x01\x02\x03";
  LogRecorder errors;
  DEV9init();
  EXPECT_EQ(dev9.eeprom[0], 0x0201);
  EXPECT_EQ(dev9.eeprom[1], 0x0003);
  EXPECT_EQ(dev9.eeprom[63], 0);
  dev9.eeprom[40] = 0xFFFF;
  EXPECT_EQ(std::filesystem::file_size(cwd.Path("eeprom.dat")), 3u);
  EXPECT_EQ(MappingsOf(cwd.Path("eeprom.dat")), 0);
  EXPECT_NE(errors.Text().find("eeprom.dat holds only 3 bytes"), std::string::npos);
}

TEST_F(Dev9Lifecycle, DiskThatDoesNotOpenIsTurnedOff)
{
  EmuFolders::Settings = "/settings";
  g_emulator_config.DEV9.HddEnable = true;
  g_emulator_config.DEV9.HddFile = "disk.raw";
  ata->openSucceeds = false;
  DEV9open();
  EXPECT_EQ(ata->opens, std::vector<std::string>{"/settings/disk.raw"});
  EXPECT_FALSE(g_emulator_config.DEV9.HddEnable);
  DEV9close();
  EXPECT_EQ(ata->closes, 1);
}

TEST_F(Dev9Lifecycle, HddPathIsTheSettingsFolderJoinedUnlessAbsolute)
{
  EmuFolders::Settings = "/data/settings";
  VemuxConfig::NetworkAdapterOptions& options = g_emulator_config.DEV9;
  options.HddEnable = true;
  options.HddFile = "/disks/a.raw";
  EXPECT_EQ(GetHddPath(), "/disks/a.raw");
  options.HddFile = "sub/b.raw";
  EXPECT_EQ(GetHddPath(), "/data/settings/sub/b.raw");
  EXPECT_TRUE(options.HddEnable);
  options.HddFile = "";
  GetHddPath();
  EXPECT_FALSE(options.HddEnable);
}

TEST_F(Dev9Lifecycle, NetworkWithoutAnAdapterIsTurnedOff)
{
  g_emulator_config.DEV9.EthApi = NetApi::Sockets;
  LogRecorder errors;
  DEV9open();
  EXPECT_FALSE(g_emulator_config.DEV9.EthEnable);
  EXPECT_EQ(nif, nullptr);
  EXPECT_NE(errors.Text().find("DEV9: Failed to GetNetAdapter()"), std::string::npos);
  DEV9close();

  // One that is built but did not open its device counts as none.
  g_emulator_config.DEV9.EthEnable = true;
  SetNetAdapterMaker(NetApi::Sockets, [] {
    auto adapter = std::make_unique<RecordingAdapter>();
    adapter->initialised = false;
    return adapter;
  });
  EXPECT_EQ(GetNetAdapter(), nullptr);
}

// Adapters made for each API count their makings.
class CountedAdapters
{
public:
  CountedAdapters()
  {
    for (NetApi api : {NetApi::TAP, NetApi::Sockets})
      SetNetAdapterMaker(api, [this] {
        made++;
        return std::make_unique<RecordingAdapter>(true);
      });
  }
  int made = 0;
};

TEST_F(Dev9Lifecycle, SettingsReloadTheAdapterOrReplaceIt)
{
  CountedAdapters adapters;
  VemuxConfig::NetworkAdapterOptions& options = g_emulator_config.DEV9;
  options.EthApi = NetApi::Sockets;
  DEV9open();
  ASSERT_NE(nif, nullptr);
  NetAdapter* first = nif.get();

  VemuxConfig old = g_emulator_config;
  options.EthLogDNS = true;
  DEV9ApplySettings(old);
  EXPECT_EQ(nif.get(), first);
  EXPECT_EQ(static_cast<RecordingAdapter*>(nif.get())->reloads, 1);

  old = g_emulator_config;
  options.EthApi = NetApi::TAP;
  DEV9ApplySettings(old);
  EXPECT_EQ(adapters.made, 2);
  EXPECT_EQ(static_cast<RecordingAdapter*>(nif.get())->reloads, 0);

  old = g_emulator_config;
  options.EthEnable = false;
  DEV9ApplySettings(old);
  EXPECT_EQ(nif, nullptr);

  old = g_emulator_config;
  options.EthEnable = true;
  DEV9ApplySettings(old);
  EXPECT_EQ(adapters.made, 3);
  DEV9close();
  EXPECT_EQ(nif, nullptr);

  // Closed, nothing is applied.
  old = g_emulator_config;
  options.EthApi = NetApi::Sockets;
  DEV9ApplySettings(old);
  EXPECT_EQ(adapters.made, 3);
}

struct DiskChange
{
  bool before;
  bool after;
  const char* fileAfter;
  int opens;
  int closes;
};
constexpr DiskChange kDiskChanges[] = {
  {false, true, "a.raw", 1, 0},
  {true, false, "a.raw", 0, 1},
  {true, true, "a.raw", 0, 0},
  {true, true, "b.raw", 1, 1},
  {false, false, "b.raw", 0, 0},
};

TEST_F(Dev9Lifecycle, DiskSettingsOpenAndCloseTheImageOnlyWhenTheyChange)
{
  g_emulator_config.DEV9.EthEnable = false;
  for (const DiskChange& c : kDiskChanges)
  {
    SCOPED_TRACE(testing::Message() << c.before << c.after << c.fileAfter);
    g_emulator_config.DEV9.HddEnable = c.before;
    g_emulator_config.DEV9.HddFile = "/a.raw";
    DEV9open();
    ata->opens.clear();
    ata->closes = 0;
    const VemuxConfig old = g_emulator_config;
    g_emulator_config.DEV9.HddEnable = c.after;
    g_emulator_config.DEV9.HddFile = std::string("/") + c.fileAfter;
    DEV9ApplySettings(old);
    EXPECT_EQ(static_cast<int>(ata->opens.size()), c.opens);
    EXPECT_EQ(ata->closes, c.closes);
    DEV9close();
  }
}

} // namespace
