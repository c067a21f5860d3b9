// The achievements service's pictures through the toolkit harness, over the glue logged in to the
// local service with a known game loaded: indicator layout and fading, the pause menu's challenge
// list, the achievements window's buckets and texts, the achievements hotkey pausing a running machine
// while its window is open, and the leaderboards window's paging against a served board of 120 entries.
#include "DrawnText.h"
#include "FullscreenUIAchievementsFixture.h"
#include "LogRecorder.h"

#include "common/Path.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIPauseMenu.h"
#include "vemux/ImGui/FullscreenUIAchievements.h"
#include "vemux/ImGui/FullscreenUIAchievementsState.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/ImGuiFullscreenState.h"

#include <cmath>
#include <functional>

namespace {

using FullscreenUI::Internal::State;

// Twelve achievements: three unlocked (one worth 1 point), five locked of the three types and
// none, two unofficial and two the runtime cannot evaluate.
std::string WindowScenario()
{
  std::string achievements;
  const struct
  {
    uint32_t id;
    const char* condition;
    uint32_t points;
    uint32_t flags;
    const char* type;
  } rows[] = {
      {201, "0xH1000=1", 1, 3, ""},          {202, "0xH1000=2", 5, 3, ""},
      {203, "0xH1000=3", 10, 3, "missable"}, {204, "0xH1000=4", 10, 3, "progression"},
      {205, "0xH1000=5", 10, 3, "win_condition"}, {206, "0xH1000=6", 10, 3, "missable"},
      {207, "0xH1000=7", 10, 3, ""},         {208, "0xH1000=8", 10, 3, ""},
      {209, "0xH1000=9", 10, 5, ""},         {210, "0xH1000=10", 10, 5, ""},
      {211, "0xX1000=", 10, 3, ""},          {212, "0xH1000=", 10, 3, ""},
  };
  for (const auto& row : rows)
  {
    if (!achievements.empty())
      achievements += ",";
    achievements += fmt::format(R"({{"ID": {0}, "MemAddr": "{1}", "Title": "Achievement {0}", "Description": "d",
        "Points": {2}, "Author": "a", "Modified": 1, "Created": 1, "BadgeName": "{0}", "Flags": {3},
        "Type": "{4}"}})",
                                row.id, row.condition, row.points, row.flags, row.type);
  }
  return fmt::format(R"({{
  "login2": {{"json": {{"Success": true, "User": "player", "DisplayName": "player", "Token": "secret-token-1",
             "Score": 1, "SoftcoreScore": 0, "Messages": 0, "Permissions": 1, "AccountType": "Registered"}}}},
  "gameid": {{"json": {{"Success": true, "GameID": 7001}}}},
  "patch": {{"json": {{"Success": true, "PatchData": {{"ID": 7001, "Title": "Counting Game", "ConsoleID": 21,
            "ImageIcon": "/Images/000777.png", "RichPresencePatch": "", "Achievements": [{}], "Leaderboards": []}}}}}},
  "startsession": {{"json": {{"Success": true, "Unlocks": [{{"ID": 201, "When": 1700000000}},
      {{"ID": 202, "When": 1700003600}}, {{"ID": 203, "When": 1700007200}}], "HardcoreUnlocks": [],
      "ServerNow": 1700010000}}}}
}})",
                     achievements);
}

