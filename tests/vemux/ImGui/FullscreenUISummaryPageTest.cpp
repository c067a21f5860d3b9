// The summary page of a game's settings: the entry's details and their copy, the disc an ELF
// starts with (chosen in the browser, written at once, the entry scanned again; a failed write
// kept for the regular save), the input profile choice, and the page of a game not in the list.
#include "TallPageFixture.h"

#include "vemux/GameList/GameListTestSupport.h"
#include "common/LogRecorder.h"
#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListCache.h"
#include "vemux/GameList/GameListInternal.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"
#include "vemux/Input/InputProfiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const std::string kTitle = Row(0xF02B, "Title");
const std::string kDiscPath = Row(0xF51F, "Disc Path");
// (The icon font has no glyph for the profile row's icon: its title reads without it.)
const std::string kProfile = Row(0x2360, "Input Profile");
const std::string kProfileRow = Row(0x2360, "Input Profile##input_profile");
const std::string kBrowser = Row(0xF51F, "Select Disc Path");

class SummaryPageTest : public TallPageTest
{
protected:
  SummaryPageTest()
  {
    m_saved = {EmuFolders::GameSettings, EmuFolders::Settings, EmuFolders::Cache, EmuFolders::InputProfiles};
    for (auto [folder, name] : {std::pair{&EmuFolders::GameSettings, "gamesettings"},
                                std::pair{&EmuFolders::Settings, "inis"}, std::pair{&EmuFolders::Cache, "cache"},
                                std::pair{&EmuFolders::InputProfiles, "profiles"}})
    {
      *folder = dir.File(name);
      std::filesystem::create_directory(*folder);
    }
    screen = TallPage(FullscreenUI::DrawSummarySettingsPage);
  }

  ~SummaryPageTest() override
  {
    State().initialized = false;
    State().game_settings_entry.reset();
    State().prefer_english_game_list = false;
    GameList::CloseCacheFile();
    {
      const GameList::ListLock lock = GameList::AcquireListLock();
      GameList::Internal::Entries().clear();
    }
    EmuFolders::GameSettings = m_saved[0];
    EmuFolders::Settings = m_saved[1];
    EmuFolders::Cache = m_saved[2];
    EmuFolders::InputProfiles = m_saved[3];
  }

  // The game's settings as the settings window opens them for an entry.
  INISettingsInterface& OpenGame(const GameList::Entry& entry, const std::string& file)
  {
    State().game_settings_layer = std::make_unique<INISettingsInterface>(file);
    State().game_settings_layer->ReadFile();
    State().game_settings_entry = std::make_unique<GameList::Entry>(entry);
    return *State().game_settings_layer;
  }

  // The settings of the listed ELF fixture, named by its CRC.
  INISettingsInterface& OpenElf()
  {
    GameList::Entry entry;
    entry.type = GameList::EntryType::ELF;
    entry.path = GameListFixture("game.elf");
    entry.title = "game";
    entry.crc = FixtureFactsOf("game.elf").crc;
    return OpenGame(entry, ElfSettingsFile());
  }

  static std::string ElfSettingsFile()
  {
    char name[16];
    std::snprintf(name, sizeof(name), "%08X.ini", FixtureFactsOf("game.elf").crc);
    return EmuFolders::GameSettings + "/" + name;
  }

  // Chooses the PS1 disc fixture in the disc browser.
  void ChooseDisc()
  {
    CurrentFolder in(std::filesystem::path(GameListFixture("ps1.iso")).parent_path().string());
    Press("page", kDiscPath);
    PickFile(kBrowser, "ps1.iso");
    EXPECT_FALSE(ImGuiFullscreen::FileBrowserVisible());
  }

  // One frame of the whole interface, which saves what was marked changed.
  void InterfaceFrame()
  {
    State().initialized = true;
    FullscreenUI::Render();
    NextFrame(1.0 / 60.0);
    MTGS::RunQueuedGSThreadCalls();
    State().initialized = false;
  }

  std::vector<std::string> m_saved;
};

TEST_F(SummaryPageTest, DetailsShowTheEntryAndTheirCopyFailsWithoutAClipboard)
{
  GameList::Entry entry;
  entry.type = GameList::EntryType::PS2Disc;
  entry.region = GameList::Region::NTSC_U;
  entry.compatibility_rating = GameList::CompatibilityRating::Playable;
  entry.path = "/games/disc.iso";
  entry.serial = "SLUS-20001";
  entry.title = "Native";
  entry.title_en = "English";
  entry.crc = 0x00ABC0DE;
  OpenGame(entry, dir.File("game.ini"));

  struct Detail
  {
    std::string title;
    std::string value;
  };
  const Detail kDetails[] = {
    {kTitle, "Native"},
    {Row(0xF815, "Serial"), "SLUS-20001"},
    {Row(0xF121, "CRC"), "00ABC0DE"},
    {Row(0xF466, "Type"), "PS2 Disc"},
    {Row(0xF0AC, "Region"), GameList::RegionName(entry.region, true)},
    {Row(0xF005, "Compatibility Rating"), GameList::CompatibilityName(entry.compatibility_rating, true)},
    {Row(0xF07C, "Path"), "/games/disc.iso"},
  };
  for (const Detail& detail : kDetails)
    EXPECT_EQ(RowTexts(detail.title), std::vector<std::string>{detail.value}) << detail.title;
  // English titles preferred: shown when there is one.
  State().prefer_english_game_list = true;
  EXPECT_EQ(RowTexts(kTitle), std::vector<std::string>{"English"});
  State().game_settings_entry->title_en.clear();
  EXPECT_EQ(RowTexts(kTitle), std::vector<std::string>{"Native"});

  // Not an ELF: no disc row. The profile reads "Shared" without a key.
  EXPECT_EQ(RowTexts(kDiscPath), std::vector<std::string>{"<no row " + kDiscPath + ">"});
  EXPECT_EQ(ValueOf(kProfile), "Shared");

  ClearToast();
  Press("page", kTitle);
  EXPECT_EQ(ToastTitle(), "\xEF\x81\xB1");
  EXPECT_EQ(ToastMessage(), "Failed to copy text to clipboard.");

  // A game not in the list: the not-scanned row and the options only.
  State().game_settings_entry.reset();
  const std::vector<std::string> texts = Texts();
  EXPECT_EQ(texts, (std::vector<std::string>{"Details",
                                             Row(0xF05E, "Cannot show details for games which were not scanned in "
                                                           "the game list."),
                                             "Options", Row(0xF0C5, "Copy Settings"),
                                             "Copies the current global settings to this game.",
                                             Row(0xF1F8, "Clear Settings"), "Clears all settings set for this game."}));
}

