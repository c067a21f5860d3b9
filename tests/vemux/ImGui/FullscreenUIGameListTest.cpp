// The game list window over entries scanned from real images and made up beside them: display
// orders checked by an independent sort in Python, the resort after a rescan, grid rows at two
// display sizes, the list's information column, the machine shield, starting a game, the keys,
// and the entry options menu with its play-time reset.
#include "CpuThreadLoop.h"
#include "GameListWindowFixture.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "vemux/GameList/GameListPlayTime.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/ImGui/FullscreenUIMachineControl.h"
#include "vemux/ImGui/FullscreenUISaveStates.h"
#include "vemux/ImGui/ImGuiFullscreenState.h"
#include "vemux/VM/VMLifecycle.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace {

using FullscreenUI::Internal::State;

std::string JsonText(const std::string& text)
{
  std::string out = "\"";
  for (const char c : text)
  {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

GameList::Entry MadeEntry(const std::string& path, const std::string& serial, const std::string& title,
                          uint64_t size, int64_t played, int64_t last_played, uint32_t crc)
{
  GameList::Entry entry;
  entry.path = path;
  entry.serial = serial;
  entry.title = title;
  entry.total_size = size;
  entry.total_played_time = played;
  entry.last_played_time = last_played;
  entry.crc = crc;
  return entry;
}

class GameListWindow : public GameListWindowTest
{
protected:
  // The paths in the order the grid shows them: by row, then by column.
  std::vector<std::string> ShownOrder(const char* window = "game_grid")
  {
    std::vector<std::pair<ImVec2, std::string>> placed;
    for (const std::string& path : ListedPaths())
    {
      const ImRect rect = LocateEntry(window, path);
      EXPECT_GT(rect.GetWidth(), 0.0f) << path;
      placed.emplace_back(rect.Min, path);
    }
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
      return a.first.y != b.first.y ? a.first.y < b.first.y : a.first.x < b.first.x;
    });
    std::vector<std::string> order;
    for (const auto& [position, path] : placed)
      order.push_back(path);
    return order;
  }

  static std::vector<std::string> ListedPaths()
  {
    const GameList::ListLock lock = GameList::AcquireListLock();
    std::vector<std::string> paths;
    for (uint32_t i = 0; i < GameList::EntryCount(); i++)
      paths.push_back(GameList::EntryAt(i)->path);
    return paths;
  }

  // Tiles per row of the grid, top to bottom.
  std::vector<int> RowCounts()
  {
    std::map<float, int> rows;
    for (const std::string& path : ListedPaths())
      rows[LocateEntry("game_grid", path).Min.y]++;
    std::vector<int> counts;
    for (const auto& [y, count] : rows)
      counts.push_back(count);
    return counts;
  }

  // Everything the frame wrote through ImGui's text items, one line per row of text.
  std::string LoggedText()
  {
    std::string text;
    RunFrame([&] {
      ImGui::LogToBuffer();
      screen();
      text = ImGui::GetCurrentContext()->LogBuffer.c_str();
      ImGui::LogFinish();
    });
    return text;
  }
};