TEST_F(AchievementsUITest, IndicatorsArePlacedByTheOverlayPosition)
{
  StartGame(KnownGameScenario());
  const rc_client_achievement_t* achievement = rc_client_get_achievement_info(g_achievements_client, 101);
  ASSERT_NE(achievement, nullptr);
  VMManager::Internal::StoreVMState(VMRunState::Running);
  g_emulator_config.Achievements.Overlays = true;
  {
    const auto lock = Achievements::AcquireStateLock();
    for (int i = 0; i < 2; i++)
      g_achievements_active_challenges.push_back({achievement, Placeholder(), PerfTimer(), true});
    g_achievements_progress_indicator = Achievements::ProgressIndicator{achievement, Placeholder(), PerfTimer(), true};
  }
  FramesPastFadeIn();

  // 1280 x 720 at scale 1: pad 10, badge 50; the progress box is 70 high.
  const struct
  {
    uint32_t position;
    ImVec2 first_badge, second_badge; // top-left corners
    float progress_top;
    float progress_left; // NAN: centred
    float progress_right;
  } cases[] = {
      {8, {1220, 660}, {1160, 660}, 580, NAN, 1270},
      {4, {615, 335}, {675, 335}, 265, NAN, NAN},
      {3, {10, 335}, {70, 335}, 325, 70, NAN},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.position);
    g_emulator_config.Achievements.OverlayPosition = c.position;
    RunFrame(screen);
    RunFrame(screen);
    const std::vector<ImDrawVert> all = DrawnIn("##Background", ImRect(0, 0, 1280, 720));
    EXPECT_TRUE(HasVertexNear(all, c.first_badge));
    EXPECT_TRUE(HasVertexNear(all, ImVec2(c.first_badge.x + 50, c.first_badge.y + 50)));
    EXPECT_TRUE(HasVertexNear(all, c.second_badge));
    // The progress box's outline: its top edge, and the fixed side where the position pins one.
    bool top_found = false;
    for (const ImDrawVert& v : all)
      top_found |= std::fabs(v.pos.y - c.progress_top) <= 1.5f;
    EXPECT_TRUE(top_found) << c.progress_top;
    if (!std::isnan(c.progress_left))
    {
      EXPECT_TRUE(HasVertexNear(all, ImVec2(c.progress_left, c.progress_top), 2.0f));
    }
    if (!std::isnan(c.progress_right))
    {
      EXPECT_TRUE(HasVertexNear(all, ImVec2(c.progress_right, c.progress_top), 2.0f));
    }
  }
}

TEST_F(AchievementsUITest, IndicatorsFadeAndLeaveTheirLists)
{
  const struct
  {
    double seconds;
    bool active;
    float opacity;
  } table[] = {
      {0.0, true, 0.0f},  {0.05, true, 0.5f},  {0.1, true, 1.0f},  {3.0, true, 1.0f},
      {0.0, false, 1.0f}, {0.25, false, 0.5f}, {0.495, false, 0.01f}, {0.6, false, 0.0f},
  };
  for (const auto& row : table)
    EXPECT_NEAR(Achievements::Internal::IndicatorOpacity(row.seconds, row.active), row.opacity, 1e-4)
        << row.seconds << " " << row.active;

  StartGame(KnownGameScenario());
  g_emulator_config.Achievements.Overlays = true;
  g_emulator_config.Achievements.LBOverlays = false;
  const rc_client_achievement_t* achievement = rc_client_get_achievement_info(g_achievements_client, 101);
  PerfTimer hidden;
  {
    const auto lock = Achievements::AcquireStateLock();
    g_achievements_active_challenges.push_back({achievement, Placeholder(), PerfTimer(), false});
    g_achievements_leaderboard_trackers.push_back({1, "9", PerfTimer(), false});
  }
  ASSERT_TRUE(FramesUntil([] { return g_achievements_active_challenges.empty(); }));
  EXPECT_GE(hidden.ElapsedSeconds(), 0.49);
  // Trackers are neither drawn nor pruned while their overlays are off.
  EXPECT_EQ(g_achievements_leaderboard_trackers.size(), 1u);
  g_emulator_config.Achievements.LBOverlays = true;
  ASSERT_TRUE(FramesUntil([] { return g_achievements_leaderboard_trackers.empty(); }));
}

