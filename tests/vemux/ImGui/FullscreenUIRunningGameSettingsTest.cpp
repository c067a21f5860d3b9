// Opening the running game's settings: the list entry found by the game's path or else by its
// serial and CRC, the file named after the entry, and nothing opened for a game the list lacks or
// one without a serial or CRC.
#include "SettingsPageFixture.h"

#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListInternal.h"
#include "vemux/ImGui/FullscreenUISettings.h"

namespace {

class RunningGameSettingsTest : public SettingsPageTest
{
protected:
  RunningGameSettingsTest()
  {
    EmuFolders::GameSettings = dir.path().string();
    const GameList::ListLock lock = GameList::AcquireListLock();
    GameList::Internal::Entries() = {Entry(GameList::EntryType::PS2Disc, "/games/a.iso", "SLUS-29917", 0xABCD),
                                     Entry(GameList::EntryType::ELF, "/games/b.elf", "SLUS-29918", 0x1234)};
  }

  ~RunningGameSettingsTest() override
  {
    {
      const GameList::ListLock lock = GameList::AcquireListLock();
      GameList::Internal::Entries().clear();
    }
    State().game_settings_entry.reset();
    State().current_game_serial.clear();
    State().current_game_path.clear();
    State().current_game_crc = 0;
    State().main_window = FullscreenUI::MainWindowNone;
    EmuFolders::GameSettings = m_saved_game_settings;
  }

  static GameList::Entry Entry(GameList::EntryType type, const char* path, const char* serial, uint32_t crc)
  {
    GameList::Entry entry;
    entry.type = type;
    entry.path = path;
    entry.serial = serial;
    entry.crc = crc;
    return entry;
  }

  std::string m_saved_game_settings = EmuFolders::GameSettings;
};

TEST_F(RunningGameSettingsTest, TheRunningGamesEntryNamesTheFile)
{
  struct Case
  {
    const char* serial;
    uint32_t crc;
    const char* path;
    const char* file;       // none: nothing opened
    const char* entry_path; // the entry kept for the pages
  };
  const Case kCases[] = {
    {"SLUS-29917", 0xABCD, "/games/a.iso", "SLUS-29917_0000ABCD.ini", "/games/a.iso"},
    // A moved file: found by serial (in any case) and CRC.
    {"slus-29917", 0xABCD, "/elsewhere/a.iso", "SLUS-29917_0000ABCD.ini", "/games/a.iso"},
    // The path wins over a serial and CRC that name nothing; an ELF's file has no serial.
    {"SLUS-00000", 0x9999, "/games/b.elf", "00001234.ini", "/games/b.elf"},
    {"", 0xABCD, "/games/a.iso", nullptr, nullptr},
    {"SLUS-29917", 0, "/games/a.iso", nullptr, nullptr},
    {"SLUS-00000", 0x5555, "/games/none.iso", nullptr, nullptr},
  };
  for (const Case& c : kCases)
  {
    State().game_settings_layer.reset();
    State().game_settings_entry.reset();
    State().main_window = FullscreenUI::MainWindowNone;
    State().current_game_serial = c.serial;
    State().current_game_crc = c.crc;
    State().current_game_path = c.path;
    FullscreenUI::OpenRunningGameSettings();
    const std::string trace = std::string(c.serial) + " " + c.path;
    if (!c.file)
    {
      EXPECT_FALSE(State().game_settings_layer) << trace;
      EXPECT_FALSE(State().game_settings_entry) << trace;
      EXPECT_EQ(State().main_window, FullscreenUI::MainWindowNone) << trace;
      continue;
    }
    ASSERT_TRUE(State().game_settings_layer) << trace;
    EXPECT_EQ(State().game_settings_layer->GetFileName(), dir.File(c.file)) << trace;
    ASSERT_TRUE(State().game_settings_entry) << trace;
    EXPECT_EQ(State().game_settings_entry->path, c.entry_path) << trace;
    EXPECT_EQ(State().main_window, FullscreenUI::MainWindowSettings) << trace;
    EXPECT_EQ(State().settings_page, FullscreenUI::SettingsPageSummary) << trace;
  }
}

} // namespace