TEST_F(GameListWindow, OrdersMatchAnIndependentSort)
{
  for (const char* name : {"ps2cd.iso", "ps2cd.chd", "ps2cd.cso", "ps2dvd.iso", "ps1.iso", "game.elf"})
    ASSERT_TRUE(Scan(GameListFixture(name))) << name;
  // Equal titles, empty serials, file titles that are case-folded prefixes of one another, and
  // sizes, times, regions and CRCs on both sides of the scanned ones.
  const std::string d = dir.path().string();
  std::vector<GameList::Entry> made = {
    MadeEntry(d + "/Alpha.iso", "SLES-00001", "Zebra", 700, 50, 1700000000, 0x10),
    MadeEntry(d + "/alphabet.iso", "", "Zebra", 700, 0, 0, 0x10),
    MadeEntry(d + "/beta.chd", "SCUS-97100", "apple", 1ull << 33, 3600, 1600000000, 0xFFFFFFFF),
    MadeEntry(d + "/Beta Two.iso", "SCUS-97100", "Apple", 5, 3600, 1700000000, 0x7FFFFFFF),
    MadeEntry(d + "/c.elf", "", "", 1, 0, 0, 0),
    MadeEntry(d + "/delta.iso", "SLUS-2", "Delta", 10, -1, 1, 0x80000000),
    MadeEntry(d + "/echo.iso", "SLUS-20", "Delta", 10, 86400, 1700000001, 0x80000000),
    MadeEntry(d + "/foxtrot.iso", "SLUS-20", "Foxtrot", 10, 86400, 1700000001, 0x80000000),
  };
  made[1].type = GameList::EntryType::PS1Disc;
  made[2].title_sort = "Apple, The";
  made[3].title_en = "Aardvark";
  made[4].type = GameList::EntryType::ELF;
  made[5].type = GameList::EntryType::Invalid;
  made[5].region = GameList::Region::PAL_E;
  made[6].title_sort = "delta";
  made[6].region = GameList::Region::NTSC_J;
  for (const GameList::Entry& entry : made)
    Add(entry);

  const std::vector<std::string> paths = ListedPaths();
  std::string json = "{\"entries\": [";
  {
    const GameList::ListLock lock = GameList::AcquireListLock();
    for (uint32_t i = 0; i < GameList::EntryCount(); i++)
    {
      const GameList::Entry& e = *GameList::EntryAt(i);
      json += fmt::format("{}{{\"type\": {}, \"serial\": {}, \"path\": {}, \"title\": {}, \"title_sort\": {}, "
                          "\"title_en\": {}, \"crc\": {}, \"played\": {}, \"last_played\": {}, \"size\": {}}}",
                          i ? ", " : "", static_cast<int>(e.type), JsonText(e.serial), JsonText(e.path),
                          JsonText(e.title), JsonText(e.title_sort), JsonText(e.title_en), e.crc,
                          e.total_played_time, e.last_played_time, e.total_size);
    }
  }
  json += "], \"orders\": [";
  bool first = true;
  auto record = [&](int32_t key, bool reverse, bool english) {
    State().prefer_english_game_list = english;
    SetSort(key, reverse);
    RunFrame(screen);
    std::string indices;
    for (const std::string& path : ShownOrder())
    {
      const auto index = std::find(paths.begin(), paths.end(), path) - paths.begin();
      indices += fmt::format("{}{}", indices.empty() ? "" : ", ", index);
    }
    json += fmt::format("{}{{\"key\": {}, \"reverse\": {}, \"english\": {}, \"order\": [{}]}}", first ? "" : ", ",
                        key, reverse ? "true" : "false", english ? "true" : "false", indices);
    first = false;
  };
  // Every key, one past the last (the sort text alone), each both ways; the English titles once.
  for (int32_t key = 0; key <= 8; key++)
  {
    record(key, false, false);
    record(key, true, false);
  }
  record(FullscreenUI::GameListSortTitle, false, true);
  json += "]}";

  const std::string file = dir.File("orders.json");
  std::ofstream(file) << json;
  const ToolResult result =
    RunTool("/usr/bin/python3 '" VEMUX_SOURCE_DIR "/tests/vemux/ImGui/check-game-list-order.py' '" + file + "'");
  EXPECT_EQ(result.status, 0) << result.output;
}

TEST_F(GameListWindow, ARescanThatReusesTheStorageResortsAndAnUnchangedListIsNotSorted)
{
  // The rescanned game is the smallest, first in the list: a rescan moves it to the end of the
  // same storage, so the old addresses in the old order would now show it last.
  const std::string copy = dir.File("small.iso");
  ASSERT_TRUE(FileSystem::CopyFileTo(GameListFixture("ps2cd.iso").c_str(), copy.c_str(), false));
  ASSERT_TRUE(Scan(copy));
  Add(MadeEntry(dir.File("b.iso"), "SLUS-1", "B", 1ull << 40, 0, 0, 1));
  Add(MadeEntry(dir.File("c.iso"), "SLUS-2", "C", 1ull << 41, 0, 0, 2));
  SetSort(FullscreenUI::GameListSortSize, false);
  RunFrame(screen);
  const std::vector<std::string> before = ShownOrder();
  ASSERT_EQ(before, (std::vector<std::string>{copy, dir.File("b.iso"), dir.File("c.iso")}));

  const uint32_t sorts = FullscreenUI::Internal::GameListSortCount();
  for (int frame = 0; frame < 3; frame++)
    RunFrame(screen);
  EXPECT_EQ(FullscreenUI::Internal::GameListSortCount(), sorts) << "nothing changed";

  ASSERT_TRUE(Scan(copy));
  ASSERT_EQ(ListedPaths().back(), copy) << "the rescan moved the entry to the end";
  RunFrame(screen);
  EXPECT_EQ(FullscreenUI::Internal::GameListSortCount(), sorts + 1);
  EXPECT_EQ(ShownOrder(), before);
}

