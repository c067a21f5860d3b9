// The glue logged in to the local achievements service with a known game loaded, under the
// toolkit harness with the full-screen interface set up; and the leaderboards window opened on
// leaderboard 501 of a served board.
#pragma once

#include "ImGuiFixture.h"
#include "common/PerfTimer.h"
#include "vemux/Achievements/AchievementsFixture.h"

#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIAchievements.h"
#include "vemux/ImGui/FullscreenUIAchievementsState.h"
#include "vemux/ImGui/FullscreenUIPauseMenu.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/ImGuiFullscreenState.h"

#include <functional>
#include <string>
#include <vector>

class AchievementsUITest : public FullscreenTest
{
protected:
  AchievementsUITest()
  {
    BaseSettings().Clear();
    m_saved_cache = EmuFolders::Cache;
    EmuFolders::Cache = m_scratch.File("cache");
    std::filesystem::create_directories(EmuFolders::Cache);
    g_emulator_config.Achievements = VemuxConfig::AchievementServiceOptions();
    // The kit reads guest memory as it loads a game; an unreadable address disables achievements.
    m_memory = MapGuestMemory();
    eeMemBase = m_memory.get();
    eeRamSize = 32u << 20;
    VMManager::Internal::StoreVMState(VMRunState::Paused);
    FullscreenUI::InstallEntryPoints();
    EXPECT_TRUE(FullscreenUI::Initialize());
  }
  ~AchievementsUITest() override
  {
    const auto previous = g_emulator_config.Achievements;
    g_emulator_config.Achievements.Enabled = false;
    Achievements::UpdateSettings(previous);
    MTGS::RunQueuedGSThreadCalls();
    ImGuiFullscreen::Internal::State().notifications.clear();
    VMManager::Internal::StoreVMState(VMRunState::None);
    FullscreenUI::Shutdown(true);
    ImGuiManager::SetFullscreenUIEntryPoints({});
    g_emulator_config.Achievements = VemuxConfig::AchievementServiceOptions();
    EmuFolders::Cache = m_saved_cache;
    eeMemBase = nullptr;
  }

  // Logs in to the local service answering `scenario` and loads the known game.
  void StartGame(const std::string& scenario)
  {
    m_server.SetScenario(scenario);
    BaseSettings().SetStringValue("Achievements", "Host", m_server.Url().c_str());
    BaseSettings().SetStringValue("Achievements", "Username", "player");
    BaseSettings().SetStringValue("Achievements", "Token", "secret-token-1");
    const auto previous = g_emulator_config.Achievements;
    g_emulator_config.Achievements.Enabled = true;
    Achievements::UpdateSettings(previous);
    ASSERT_TRUE(Pump([] { return Achievements::LoggedInUserName() != nullptr; }));
    {
      const auto lock = Achievements::AcquireStateLock();
      g_achievements_game_hash = kKnownHash;
      g_achievements_game_crc = 0x12345678;
      Achievements::BeginLoadGame();
    }
    ASSERT_TRUE(Pump([] { return g_achievements_game_id == 7001; }));
  }

  template <typename Condition>
  bool Pump(Condition&& condition)
  {
    return Eventually([&] {
      Achievements::IdleUpdate();
      const auto lock = Achievements::AcquireStateLock();
      return condition();
    });
  }

  // Frames of `screen` until the condition holds.
  template <typename Condition>
  bool FramesUntil(Condition&& condition)
  {
    return Eventually([&] {
      RunFrame(screen);
      const auto lock = Achievements::AcquireStateLock();
      return condition();
    });
  }

  // Frames until every indicator shown so far has faded in, then one more, which draws them whole:
  // in its first moments an indicator is transparent, and ImGui leaves out what has no alpha.
  void FramesPastFadeIn()
  {
    const PerfTimer waited;
    ASSERT_TRUE(FramesUntil(
      [&] { return Achievements::Internal::IndicatorOpacity(waited.ElapsedSeconds(), true) >= 1.0f; }));
    RunFrame(screen);
  }

  static ImGuiWindow* WindowStartingWith(const std::string& prefix)
  {
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
    {
      if (std::string_view(window->Name).starts_with(prefix))
        return window;
    }
    return nullptr;
  }

  // Focuses an item of a child whose navigation merges with its parent's; its rectangle once drawn.
  ImRect FocusFlattened(ImGuiWindow* child, const char* label)
  {
    MoveMouse(ImVec2(-FLT_MAX, -FLT_MAX));
    ImGui::SetFocusID(ImHashStr(label, 0, child->ID), child);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.NavCursorVisible = true;
    g.NavHighlightItemUnderNav = true;
    RunFrame(screen);
    if (!g.NavWindow || g.NavId != ImHashStr(label, 0, child->ID))
      return {};
    return ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[0]);
  }

  std::string Placeholder() const { return std::string(kBuiltResources) + "/fullscreenui/placeholder.png"; }

  static bool HasVertexNear(const std::vector<ImDrawVert>& vertices, ImVec2 p, float tolerance = 1.5f)
  {
    for (const ImDrawVert& v : vertices)
    {
      if (std::fabs(v.pos.x - p.x) <= tolerance && std::fabs(v.pos.y - p.y) <= tolerance)
        return true;
    }
    return false;
  }

  std::function<void()> screen = [] {
    FullscreenUI::Render();
    ImGuiFullscreen::ResetCancelRequest();
  };

  ScratchDir m_scratch;
  AchievementServer m_server;
  GuestMemory m_memory;
  std::string m_saved_cache;
};

class LeaderboardsUITest : public AchievementsUITest
{
protected:
  void OpenBoard(const std::string& lbinfo)
  {
    StartGame(KnownGameScenario(R"(, "lbinfo": )" + lbinfo));
    FullscreenUI::ShowLeaderboardsWindow();
    ASSERT_EQ(FullscreenUI::Internal::State().main_window, FullscreenUI::MainWindowLeaderboards);
    RunFrame(screen);
    RunFrame(screen);
    ImGuiWindow* content = WindowStartingWith("leaderboards/leaderboards_content");
    ASSERT_NE(content, nullptr);
    m_list = content->Name;
    FocusFlattened(content, "501");
    Pad(GenericInputBinding::Cross, true);
    RunFrame(screen);
    Pad(GenericInputBinding::Cross, false);
    RunFrame(screen);
    ASSERT_NE(g_achievements_open_leaderboard, nullptr);
  }

  std::vector<std::string> PageRequests()
  {
    std::vector<std::string> offsets;
    for (const std::string& line : m_server.RequestsFor("lbinfo"))
    {
      const size_t at = line.find("\"o\": \"");
      if (line.find("\"u\": ") != std::string::npos)
        offsets.push_back("nearby");
      else
        offsets.push_back(at == std::string::npos ? "0" : line.substr(at + 6, line.find('"', at + 6) - at - 6));
    }
    return offsets;
  }

  // Keeps the end of the entry list in view, as a user scrolling down does.
  std::function<void()> scrolled = [this] {
    screen();
    if (ImGuiWindow* list = ImGui::FindWindowByName("leaderboard"))
      ImGui::SetScrollY(list, list->ScrollMax.y);
  };

  std::string m_list;
};