TEST_F(AchievementsUITest, ATrackerWidensOnlyWhenItsTextGrows)
{
  StartGame(KnownGameScenario());
  g_emulator_config.Achievements.LBOverlays = true;
  g_emulator_config.Achievements.OverlayPosition = 0;
  {
    const auto lock = Achievements::AcquireStateLock();
    g_achievements_leaderboard_trackers.push_back({1, "9", PerfTimer(), true});
  }
  FramesPastFadeIn();
  auto right_edge = [&](const char* text) {
    {
      const auto lock = Achievements::AcquireStateLock();
      g_achievements_leaderboard_trackers[0].text = text;
    }
    RunFrame(screen);
    RunFrame(screen);
    float right = 0.0f;
    for (const ImDrawVert& v : DrawnIn("##Background", ImRect(0, 0, 640, 200)))
      right = std::max(right, v.pos.x);
    return right;
  };
  const float nine = right_edge("9"), ten = right_edge("10"), eleven = right_edge("11");
  const ImGuiFullscreen::FontRole& font = ImGuiFullscreen::SummaryFont;
  EXPECT_NEAR(ten - nine, font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, "0").x, 1.0f);
  EXPECT_EQ(eleven, ten);
}

// A challenge primed while 0x1001 holds 1 and 0x1000 is not yet 42; progress measured at 0x1002
// towards 10; a leaderboard tracking 0x1004 from a start (0x1003 = 1) to a cancel (2).
std::string IndicatorScenario()
{
  return R"({
  "login2": {"json": {"Success": true, "User": "player", "DisplayName": "player", "Token": "secret-token-1",
             "Score": 1, "SoftcoreScore": 0, "Messages": 0, "Permissions": 1, "AccountType": "Registered"}},
  "gameid": {"json": {"Success": true, "GameID": 7001}},
  "patch": {"json": {"Success": true, "PatchData": {"ID": 7001, "Title": "Counting Game", "ConsoleID": 21,
            "ImageIcon": "/Images/000777.png", "RichPresencePatch": "",
            "Achievements": [
              {"ID": 301, "MemAddr": "0xH1001=1_T:0xH1000=42", "Title": "Challenge", "Description": "d", "Points": 10,
               "Author": "a", "Modified": 1, "Created": 1, "BadgeName": "00301", "Flags": 3, "Type": ""},
              {"ID": 302, "MemAddr": "M:0xH1002=10", "Title": "Progress", "Description": "d", "Points": 10,
               "Author": "a", "Modified": 1, "Created": 1, "BadgeName": "00302", "Flags": 3, "Type": ""}],
            "Leaderboards": [
              {"ID": 601, "Mem": "STA:0xH1003=1::CAN:0xH1003=2::SUB:0xH1003=3::VAL:0xH1004", "Format": "VALUE",
               "Title": "Tracked", "Description": "d", "Hidden": false}]}}},
  "startsession": {"json": {"Success": true, "Unlocks": [], "HardcoreUnlocks": [], "ServerNow": 1700000000}}
})";
}

