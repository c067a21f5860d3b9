// The game list settings window driven as a user does: search folders added through the browser,
// toggled, removed and opened from their menu, the list settings, and the scan requests; the
// folder lists as a line reader and a fresh INI reader see them in the saved file.
#include "TallPageFixture.h"

#include "vemux/Host/HostOperations.h"
#include "vemux/IgnoredAssertions.h"
#include "vemux/ImGui/FullscreenUIGameListSettings.h"
#include "vemux/ImGui/FullscreenUISettings.h"

#include <filesystem>
#include <fstream>

namespace {

constexpr const char* kWindow = "settings_parent";
const std::string kAdd = Row(0xF65E, "Add Search Directory");

std::vector<bool>& RefreshRequests()
{
  static std::vector<bool> requests;
  return requests;
}

class GameListSettingsTest : public TallPageTest
{
protected:
  GameListSettingsTest()
  {
    RefreshRequests().clear();
    Host::HostOperations operations;
    operations.request_game_list_refresh = [](bool invalidate_cache) { RefreshRequests().push_back(invalidate_cache); };
    Host::SetHostOperations(operations);
    screen = [] { FullscreenUI::DrawGameListSettingsWindow(); };
    page_window = kWindow;
  }
  ~GameListSettingsTest() override
  {
    Host::SetHostOperations({});
    State().main_window = FullscreenUI::MainWindowNone;
    State().game_list_folders.clear();
  }

  void PressRow(const std::string& label) { Press(kWindow, label); }

  // Adds the folder through the browser's "Use This Directory" (an empty folder: the browser is
  // cancelled).
  void AddFolder(const std::string& folder)
  {
    std::filesystem::create_directories(folder.empty() ? dir.path().string() : folder);
    CurrentFolder in(folder.empty() ? dir.path().string() : folder);
    PressRow(kAdd);
    ASSERT_TRUE(ImGuiFullscreen::FileBrowserVisible());
    if (folder.empty())
      Escape();
    else
      Press((kAdd + "##file_selector").c_str(), "\uF65E <Use This Directory>");
    EXPECT_FALSE(ImGuiFullscreen::FileBrowserVisible());
  }

  // Takes entry `index` of the folder's menu.
  void FolderMenu(const std::string& folder, int index)
  {
    PressRow(folder);
    ASSERT_TRUE(ImGuiFullscreen::ChoicePopupVisible()) << folder;
    const std::string label = ImGuiFullscreen::ChoicePopupItems()[static_cast<size_t>(index)].first;
    Choose("\uF07B " + folder, label, index);
    EXPECT_FALSE(ImGuiFullscreen::ChoicePopupVisible()) << folder;
  }

  // The two folder lists as the saved file holds them: "Paths: a, b | RecursivePaths: c" from its
  // lines, checked against a fresh INI reader.
  std::string SavedFolders()
  {
    const std::string path = dir.File("folders.ini");
    std::filesystem::remove(path);
    {
      INISettingsInterface copy(path);
      for (const char* key : {"Paths", "RecursivePaths"})
        copy.SetStringList("GameList", key, base->ReadStringList("GameList", key));
      EXPECT_TRUE(copy.Save());
    }
    std::map<std::string, std::vector<std::string>> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
    {
      const size_t equals = line.find(" = ");
      if (equals != std::string::npos)
        lines[line.substr(0, equals)].push_back(line.substr(equals + 3));
    }
    INISettingsInterface fresh(path);
    EXPECT_TRUE(fresh.ReadFile());
    std::string text;
    for (const char* key : {"Paths", "RecursivePaths"})
    {
      EXPECT_EQ(fresh.ReadStringList("GameList", key), lines[key]) << key;
      text += std::string(text.empty() ? "" : " | ") + key + ":";
      for (const std::string& value : lines[key])
        text += " " + value;
    }
    return text;
  }
};

TEST_F(GameListSettingsTest, SearchFoldersAreAddedToggledAndRemoved)
{
  const std::string a = dir.File("a"), b = dir.File("b"), odd = dir.File("we]ird=n\xC3\xA4me");
  for (const std::string& folder : {a, b, odd})
    std::filesystem::create_directories(folder);
  FullscreenUI::SwitchToGameListSettings();
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowGameListSettings);