TEST_F(GameListWindow, GridRowsAndListRowsAtTwoDisplaySizes)
{
  for (int i = 0; i < 12; i++)
    Add(MadeEntry(dir.File(fmt::format("g{:02}.iso", i).c_str()), "", fmt::format("Game {:02}", i), 1, 0, 0, 0));
  SetSort(FullscreenUI::GameListSortTitle, false);
  struct Case
  {
    uint32_t width, height;
    float scale;
    std::vector<int> rows;
  };
  const Case cases[] = {
    {1280, 720, 1.0f, {5, 5, 2}},
    {1920, 1080, 1.5f, {5, 5, 2}},
  };
  for (const Case& c : cases)
  {
    SetWindow(c.width, c.height, 1.0f);
    ImGuiManager::SyncWindowSize();
    RunFrame(screen);
    ImGuiFullscreen::UpdateLayoutScale();
    ImGuiFullscreen::UpdateFontSizes();
    ASSERT_FLOAT_EQ(ImGuiFullscreen::UnitScale, c.scale);
    State().game_list_view = FullscreenUI::GameListViewGrid;
    RunFrame(screen);
    RunFrame(screen);
    EXPECT_EQ(RowCounts(), c.rows) << c.width;

    // The list: one row per entry, each below the last, in the same order as the grid.
    const std::vector<std::string> grid_order = ShownOrder();
    State().game_list_view = FullscreenUI::GameListViewList;
    RunFrame(screen);
    float last_y = -1.0f;
    for (const std::string& path : grid_order)
    {
      const ImRect row = LocateEntry("game_list_entries", path);
      EXPECT_GT(row.Min.y, last_y) << path;
      EXPECT_EQ(row.Min.x, 0.0f) << path;
      last_y = row.Min.y;
    }
    State().game_list_view = FullscreenUI::GameListViewGrid;
  }
}

TEST_F(GameListWindow, TheInformationColumnDescribesTheSelectedEntry)
{
  State().game_list_view = FullscreenUI::GameListViewList;
  RunFrame(screen);
  EXPECT_NE(LoggedText().find("No Game Selected"), std::string::npos) << "an empty list";

  ASSERT_TRUE(Scan(GameListFixture("ps2cd.iso")));
  ASSERT_TRUE(Scan(GameListFixture("game.elf")));
  GameList::Entry never = MadeEntry(dir.File("never.iso"), "SLES-55555", "Never Played", 3 << 20, 0, 0, 0xABCDEF01);
  never.region = GameList::Region::PAL_E;
  never.compatibility_rating = GameList::CompatibilityRating::Playable;
  Add(never);

  const FixtureFacts disc = FixtureFactsOf("ps2cd.iso");
  const FixtureFacts elf = FixtureFactsOf("game.elf");
  std::string disc_serial, disc_title;
  {
    const GameList::ListLock lock = GameList::AcquireListLock();
    disc_serial = GameList::EntryAt(0)->serial;
    disc_title = GameList::EntryAt(0)->title;
  }
  ASSERT_FALSE(disc_serial.empty());
  struct Case
  {
    std::string path;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
    {GameListFixture("ps2cd.iso"),
     {disc_title, disc_serial, "File: ps2cd.iso", fmt::format("CRC: {:08X}", disc.crc), "Compatibility: ", "(Playable)", "Time Played: " + GameList::DescribeDuration(0, false), "Last Played: Never", fmt::format("Size: {:.2f} MB", disc.size / 1048576.0)}},
    {GameListFixture("game.elf"),
     {"File: game.elf", fmt::format("CRC: {:08X}", elf.crc), "Last Played: Never",
      fmt::format("Size: {:.2f} MB", elf.size / 1048576.0)}},
    {dir.File("never.iso"),
     {"Never Played", "SLES-55555", "File: never.iso", "CRC: ABCDEF01", "Region:", "(PAL-E)", "(Playable)",
      "Time Played: " + GameList::DescribeDuration(0, false), "Last Played: Never", "Size: 3.00 MB"}},
  };
  for (const Case& c : cases)
  {
    EXPECT_GT(LocateEntry("game_list_entries", c.path).GetWidth(), 0.0f) << c.path;
    const std::string text = LoggedText();
    for (const std::string& line : c.lines)
      EXPECT_NE(text.find(line), std::string::npos) << c.path << ": " << line << "\n" << text;
  }
}