// The indicators as the library's own events make them: guest bytes in the installed memory block,
// one library frame per step, the interface drawn with injected time in between.
TEST_F(AchievementsUITest, IndicatorsFollowTheLibrarysEvents)
{
  StartGame(IndicatorScenario());
  // The library runs leaderboards in hardcore mode only.
  {
    const auto lock = Achievements::AcquireStateLock();
    Achievements::SetHardcoreMode(true, false);
  }
  MTGS::RunQueuedGSThreadCalls();
  VMManager::Internal::StoreVMState(VMRunState::Running);
  // Past the entry point the library evaluates every frame; later tests start before it again.
  struct EntryReached
  {
    EntryReached()
    {
      VMManager::Internal::CurrentRunningElf().entry_reached = true;
      VMManager::Internal::SetRunningCRC(0x12345678);
    }
    ~EntryReached()
    {
      VMManager::Internal::CurrentRunningElf().entry_reached = false;
      VMManager::Internal::SetRunningCRC(0);
    }
  } entry_reached;
  g_emulator_config.Achievements.Overlays = true;
  g_emulator_config.Achievements.LBOverlays = true;
  g_emulator_config.Achievements.OverlayPosition = 8;
  uint8_t* ram = m_memory.get();
  auto frame = [&](uint32_t address, uint8_t value) {
    ram[address] = value;
    Achievements::FrameUpdate();
    Achievements::FrameUpdate();
    RunFrame(screen);
    RunFrame(screen);
  };
  auto drawn = [&](ImRect area) { return DrawnIn("##Background", area); };

  // The challenge: shown once primed, its badge at the bottom right; hidden once no longer primed,
  // faded out and removed.
  frame(0x1001, 1);
  {
    const auto lock = Achievements::AcquireStateLock();
    ASSERT_EQ(g_achievements_active_challenges.size(), 1u);
    EXPECT_EQ(g_achievements_active_challenges[0].achievement->id, 301u);
    EXPECT_TRUE(g_achievements_active_challenges[0].active);
  }
  FramesPastFadeIn();
  EXPECT_TRUE(HasVertexNear(drawn(ImRect(0, 0, 1280, 720)), ImVec2(1220, 660)));
  frame(0x1001, 0);
  EXPECT_FALSE(g_achievements_active_challenges.empty() || g_achievements_active_challenges[0].active);
  ASSERT_TRUE(FramesUntil([] { return g_achievements_active_challenges.empty(); }));

  // Progress: shown on the first measured change, updated on the next, its box in the corner.
  frame(0x1002, 3);
  {
    const auto lock = Achievements::AcquireStateLock();
    ASSERT_TRUE(g_achievements_progress_indicator.has_value());
    EXPECT_EQ(g_achievements_progress_indicator->achievement->id, 302u);
    EXPECT_STREQ(g_achievements_progress_indicator->achievement->measured_progress, "3/10");
  }
  frame(0x1002, 4);
  EXPECT_STREQ(g_achievements_progress_indicator->achievement->measured_progress, "4/10");
  FramesPastFadeIn();
  // 70 high, 10 from the bottom and right edges.
  EXPECT_TRUE(HasVertexNear(drawn(ImRect(0, 0, 1280, 720)), ImVec2(1270, 640), 2.0f));
  // The library hides it on its own after a while without progress.
  ASSERT_TRUE(Eventually([&] {
    Achievements::FrameUpdate();
    RunFrame(screen);
    const auto lock = Achievements::AcquireStateLock();
    return !g_achievements_progress_indicator.has_value();
  }, std::chrono::seconds(10)));

  // The tracker: "9", "10", "11" widen it once; cancelling hides it and it leaves the list.
  g_emulator_config.Achievements.OverlayPosition = 0;
  ram[0x1004] = 9;
  frame(0x1003, 1);
  auto right_edge = [&] {
    float right = 0.0f;
    for (const ImDrawVert& v : drawn(ImRect(0, 0, 640, 200)))
      right = std::max(right, v.pos.x);
    return right;
  };
  {
    const auto lock = Achievements::AcquireStateLock();
    ASSERT_EQ(g_achievements_leaderboard_trackers.size(), 1u);
    EXPECT_EQ(g_achievements_leaderboard_trackers[0].text, "9");
  }
  FramesPastFadeIn();
  const float nine = right_edge();
  frame(0x1004, 10);
  EXPECT_EQ(g_achievements_leaderboard_trackers[0].text, "10");
  const float ten = right_edge();
  frame(0x1004, 11);
  EXPECT_EQ(g_achievements_leaderboard_trackers[0].text, "11");
  const float eleven = right_edge();
  const ImGuiFullscreen::FontRole& font = ImGuiFullscreen::SummaryFont;
  EXPECT_NEAR(ten - nine, font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, "0").x, 1.0f);
  EXPECT_EQ(eleven, ten);
  frame(0x1003, 2);
  EXPECT_FALSE(g_achievements_leaderboard_trackers.empty() || g_achievements_leaderboard_trackers[0].active);
  ASSERT_TRUE(FramesUntil([] { return g_achievements_leaderboard_trackers.empty(); }));
}

