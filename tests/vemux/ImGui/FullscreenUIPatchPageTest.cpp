// A game's patches and cheats pages over .pnach files the test writes and a patches.zip made by
// zip: the listed groups, the all-CRCs switches that reload them, the Enable lists the switches
// write (read back line by line), and a hostile file.
#include "SettingsPagesIIFixture.h"

#include "vemux/ImGui/FullscreenUISettings.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"

#include <filesystem>

namespace {

constexpr const char* kSerial = "SLUS-20001";
constexpr uint32_t kCrc = 0x0A1B2C3D;
const std::string kAllPatches = "\uF5FD Show Patches For All CRCs";
const std::string kAllCheats = "\uF5FD Show Cheats For All CRCs";
const std::string kEnableCheats = "\uE2CA Enable Cheats";

// The built-in archive is opened once per process: every test of this program finds the same one,
// which holds groups only for the game's serial and CRC and for the CRC alone.
std::string ArchiveFolder()
{
  static ScratchDir folder;
  static const bool made = [] {
    const std::string files = folder.File("files");
    std::filesystem::create_directory(files);
    std::ofstream(files + "/SLUS-20001_0A1B2C3D.pnach") << "[Zip Serial]\npatch=1,EE,00100000,word,1\n";
    std::ofstream(files + "/0A1B2C3D.pnach") << "[Zip CRC]\npatch=1,EE,00100000,word,2\n";
    return RunTool("cd '" + files + "' && zip -q -X ../patches.zip -- *.pnach").status == 0;
  }();
  EXPECT_TRUE(made);
  return folder.path().string();
}

class PatchPageTest : public SettingsPagesTest
{
protected:
  PatchPageTest()
    : m_saved_patches(EmuFolders::Patches), m_saved_cheats(EmuFolders::Cheats),
      m_saved_resources(EmuFolders::Resources)
  {
    EmuFolders::Resources = ArchiveFolder();
    EmuFolders::Patches = dir.File("patches");
    EmuFolders::Cheats = dir.File("cheats");
    std::filesystem::create_directory(EmuFolders::Patches);
    std::filesystem::create_directory(EmuFolders::Cheats);
  }
  ~PatchPageTest() override
  {
    State().game_settings_entry.reset();
    EmuFolders::Patches = m_saved_patches;
    EmuFolders::Cheats = m_saved_cheats;
    // The fonts of the next test come from the built resources again.
    EmuFolders::Resources = m_saved_resources;
  }

  void Write(const std::string& folder, const std::string& name, const std::string& text)
  {
    std::ofstream(folder + "/" + name, std::ios::binary) << text;
  }

  // Opens the game's settings as the game list does.
  void OpenGame(GameList::EntryType type, const std::string& serial)
  {
    OpenGameLayer();
    GameList::Entry entry;
    entry.type = type;
    entry.serial = serial;
    entry.crc = kCrc;
    State().game_settings_entry = std::make_unique<GameList::Entry>(entry);
    FullscreenUI::LoadGamePatchLists(type == GameList::EntryType::ELF ? "" : serial, kCrc);
  }

  void ShowPage(bool cheats)
  {
    screen = Page(cheats ? +[] { FullscreenUI::DrawPatchOrCheatListPage(true); }
                         : +[] { FullscreenUI::DrawPatchOrCheatListPage(false); });
    RunFrame(screen);
  }

  static std::vector<std::string> Names(const std::vector<Patch::PatchInfo>& list)
  {
    std::vector<std::string> names;
    for (const Patch::PatchInfo& info : list)
      names.push_back(info.name);
    return names;
  }

  // Presses the switch of the listed group (rows carry their list position as ID).
  void Flip(const std::vector<Patch::PatchInfo>& list, const std::string& name)
  {
    for (size_t i = 0; i < list.size(); ++i)
    {
      if (list[i].name == name)
      {
        Press("page", name, static_cast<int>(i));
        return;
      }
    }
    ADD_FAILURE() << name;
  }