TEST_F(GameListWindow, TheShieldTakesThePointerWhileAMachineExists)
{
  Add(MadeEntry(dir.File("a.iso"), "SLUS-1", "A", 1, 0, 0, 1));
  RunFrame(screen);
  const ImRect tile = LocateEntry("game_grid", dir.File("a.iso"));
  const ImVec2 centre(tile.GetCenter().x, tile.GetCenter().y + WindowNamed("game_grid")->Pos.y);
  for (const VMRunState state : {VMRunState::None, VMRunState::Paused})
  {
    VMManager::Internal::StoreVMState(state);
    MoveMouse(centre);
    RunFrame(screen);
    RunFrame(screen);
    const ImGuiWindow* hovered = ImGui::GetCurrentContext()->HoveredWindow;
    ASSERT_NE(hovered, nullptr);
    EXPECT_EQ(std::string(hovered->Name), state == VMRunState::None ? "game_grid" : "##dummy");
  }
  VMManager::Internal::StoreVMState(VMRunState::None);
}

// Requests the VM manager would have received, described.
std::vector<std::string> g_boots;

void RecordBoot(const VMBootParameters& params, std::function<void(std::string, std::function<void()>)>,
                std::function<void(VMBootResult, const Error&)>)
{
  g_boots.push_back(fmt::format("{} slot={} fast={}", params.source_path,
                                params.state_slot ? std::to_string(*params.state_slot) : "-",
                                params.fast_boot ? (*params.fast_boot ? "1" : "0") : "-"));
}

class GameListActions : public GameListWindow
{
protected:
  GameListActions()
  {
    g_boots.clear();
    FullscreenUI::Internal::SetVMInitializeForTests(RecordBoot);
    auto& keys = ImGuiManager::Internal::State().key_map;
    keys[kF1] = ImGuiKey_F1;
    keys[kF2] = ImGuiKey_F2;
    keys[kF3] = ImGuiKey_F3;
    keys[kF4] = ImGuiKey_F4;
    keys[kF5] = ImGuiKey_F5;
  }
  ~GameListActions() override
  {
    FullscreenUI::Internal::SetVMInitializeForTests(nullptr);
    Host::SetHostOperations({});
  }

  void Press(uint32_t key)
  {
    Key(key, true);
    RunFrame(screen);
    Key(key, false);
    RunFrame(screen);
  }

  // Opens the entry's options menu with F3 over its tile and picks the option at `index`.
  void ChooseOption(const std::string& path, int32_t index)
  {
    RunFrame(screen);
    LocateEntry("game_grid", path);
    Press(kF3);
    ASSERT_TRUE(ImGuiFullscreen::ChoicePopupVisible());
    options = ImGuiFullscreen::ChoicePopupItems();
    ASSERT_LT(static_cast<size_t>(index), options.size());
    AcceptItem(screen, "Game##choice_dialog", options[index].first.c_str(), index);
    CpuThreadLoop::Settle();
    MTGS::RunQueuedGSThreadCalls();
  }

  static std::string StatePath(const std::string& serial, uint32_t crc, int32_t slot)
  {
    return VMManager::BuildSaveStateFileName(serial, crc, slot, false);
  }

  static constexpr uint32_t kF1 = 0xFFBE, kF2 = 0xFFBF, kF3 = 0xFFC0, kF4 = 0xFFC1, kF5 = 0xFFC2;
  ImGuiFullscreen::ChoicePopupOptions options;
  CpuThreadLoop loop;
};

TEST_F(GameListActions, StartingAnEntryOffersItsResumeState)
{
  Add(MadeEntry(dir.File("a.iso"), "SLUS-1", "A", 1, 0, 0, 0x11));
  Add(MadeEntry(dir.File("b.iso"), "SLUS-2", "B", 1, 0, 0, 0x22));
  std::ofstream(StatePath("SLUS-2", 0x22, -1)) << "state";
  RunFrame(screen);
  AcceptItem(screen, "game_grid", dir.File("a.iso").c_str());
  CpuThreadLoop::Settle();
  EXPECT_EQ(g_boots, std::vector<std::string>{dir.File("a.iso") + " slot=- fast=-"});
  EXPECT_FALSE(State().save_state_selector_open);

  g_boots.clear();
  AcceptItem(screen, "game_grid", dir.File("b.iso").c_str());
  CpuThreadLoop::Settle();
  EXPECT_TRUE(g_boots.empty()) << "the resume prompt comes first";
  EXPECT_TRUE(State().save_state_selector_open);
  EXPECT_TRUE(FullscreenUI::Internal::SaveStateList().resuming);
  EXPECT_EQ(FullscreenUI::Internal::SaveStateList().game_path, dir.File("b.iso"));
}