TEST_F(AchievementsUITest, PauseMenuListsChallengesAndShortensLongTitles)
{
  StartGame(KnownGameScenario());
  EXPECT_EQ(Achievements::Internal::ShortenedTitle("Forty-two", 290.0f), "Forty-two");
  const std::string long_title(200, 'W');
  const std::string shown = Achievements::Internal::ShortenedTitle(long_title.c_str(), 290.0f);
  ASSERT_GT(shown.size(), 3u);
  EXPECT_TRUE(shown.ends_with("...")) << shown;
  EXPECT_LT(shown.size(), long_title.size());

  const rc_client_achievement_t* achievement = rc_client_get_achievement_info(g_achievements_client, 101);
  {
    const auto lock = Achievements::AcquireStateLock();
    g_achievements_active_challenges.push_back({achievement, Placeholder(), PerfTimer(), true});
  }
  State().main_window = FullscreenUI::MainWindowPauseMenu;
  RunFrame(screen);
  RunFrame(screen);
  // The box's fill (33, 33, 33, 200) at the top right, one row for the one challenge.
  bool box = false;
  for (const ImDrawVert& v : DrawnIn("##Background", ImRect(800, 0, 1280, 300)))
    box |= v.col == IM_COL32(33, 33, 33, 200);
  EXPECT_TRUE(box);
}

TEST_F(AchievementsUITest, SummaryAndPercentTexts)
{
  Achievements::GameSummary none, all, some;
  all.num_core_achievements = all.num_unlocked_achievements = 4;
  all.points_core = all.points_unlocked = 40;
  some.num_core_achievements = 3;
  some.num_unlocked_achievements = 1;
  some.points_core = 30;
  some.points_unlocked = 10;
  EXPECT_EQ(Achievements::Internal::SummaryText(none), "This game has no achievements.");
  EXPECT_EQ(Achievements::Internal::SummaryText(all), "You have unlocked all achievements and earned 40 points!");
  EXPECT_EQ(Achievements::Internal::SummaryText(some),
            "You have unlocked 1 of 3 achievements, earning 10 of 30 possible points.");
  const struct
  {
    uint32_t unlocked, total;
    const char* text;
  } percents[] = {{1, 3, "33%"}, {2, 3, "67%"}, {1, 8, "13%"}, {1, 200, "1%"}, {1, 201, "0%"}, {3, 3, "100%"}};
  for (const auto& p : percents)
    EXPECT_EQ(Achievements::Internal::PercentText(p.unlocked, p.total), p.text) << p.unlocked << "/" << p.total;
  // Unlock times are shown in the local zone (the suite runs in UTC).
  EXPECT_EQ(FullscreenUI::LocalTimeText(1700000000), "Tue Nov 14 22:13:20 2023");
}