  // The values of the repeated key `Enable` of a section of the saved game file, in file order.
  std::vector<std::string> EnableLines(const char* section)
  {
    EXPECT_TRUE(State().game_settings_layer->Save());
    std::ifstream in(State().game_settings_layer->GetFileName());
    std::vector<std::string> values;
    std::string current;
    for (std::string line; std::getline(in, line);)
    {
      if (!line.empty() && line.front() == '[')
        current = line.substr(1, line.find(']') - 1);
      else if (current == section && line.rfind("Enable = ", 0) == 0)
        values.push_back(line.substr(9));
    }
    return values;
  }

private:
  std::string m_saved_patches, m_saved_cheats, m_saved_resources;
};

TEST_F(PatchPageTest, GroupsOfTheGamesFilesAreSwitchedIntoTheEnableLists)
{
  Write(EmuFolders::Patches, "SLUS-20001_0A1B2C3D.pnach",
        "[Widescreen]\ncomment=Wide picture\nauthor=someone\npatch=1,EE,00100000,word,11111111\n"
        "[No Interlace]\npatch=1,EE,00100004,word,22222222\n");
  Write(EmuFolders::Patches, "0A1B2C3D.pnach", "[By CRC]\npatch=0,EE,00100008,word,33333333\n");
  Write(EmuFolders::Patches, "SLUS-20001_99999999.pnach", "[Other CRC]\npatch=0,EE,0010000C,word,44444444\n");
  Write(EmuFolders::Cheats, "SLUS-20001_0A1B2C3D.pnach",
        "patch=1,EE,00200000,word,1\npatch=1,EE,00200004,word,2\n[Infinite Health]\ncomment=Never die\n"
        "patch=1,EE,00200008,word,3\n");
  OpenGame(GameList::EntryType::PS2Disc, kSerial);
  auto& state = State();
  // The files hold no unlabelled patch, so the archive's group is listed too.
  EXPECT_EQ(Names(state.game_patch_list),
            (std::vector<std::string>{"By CRC", "No Interlace", "Widescreen", "Zip Serial"}));
  EXPECT_EQ(state.game_patch_list[2].description, "Wide picture");
  EXPECT_EQ(Names(state.game_cheat_list), std::vector<std::string>{"Infinite Health"});
  EXPECT_EQ(state.unlabelled_cheat_count, 2u);

  // Patches: enabling keeps the order of enabling; disabling removes exactly that name.
  ShowPage(false);
  Flip(state.game_patch_list, "Widescreen");
  Flip(state.game_patch_list, "By CRC");
  EXPECT_EQ(EnableLines("Patches"), (std::vector<std::string>{"Widescreen", "By CRC"}));
  EXPECT_EQ(state.enabled_game_patches, (std::vector<std::string>{"Widescreen", "By CRC"}));
  EXPECT_TRUE(state.settings_dirty.game);
  Flip(state.game_patch_list, "Widescreen");
  EXPECT_EQ(EnableLines("Patches"), std::vector<std::string>{"By CRC"});
  Flip(state.game_patch_list, "By CRC");
  EXPECT_EQ(EnableLines("Patches"), std::vector<std::string>{});

  // The all-CRCs switch reloads both lists at once.
  Press("page", kAllPatches);
  EXPECT_EQ(Names(state.game_patch_list),
            (std::vector<std::string>{"By CRC", "No Interlace", "Other CRC", "Widescreen", "Zip Serial"}));

  // Cheats: switched off in both layers, the groups cannot be flipped.
  ShowPage(true);
  Flip(state.game_cheat_list, "Infinite Health");
  EXPECT_EQ(EnableLines("Cheats"), std::vector<std::string>{});
  base->SetBoolValue("EmuCore", "EnableCheats", true);
  Flip(state.game_cheat_list, "Infinite Health");
  EXPECT_EQ(EnableLines("Cheats"), std::vector<std::string>{"Infinite Health"});
  // The game's own value counts first.
  Press("page", kEnableCheats);
  Press("page", kEnableCheats);
  EXPECT_EQ(StoredBool(State().game_settings_layer.get(), "EmuCore", "EnableCheats"), false);
  Flip(state.game_cheat_list, "Infinite Health");
  EXPECT_EQ(EnableLines("Cheats"), std::vector<std::string>{"Infinite Health"});
}

TEST_F(PatchPageTest, BuiltInArchiveGroupsAndTheElfReload)
{
  // No files of the game: the archive's group for the serial and CRC.
  OpenGame(GameList::EntryType::PS2Disc, kSerial);
  EXPECT_EQ(Names(State().game_patch_list), std::vector<std::string>{"Zip Serial"});
  EXPECT_EQ(Names(State().game_cheat_list), std::vector<std::string>{});

  // The game turns out an ELF: the reload an all-CRCs switch makes asks by CRC alone.
  State().game_settings_entry->type = GameList::EntryType::ELF;
  ShowPage(false);
  Press("page", kAllPatches);
  EXPECT_EQ(Names(State().game_patch_list), std::vector<std::string>{"Zip CRC"});

  // Unlabelled cheat codes (CRLF lines) alone: no groups, only their count.
  Write(EmuFolders::Cheats, "0A1B2C3D.pnach", "patch=1,EE,00200000,word,1\r\npatch=1,EE,00200004,word,2\r\n");
  ShowPage(true);
  const float before = PageHeight();
  Press("page", kAllCheats);
  EXPECT_EQ(Names(State().game_cheat_list), std::vector<std::string>{});
  EXPECT_EQ(State().unlabelled_cheat_count, 2u);
  // The count line and the two warnings appear.
  EXPECT_GT(PageHeight(), before);
}

TEST_F(PatchPageTest, HostileFileDraws)
{
  std::string text = "[" + std::string(64 * 1024, 'N') + "]\r\ncomment=\xff\xfe\xc3\r\npatch=1,EE,0,word,0\r\n";
  text += "[\xc3\x28 broken]\npatch=9,EE,0,word,0\n[Same]\npatch=1,EE,0,word,0\n[Same]\npatch=1,EE,0,word,0\n";
  for (int i = 0; i < 10000; ++i)
    text += "[Group " + std::to_string(i) + "]\ncomment=" + std::to_string(i) + "\npatch=1,EE,0,word,0\n";
  text += "[unterminated\npatch=\n=\n[]\n";
  Write(EmuFolders::Cheats, "SLUS-20001_0A1B2C3D.pnach", text);
  Write(EmuFolders::Patches, "SLUS-20001_0A1B2C3D.pnach", text);
  OpenGame(GameList::EntryType::PS2Disc, kSerial);
  EXPECT_GE(State().game_cheat_list.size(), 10002u);
  base->SetBoolValue("EmuCore", "EnableCheats", true);
  for (const bool cheats : {false, true})
  {
    ShowPage(cheats);
    RunFrame(screen);
    const auto& list = cheats ? State().game_cheat_list : State().game_patch_list;
    Flip(list, list.front().name);
    EXPECT_EQ(EnableLines(cheats ? "Cheats" : "Patches").size(), 1u);
  }
}

} // namespace