TEST_F(GameListActions, ShortcutKeys)
{
  int refreshes = 0;
  static int* s_refreshes = &refreshes;
  Host::HostOperations operations;
  operations.request_game_list_refresh = [](bool invalidate) { *s_refreshes += invalidate ? 100 : 1; };
  Host::SetHostOperations(operations);
  RunFrame(screen);

  Press(kF1);
  EXPECT_EQ(State().game_list_view, FullscreenUI::GameListViewList);
  Press(kF1);
  EXPECT_EQ(State().game_list_view, FullscreenUI::GameListViewGrid);
  Press(kF2);
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowGameListSettings);
  FullscreenUI::Internal::SwitchMainWindow(FullscreenUI::MainWindowGameList);
  RunFrame(screen);
  Press(kF5);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(ImGuiFullscreen::Internal::State().toast_message, "Scanning for new games...");
  Press(kF4);
  EXPECT_TRUE(State().cover_downloader_open);
  EXPECT_EQ(ImGuiFullscreen::GetPendingFocusReset(), 0) << "applied by the pop-up";
  Key(kEscape, true);
  RunFrame(screen);
  Key(kEscape, false);
  RunFrame(screen);
  RunFrame(screen);
  EXPECT_FALSE(State().cover_downloader_open) << "cancel closes the pop-up first";
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowGameList);
  Key(kEscape, true);
  RunFrame(screen);
  Key(kEscape, false);
  RunFrame(screen);
  RunFrame(screen);
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowLanding);
}

TEST_F(GameListActions, AGridTallerThanTheScreenKeepsItsLayoutAndIsWalkedToItsLastRow)
{
  // Eight rows of five at 1280 x 720, about two of them on screen.
  for (int i = 0; i < 40; i++)
    Add(MadeEntry(dir.File(fmt::format("g{:02}.iso", i).c_str()), "", fmt::format("Game {:02}", i), 1, 0, 0, 0));
  SetSort(FullscreenUI::GameListSortTitle, false);
  RunFrame(screen);
  RunFrame(screen);
  ImGuiWindow* grid = WindowNamed("game_grid");
  ASSERT_NE(grid, nullptr);
  // Rows off screen are stepped over without their tiles: the content ends where it ends in a
  // frame that logs, which draws every tile.
  const ImVec2 stepped_end = grid->DC.CursorMaxPos;
  RunFrame([this] {
    ImGui::LogToBuffer();
    screen();
    ImGui::LogFinish();
  });
  EXPECT_EQ(grid->DC.CursorMaxPos.x, stepped_end.x);
  EXPECT_EQ(grid->DC.CursorMaxPos.y, stepped_end.y);

  std::map<float, int> rows;
  for (int i = 0; i < 40; i++)
    rows[LocateEntry("game_grid", dir.File(fmt::format("g{:02}.iso", i).c_str())).Min.y]++;
  EXPECT_EQ(rows.size(), 8u);
  for (const auto& [y, count] : rows)
    EXPECT_EQ(count, 5) << y;

  // Down from the first tile, row by row through the rows off screen, then accept.
  LocateEntry("game_grid", dir.File("g00.iso"));
  for (int row = 1; row < 8; row++)
  {
    Press(kDown);
    const std::string path = dir.File(fmt::format("g{:02}.iso", row * 5).c_str());
    EXPECT_EQ(ImGui::GetCurrentContext()->NavId, ImHashStr(path.c_str(), path.size(), grid->ID)) << row;
  }
  Press(kEnter);
  CpuThreadLoop::Settle();
  EXPECT_EQ(g_boots, std::vector<std::string>{dir.File("g35.iso") + " slot=- fast=-"});
}