TEST_F(AchievementsUITest, AchievementsWindowShowsBucketsInOrderAndFolds)
{
  g_emulator_config.Achievements.UnofficialTestMode = true;
  StartGame(WindowScenario());
  FullscreenUI::ShowAchievementsWindow();
  ASSERT_EQ(State().main_window, FullscreenUI::MainWindowAchievements);
  RunFrame(screen);
  RunFrame(screen);
  ImGuiWindow* content = WindowStartingWith("achievements/achievements_content");
  ASSERT_NE(content, nullptr);

  // The kit's buckets, drawn in the window's order: unlocked, locked, unofficial, unsupported.
  std::vector<std::pair<uint8_t, uint32_t>> buckets;
  for (uint32_t i = 0; i < g_achievements_achievement_list->num_buckets; i++)
    buckets.emplace_back(g_achievements_achievement_list->buckets[i].bucket_type,
                         g_achievements_achievement_list->buckets[i].num_achievements);
  const std::vector<std::pair<uint8_t, const char*>> expected = {
      {RC_CLIENT_ACHIEVEMENT_BUCKET_UNLOCKED, "Unlocked"},
      {RC_CLIENT_ACHIEVEMENT_BUCKET_LOCKED, "Locked"},
      {RC_CLIENT_ACHIEVEMENT_BUCKET_UNOFFICIAL, "Unofficial"},
      {RC_CLIENT_ACHIEVEMENT_BUCKET_UNSUPPORTED, "Unsupported"},
  };
  float previous = -1.0f;
  for (const auto& [type, heading] : expected)
  {
    const std::string label = fmt::format("{}##bucket_0_{}", heading, type);
    const ImRect rect = FocusFlattened(content, label.c_str());
    EXPECT_GT(rect.GetWidth(), 0.0f) << label;
    EXPECT_GT(rect.Min.y + content->Scroll.y, previous) << label;
    previous = rect.Min.y + content->Scroll.y;
  }

  // The headings show their text alone, not the part that makes their ID.
  RunFrame(screen);
  const std::vector<std::string> texts = DrawnTexts(DrawnIn(content->Name, ImRect(0, 0, 1280, 720)));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Unlocked"), texts.end()) << testing::PrintToString(texts);
  for (const std::string& text : texts)
    EXPECT_EQ(text.find("##"), std::string::npos) << text;

  // Folding "Locked" hides its rows; a new preparation unfolds it.
  const std::string locked = fmt::format("Locked##bucket_0_{}", RC_CLIENT_ACHIEVEMENT_BUCKET_LOCKED);
  FocusFlattened(content, locked.c_str());
  Pad(GenericInputBinding::Cross, true);
  RunFrame(screen);
  Pad(GenericInputBinding::Cross, false);
  RunFrame(screen);
  EXPECT_TRUE((g_achievements_collapsed_buckets[{0, RC_CLIENT_ACHIEVEMENT_BUCKET_LOCKED}]));
  ASSERT_TRUE(Achievements::PrepareAchievementsWindow());
  EXPECT_TRUE(g_achievements_collapsed_buckets.empty());

  // Badge paths come from the cache folder, locked ones with their own picture.
  const rc_client_achievement_t* unlocked = rc_client_get_achievement_info(g_achievements_client, 201);
  const rc_client_achievement_t* locked_one = rc_client_get_achievement_info(g_achievements_client, 204);
  const std::string folder = Path::Join(EmuFolders::Cache, "achievement_images");
  {
    const auto lock = Achievements::AcquireStateLock();
    EXPECT_EQ(Achievements::CachedBadgePath(unlocked), folder + "/achievement_201.png");
    EXPECT_EQ(Achievements::CachedBadgePath(locked_one), folder + "/achievement_204_lock.png");
  }
  EXPECT_EQ(locked_one->type, RC_CLIENT_ACHIEVEMENT_TYPE_PROGRESSION);

  // Leaving goes back to the pause menu it came from, or out of the interface.
  Pad(GenericInputBinding::Circle, true);
  RunFrame(screen);
  Pad(GenericInputBinding::Circle, false);
  RunFrame(screen);
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowNone);
}

TEST_F(AchievementsUITest, TheHotkeyPausesARunningMachineForTheWindowAndResumesItOnLeaving)
{
  StartGame(KnownGameScenario());
  BaseSettings().SetBoolValue("UI", "PauseOnMenu", true);
  // The test's thread stands in for the CPU thread: it runs what the interface posts there.
  struct CpuThreadQueue
  {
    CpuThreadQueue() { VMManager::Internal::OpenCpuThreadQueue(); }
    ~CpuThreadQueue() { VMManager::Internal::CloseCpuThreadQueue(); }
  } queue;
  VMManager::Internal::StoreVMState(VMRunState::Running);

  ASSERT_TRUE(FullscreenUI::OpenAchievementsWindow());
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowAchievements);
  VMManager::Internal::RunCpuThreadTasks();
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);

  RunFrame(screen);
  RunFrame(screen);
  Pad(GenericInputBinding::Circle, true);
  RunFrame(screen);
  Pad(GenericInputBinding::Circle, false);
  RunFrame(screen);
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowNone);
  VMManager::Internal::RunCpuThreadTasks();
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Running);
}