TEST_F(SummaryPageTest, InputProfilesListTheProfileFolder)
{
  for (const char* name : {"b.ini", "a.ini", ".hidden.ini", "x.INI", "notes.txt"})
    std::ofstream(dir.File("profiles/") + name) << "[Pad1]\n";
  std::filesystem::create_directory(dir.File("profiles/y.ini"));
  EXPECT_EQ(Pad::ListInputProfiles(), (std::vector<std::string>{"a", "b"}));

  GameList::Entry entry;
  entry.title = "Game";
  INISettingsInterface& game = OpenGame(entry, dir.File("game.ini"));
  Press("page", kProfileRow);
  EXPECT_EQ(Choices(), (std::vector<std::string>{"Shared *", "a", "b"}));
  Choose("Input Profile", "b", 2);
  EXPECT_EQ(Stored(&game, "EmuCore", "InputProfileName"), "b");
  EXPECT_TRUE(State().settings_dirty.game);
  EXPECT_EQ(ValueOf(kProfile), "b");

  // "Shared" is stored as that text, not by removing the key.
  Press("page", kProfileRow);
  EXPECT_EQ(Choices(), (std::vector<std::string>{"Shared", "a", "b *"}));
  Choose("Input Profile", "Shared", 0);
  EXPECT_EQ(Trimmed(Saved(game)), "EmuCore/InputProfileName=Shared");
  EXPECT_EQ(Stored(base, "EmuCore", "InputProfileName"), std::nullopt);
}

TEST_F(SummaryPageTest, AChosenDiscIsWrittenAtOnceAndTheEntryScannedAgain)
{
  OpenElf();
  EXPECT_EQ(RowTexts(kDiscPath), std::vector<std::string>{"No Disc"});
  EXPECT_FALSE(std::filesystem::exists(ElfSettingsFile()));

  ChooseDisc();
  // Written before the frame ended, with nothing left for the regular save.
  std::ifstream file(ElfSettingsFile());
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "[EmuCore]\nDiscPath = " + GameListFixture("ps1.iso") + "\n");
  EXPECT_FALSE(State().settings_dirty.game);
  EXPECT_EQ(RowTexts(kDiscPath), std::vector<std::string>{GameListFixture("ps1.iso")});
  // The rescan read the disc the new settings name: the entry shows its serial.
  EXPECT_EQ(State().game_settings_entry->serial, "SLUS-00001");
  EXPECT_EQ(RowTexts(Row(0xF815, "Serial")), std::vector<std::string>{"SLUS-00001"});
  {
    const GameList::ListLock lock = GameList::AcquireListLock();
    ASSERT_NE(GameList::LookupByPath(GameListFixture("game.elf").c_str()), nullptr);
  }

  // A cancelled browser changes nothing.
  const auto written = std::filesystem::last_write_time(ElfSettingsFile());
  Press("page", kDiscPath);
  Escape();
  EXPECT_FALSE(ImGuiFullscreen::FileBrowserVisible());
  EXPECT_EQ(std::filesystem::last_write_time(ElfSettingsFile()), written);
}

TEST_F(SummaryPageTest, AFailedDiscWriteIsLoggedAndLeftToTheRegularSave)
{
  INISettingsInterface& game = OpenElf();
  // The game settings folder is a plain file: no file can be written inside it, even by root.
  std::filesystem::remove(EmuFolders::GameSettings);
  std::ofstream(EmuFolders::GameSettings) << "old";
  {
    LogRecorder log;
    ChooseDisc();
    EXPECT_NE(log.Text().find("Failed to save the disc path to '" + ElfSettingsFile() + "': "), std::string::npos)
      << log.Text();
  }
  EXPECT_TRUE(State().settings_dirty.game);
  EXPECT_EQ(Stored(&game, "EmuCore", "DiscPath"), GameListFixture("ps1.iso"));
  std::vector<std::string> left;
  for (const auto& item : std::filesystem::directory_iterator(dir.path()))
    left.push_back(item.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"cache", "gamesettings", "inis", "profiles"}));
  std::ifstream old(EmuFolders::GameSettings);
  std::string content;
  old >> content;
  EXPECT_EQ(content, "old");

  // With the folder back, the interface's next save writes the path.
  std::filesystem::remove(EmuFolders::GameSettings);
  std::filesystem::create_directory(EmuFolders::GameSettings);
  InterfaceFrame();
  EXPECT_FALSE(State().settings_dirty.game);
  INISettingsInterface fresh(ElfSettingsFile());
  ASSERT_TRUE(fresh.ReadFile());
  EXPECT_EQ(fresh.ReadStringValue("EmuCore", "DiscPath", ""), GameListFixture("ps1.iso"));
}

} // namespace