TEST_F(GameListActions, EntryOptionsReachTheirActions)
{
  const std::string path = dir.File("game.iso");
  Add(MadeEntry(path, "SLUS-7", "Game", 1, 0, 0, 0x77));
  struct Case
  {
    const char* name;
    bool resume_state;
    bool slot_state;
    int32_t index;
    std::vector<std::string> boots;
    int32_t main_window;
    bool state_list_open;
    const char* toast;
  };
  const std::string none = " slot=- fast=-";
  const Case cases[] = {
    {"properties", false, false, 0, {}, FullscreenUI::MainWindowSettings, false, ""},
    {"resume without a state", false, false, 1, {path + none}, FullscreenUI::MainWindowGameList, false, ""},
    {"resume with a state", true, false, 1, {path + " slot=-1 fast=-"}, FullscreenUI::MainWindowGameList, false, ""},
    {"states without any", false, false, 2, {}, FullscreenUI::MainWindowGameList, false, "No save states found."},
    {"states", false, true, 2, {}, FullscreenUI::MainWindowGameList, true, ""},
    {"default boot", true, false, 3, {path + none}, FullscreenUI::MainWindowGameList, false, ""},
    {"fast boot", false, false, 4, {path + " slot=- fast=1"}, FullscreenUI::MainWindowGameList, false, ""},
    {"full boot", false, false, 5, {path + " slot=- fast=0"}, FullscreenUI::MainWindowGameList, false, ""},
    {"close menu", false, false, 6, {}, FullscreenUI::MainWindowGameList, false, ""},
  };
  for (const Case& c : cases)
  {
    FileSystem::DeleteFileAt(StatePath("SLUS-7", 0x77, -1).c_str(), nullptr);
    FileSystem::DeleteFileAt(StatePath("SLUS-7", 0x77, 1).c_str(), nullptr);
    if (c.resume_state)
      std::ofstream(StatePath("SLUS-7", 0x77, -1)) << "state";
    if (c.slot_state)
      std::ofstream(StatePath("SLUS-7", 0x77, 1)) << "state";
    g_boots.clear();
    ImGuiFullscreen::Internal::State().toast_message.clear();
    State().main_window = FullscreenUI::MainWindowGameList;
    ChooseOption(path, c.index);
    EXPECT_EQ(options.size(), 7u) << c.name << ": no play time, no reset";
    EXPECT_FALSE(ImGuiFullscreen::ChoicePopupVisible()) << c.name;
    EXPECT_EQ(g_boots, c.boots) << c.name;
    EXPECT_EQ(State().main_window, c.main_window) << c.name;
    EXPECT_EQ(State().save_state_selector_open, c.state_list_open) << c.name;
    EXPECT_EQ(ImGuiFullscreen::Internal::State().toast_message, c.toast) << c.name;
    if (c.main_window == FullscreenUI::MainWindowSettings)
    {
      ASSERT_TRUE(State().game_settings_entry) << "the game's own layer";
      EXPECT_EQ(State().game_settings_entry->path, path);
    }
    FullscreenUI::CloseSaveStateSelector();
    State().game_settings_layer.reset();
    State().game_settings_entry.reset();
  }
}

TEST_F(GameListActions, ResettingThePlayTimeAsksFirst)
{
  const std::string path = dir.File("game.iso");
  GameList::AccumulatePlayTime("SLUS-8", 1700000000, 5400);
  GameList::AccumulatePlayTime("SLUS-9", 1700000000, 60);
  GameList::Entry entry = MadeEntry(path, "SLUS-8", "Game", 1, 5400, 1700000000, 0x88);
  Add(entry);
  const std::string playtime = (std::filesystem::path(EmuFolders::Settings) / "playtime.dat").string();
  const std::string reader = GameListScript("check-playtime.py");

  for (const bool yes : {false, true})
  {
    ChooseOption(path, 6);
    ASSERT_EQ(options.size(), 8u);
    ASSERT_TRUE(ImGuiFullscreen::MessageDialogVisible());
    const std::string button = yes ? "\xEF\x80\x8C Yes" : "\xEF\x80\x8D No";
    AcceptItem(screen, "\xEF\x8B\xB2 Confirm Reset", button.c_str());
    EXPECT_FALSE(ImGuiFullscreen::MessageDialogVisible());
    const ToolResult read = RunTool("/usr/bin/python3 '" + reader + "' '" + playtime + "'");
    ASSERT_EQ(read.status, 0) << read.output;
    EXPECT_NE(read.output.find("SLUS-9 60 1700000000"), std::string::npos) << read.output;
    EXPECT_NE(read.output.find(yes ? "SLUS-8 0 0" : "SLUS-8 5400 1700000000"), std::string::npos) << read.output;
    EXPECT_EQ(GameList::CachedPlayTime("SLUS-8"), yes ? 0 : 5400);
  }
}

} // namespace