TEST_F(AchievementsUITest, AGameChangeClosesTheWindowsAndDropsTheirLists)
{
  StartGame(KnownGameScenario(R"(, "lbinfo": {"board": {"total": 30, "own": 3, "name": "Player One"}, "delay": 1})"));
  FullscreenUI::ShowLeaderboardsWindow();
  ASSERT_EQ(State().main_window, FullscreenUI::MainWindowLeaderboards);
  ASSERT_TRUE(Achievements::PrepareAchievementsWindow());
  {
    const auto lock = Achievements::AcquireStateLock();
    g_achievements_open_leaderboard = rc_client_get_leaderboard_info(g_achievements_client, 501);
    g_achievements_leaderboard_request = rc_client_begin_fetch_leaderboard_entries_around_user(
        g_achievements_client, 501, 10, Achievements::LeaderboardNearbyEntriesCallback, nullptr);
    // The game goes away, as a disc change or a log-out does.
    Achievements::ClearGameInfo();
  }
  RunFrame(screen);
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowNone);
  EXPECT_EQ(g_achievements_leaderboard_list, nullptr);
  EXPECT_EQ(g_achievements_achievement_list, nullptr);
  EXPECT_EQ(g_achievements_open_leaderboard, nullptr);
  EXPECT_EQ(g_achievements_leaderboard_request, nullptr);
  EXPECT_TRUE(g_achievements_badge_path_cache.empty());
}

TEST_F(LeaderboardsUITest, ShowNearbyThenShowBestPagesUntilTheBoardEnds)
{
  LogRecorder log(4);
  OpenBoard(R"({"board": {"total": 120, "own": 57, "name": "Player One"}, "delay": 0.3})");
  EXPECT_EQ(g_achievements_nearby_entries, nullptr);
  ASSERT_TRUE(FramesUntil([] { return g_achievements_nearby_entries != nullptr; }))
      << testing::PrintToString(m_server.Requests()) << log.Text();
  EXPECT_EQ(PageRequests(), std::vector<std::string>{"nearby"});
  RunFrame(screen);
  // The player's row is drawn in yellow.
  bool yellow = false;
  for (const ImDrawVert& v : DrawnIn("leaderboard", ImRect(0, 0, 1280, 720)))
    yellow |= v.col == IM_COL32(255, 242, 0, 255);
  EXPECT_TRUE(yellow) << g_achievements_nearby_entries->user_index << " " << g_achievements_nearby_entries->num_entries;

  {
    const auto lock = Achievements::AcquireStateLock();
    g_achievements_show_best = true;
  }
  ASSERT_TRUE(Eventually([&] {
    RunFrame(scrolled);
    const auto lock = Achievements::AcquireStateLock();
    return g_achievements_best_complete;
  }, std::chrono::seconds(30)));
  for (int i = 0; i < 10; i++)
    RunFrame(scrolled);
  EXPECT_EQ(PageRequests(), (std::vector<std::string>{"nearby", "0", "20", "40", "60", "80", "100"}));
  EXPECT_NE(log.Text().find("Achievements: Fetching entries 1 to 21"), std::string::npos);
  EXPECT_NE(log.Text().find("Achievements: Fetching entries 21 to 41"), std::string::npos);
  EXPECT_EQ(log.Text().find("Fetching entries 121"), std::string::npos);
}