  // No folders: the section holds only the add row.
  std::vector<std::string> texts = Texts();
  const auto search = std::find(texts.begin(), texts.end(), "Search Directories");
  ASSERT_NE(search, texts.end());
  EXPECT_EQ(std::vector<std::string>(search + 1, search + 4),
            (std::vector<std::string>{kAdd, "Adds a new directory to the game search list.", "List Settings"}));

  struct Step
  {
    const char* what;
    std::function<void()> act;
    std::string folders;
    std::vector<bool> refreshes;
  };
  base->SetStringList("GameList", "Paths", {a});
  const Step kSteps[] = {
    {"a folder already searched alone is moved to the recursive list", [&] { AddFolder(a); },
     "Paths: | RecursivePaths: " + a, {false}},
    {"adding it again lists it once", [&] { AddFolder(a); }, "Paths: | RecursivePaths: " + a, {false}},
    {"a cancelled browser changes nothing", [&] { AddFolder(""); }, "Paths: | RecursivePaths: " + a, {}},
    {"an odd name", [&] { AddFolder(odd); }, "Paths: | RecursivePaths: " + a + " " + odd, {false}},
    {"toggled", [&] { FolderMenu(a, 1); }, "Paths: " + a + " | RecursivePaths: " + odd, {false}},
    {"toggled back", [&] { FolderMenu(a, 1); }, "Paths: | RecursivePaths: " + odd + " " + a, {false}},
    {"the menu closed", [&] { FolderMenu(a, 3); }, "Paths: | RecursivePaths: " + odd + " " + a, {}},
    {"removed from both lists",
     [&] {
       base->AddToStringList("GameList", "Paths", a.c_str());
       FullscreenUI::LoadGameListFolders(*base);
       FolderMenu(a, 2);
     },
     "Paths: | RecursivePaths: " + odd, {false}},
  };
  for (const Step& step : kSteps)
  {
    RefreshRequests().clear();
    State().settings_dirty.base = false;
    step.act();
    EXPECT_EQ(SavedFolders(), step.folders) << step.what;
    EXPECT_EQ(RefreshRequests(), step.refreshes) << step.what;
    EXPECT_EQ(State().settings_dirty.base.load(), !step.refreshes.empty()) << step.what;
  }

  // The rows read the cache the changes refilled.
  EXPECT_EQ(RowTexts(odd), std::vector<std::string>{"Scanning Subdirectories"});
  FolderMenu(odd, 1);
  EXPECT_EQ(RowTexts(odd), std::vector<std::string>{"Not Scanning Subdirectories"});

  // Opening a folder hands the URL to the CPU thread, which this test has none of.
  IgnoredAssertions assertions;
  FolderMenu(odd, 0);
  EXPECT_EQ(assertions.reports().size(), 1u);
  EXPECT_EQ(SavedFolders(), "Paths: " + odd + " | RecursivePaths:");
}

TEST_F(GameListSettingsTest, ListSettingsAndScans)
{
  FullscreenUI::SwitchToGameListSettings();
  Pick(Row(0xF0DC, "Sort By"), Row(0xF0DC, "Sort By"), "Last Played");
  EXPECT_EQ(base->ReadIntValue("UI", "FullscreenUIGameSort", 0), 6);
  PressRow(Row(0xF15D, "Sort Reversed"));
  EXPECT_EQ(StoredBool(base, "UI", "FullscreenUIGameSortReverse"), true);
  PressRow(Row(0xF02B, "Show Titles"));
  EXPECT_EQ(StoredBool(base, "UI", "FullscreenUIShowGameGridTitles"), false);
  EXPECT_TRUE(State().settings_dirty.base);

  PressRow(Row(0xF002, "Scan For New Games"));
  PressRow(Row(0xF01E, "Rescan All Games"));
  EXPECT_EQ(RefreshRequests(), (std::vector<bool>{false, true}));

  // Cancel goes back to the game list.
  Escape();
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowGameList);
}

} // namespace
