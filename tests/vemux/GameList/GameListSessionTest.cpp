#include "vemux/VM/LifecycleTestSupport.h"

#include "gs/Renderers/Common/ToolRun.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListPlayTime.h"
#include "vemux/VM/GameListHooks.h"
#include "vemux/VM/VMLifecycle.h"

#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

// The fakes, but the game list's three questions go to the answers the list registers.
class ListAskingLinks final : public FakeLifecycleLinks
{
public:
  void AccumulatePlayTime(const std::string& serial, int64_t now, uint64_t seconds) override
  {
    FakeLifecycleLinks::AccumulatePlayTime(serial, now, seconds);
    VMLifecycleLinks::AccumulatePlayTime(serial, now, seconds);
  }
  std::string CustomTitle(const std::string& path) override { return VMLifecycleLinks::CustomTitle(path); }
  bool SerialAndCRCForPath(const std::string& path, std::string* serial, uint32_t* crc) override
  {
    return VMLifecycleLinks::SerialAndCRCForPath(path, serial, crc);
  }
};

class GameListSessions : public LifecycleTest
{
public:
  void SetUp() override
  {
    LifecycleTest::SetUp();
    for (std::string* folder : {&EmuFolders::Settings, &EmuFolders::Cache})
      *folder = dir.path().string();
  }
  void TearDown() override
  {
    LifecycleTest::TearDown();
    VMManager::Internal::SetGameListHooks(nullptr);
  }

  std::string PlayTimeLines() const
  {
    const ToolResult check = RunTool("/usr/bin/python3 '" GAMELIST_SCRIPTS_DIR "/check-playtime.py' '" +
                                     dir.File("playtime.dat") + "'");
    EXPECT_EQ(check.status, 0) << check.output;
    return check.output;
  }

  ListAskingLinks asking_links;
};

TEST_F(GameListSessions, WithoutTheListNothingIsBookedOrLookedUp)
{
  VMBootParameters disc;
  disc.source_path = LifecycleFixture("game.iso");
  ASSERT_EQ(VMManager::Boot(disc, nullptr), VMBootResult::Started);
  VMManager::Shutdown(false);
  EXPECT_EQ(asking_links.Count("AccumulatePlayTime SLES-12345 0"), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir.File("playtime.dat")));
  EXPECT_EQ(VMManager::GetSaveStateFileName(LifecycleFixture("game.iso"), 1, false), "");
  EXPECT_EQ(VMManager::Internal::RegisteredGameListHooks().SerialForCRC(0x12345678), "");
}

TEST_F(GameListSessions, ABootedDiscBooksItsSessionAndTakesItsListTitle)
{
  GameList::Initialize();
  const std::string game = LifecycleFixture("game.iso");
  std::ofstream(dir.File("custom_properties.ini")) << "[" << game << "]\nTitle = Talvoro, the player's copy\n";
  ASSERT_TRUE(GameList::RescanPath(game));

  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  VMBootParameters disc;
  disc.source_path = game;
  ASSERT_EQ(VMManager::Boot(disc, nullptr), VMBootResult::Started);
  EXPECT_EQ(VMManager::CurrentTitle(false), "Talvoro, the player's copy");
  VMManager::Shutdown(false);
  const int64_t after = static_cast<int64_t>(std::time(nullptr));

  const std::string line = PlayTimeLines();
  ASSERT_EQ(line.rfind("SLES-12345 0 ", 0), 0u) << line;
  const int64_t booked = std::stoll(line.substr(13));
  EXPECT_GE(booked, before);
  EXPECT_LE(booked, after);
  EXPECT_EQ(GameList::CachedPlayTime("SLES-12345"), 0);

  // Save states of a path are named after the list's serial and CRC.
  const std::string state = VMManager::GetSaveStateFileName(game, 1, false);
  EXPECT_EQ(std::filesystem::path(state).filename().string(),
            "SLES-12345 (" + FixtureValue("game.txt", "crc") + ").01.kvs");

  // A GS dump that carries only a CRC takes the serial of the list's entry with that CRC.
  GameListHooks& hooks = VMManager::Internal::RegisteredGameListHooks();
  const uint32_t crc = static_cast<uint32_t>(std::stoul(FixtureValue("game.txt", "crc"), nullptr, 16));
  EXPECT_EQ(hooks.SerialForCRC(crc), "SLES-12345");
  EXPECT_EQ(hooks.SerialForCRC(crc ^ 1), "");
}

} // namespace