// L1, R1, the d-pad's and the keyboard's left and right each switch the view once per press, held or
// not; the pages fetched for "Show Best" stay while "Show Nearby" is shown.
TEST_F(LeaderboardsUITest, ShoulderButtonsAndSideArrowsSwitchTheViews)
{
  static constexpr uint32_t kLeftArrow = 0xFF51, kRightArrow = 0xFF53;
  auto& keys = ImGuiManager::Internal::State().key_map;
  keys[kLeftArrow] = ImGuiKey_LeftArrow;
  keys[kRightArrow] = ImGuiKey_RightArrow;
  OpenBoard(R"({"board": {"total": 120, "own": 57, "name": "Player One"}})");
  ASSERT_TRUE(FramesUntil([] { return g_achievements_nearby_entries != nullptr; }));
  const std::function<void(bool)> presses[] = {
      [this](bool down) { Pad(GenericInputBinding::L1, down); },
      [this](bool down) { Pad(GenericInputBinding::R1, down); },
      [this](bool down) { Pad(GenericInputBinding::DPadLeft, down); },
      [this](bool down) { Pad(GenericInputBinding::DPadRight, down); },
      [this](bool down) { Key(kLeftArrow, down); },
      [this](bool down) { Key(kRightArrow, down); },
  };
  bool best = false;
  for (size_t i = 0; i < std::size(presses); i++)
  {
    presses[i](true);
    for (int frame = 0; frame < 3; frame++)
      RunFrame(screen);
    presses[i](false);
    RunFrame(screen);
    best = !best;
    EXPECT_EQ(g_achievements_show_best, best) << "press " << i;
    if (i == 0)
    {
      ASSERT_TRUE(FramesUntil([] { return !g_achievements_best_entry_pages.empty(); }));
      const std::vector<std::string> requests = PageRequests();
      ASSERT_GE(requests.size(), 2u);
      EXPECT_EQ(requests[1], "0");
    }
  }
  EXPECT_FALSE(g_achievements_show_best);
  EXPECT_FALSE(g_achievements_best_entry_pages.empty());
  EXPECT_NE(g_achievements_nearby_entries, nullptr);
  EXPECT_NE(g_achievements_open_leaderboard, nullptr);
}

TEST_F(LeaderboardsUITest, ClosingDropsThePagesAndRestoresTheList)
{
  OpenBoard(R"({"board": {"total": 120, "own": 57, "name": "Player One"}, "delay": 1})");
  {
    const auto lock = Achievements::AcquireStateLock();
    g_achievements_show_best = true;
  }
  RunFrame(scrolled);
  EXPECT_NE(g_achievements_leaderboard_request, nullptr);
  Key(kEscape, true);
  RunFrame(screen);
  Key(kEscape, false);
  RunFrame(screen);
  RunFrame(screen);
  EXPECT_EQ(g_achievements_open_leaderboard, nullptr);
  EXPECT_EQ(g_achievements_leaderboard_request, nullptr);
  EXPECT_EQ(g_achievements_nearby_entries, nullptr);
  EXPECT_TRUE(g_achievements_best_entry_pages.empty());
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowLeaderboards);
  RunFrame(screen);
  EXPECT_EQ(ImGui::GetCurrentContext()->NavId, ImHashStr("501", 0, ImGui::FindWindowByName(m_list.c_str())->ID));
  // The aborted answer arrives later and changes nothing.
  for (int i = 0; i < 90; i++)
    RunFrame(screen);
  EXPECT_EQ(g_achievements_nearby_entries, nullptr);
}

TEST_F(LeaderboardsUITest, AFailedFetchIsReportedAndClosesTheLeaderboard)
{
  OpenBoard(R"({"status": 500, "raw": "broken"})");
  ASSERT_TRUE(FramesUntil([] { return g_achievements_open_leaderboard == nullptr; }));
  RunFrame(screen);
  bool reported = false;
  for (const auto& notification : ImGuiFullscreen::Internal::State().notifications)
    reported |= notification.key == "leaderboard_dl_fail" && notification.title == "Leaderboard Download Failed";
  EXPECT_TRUE(reported);
}

} // namespace
