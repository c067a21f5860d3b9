#include "vemux/ImGui/FullscreenUIPauseMenu.h"

#include "common/Path.h"
#include "common/SmallString.h"
#include "vemux/Achievements/Achievements.h"
#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListPlayTime.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIAchievements.h"
#include "vemux/ImGui/FullscreenUICovers.h"
#include "vemux/ImGui/FullscreenUIHomeWindows.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIMachineControl.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISaveStates.h"
#include "vemux/ImGui/FullscreenUISettings.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/FullscreenUITheme.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/ImGui/SaveStateSelectorUI.h"
#include "vemux/VM/VMManager.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>

using FullscreenUI::Internal::State;
using FullscreenUI::Internal::SwitchMainWindow;
using ImGuiFullscreen::Scaled;

namespace {

constexpr std::array<uint32_t, 3> kPageItemCounts = {11, 4, 3};

using FullscreenUI::Internal::Titled;
using FullscreenUI::Internal::Tr;

void ShowMainPage()
{
  State().pause_submenu = FullscreenUI::PauseSubmenuMain;
  SwitchMainWindow(FullscreenUI::MainWindowPauseMenu);
}

void ShowPage(int page)
{
  State().pause_submenu = page;
  SwitchMainWindow(FullscreenUI::MainWindowPauseMenu);
}

// Queues `show` to the GS thread with the interface set up; false without a live machine or an
// active achievements service.
bool QueueAchievementsWindow(void (*show)())
{
  if (!VMManager::IsVMLive() || !Achievements::ServiceActive())
    return false;
  MTGS::QueueGSThreadCall([show] {
    if (ImGuiManager::EnableFullscreenUI())
      show();
  });
  return true;
}

void ShowListWindow(bool (*has_entries)(), const char* empty_message, bool (*prepare)(), int window)
{
  if (!VMManager::IsVMLive())
    return;
  if (!has_entries())
  {
    ImGuiFullscreen::PostToast(kIconTrophy, Tr(empty_message), 10.0f);
    return;
  }
  if (!prepare())
    return;
  if (State().main_window != FullscreenUI::MainWindowPauseMenu)
  {
    FullscreenUI::PauseForMenuOpen();
    ImGuiFullscreen::SwitchToKeyboardNavigation();
  }
  SwitchMainWindow(window);
}

void DrawTextLine(ImDrawList* list, const ImGuiFullscreen::FontRole& font, const ImVec2& position, ImU32 colour,
                  const char* text, float wrap_width = 0.0f)
{
  ImGuiFullscreen::DrawShadowedText(list, font.font, font.size, position, colour, text, IM_COL32(0, 0, 0, 100),
                                    wrap_width);
}

float TextWidth(const ImGuiFullscreen::FontRole& font, const char* text)
{
  return font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, text).x;
}

// The title, file name, subtitle, rich presence, cover, clock and play time over the dimmed game.
void DrawGameInfo(ImDrawList* list, const ImVec2& display)
{
  const auto& state = State();
  const ImVec4& text = ImGuiFullscreen::ThemeColours[ImGuiFullscreen::BackgroundText];
  const ImU32 colour = IM_COL32(static_cast<int>(text.x * 255.0f), static_cast<int>(text.y * 255.0f),
                                static_cast<int>(text.z * 255.0f), 255);
  const ImGuiFullscreen::FontRole& title = ImGuiFullscreen::TitleFont;
  const ImGuiFullscreen::FontRole& summary = ImGuiFullscreen::SummaryFont;
  const float left = Scaled(90.0f);
  const float top = Scaled(10.0f);

  DrawTextLine(list, title, ImVec2(left, top), colour, state.current_game_title.c_str());
  float subtitle_y = top + title.size + Scaled(4.0f);
  const std::string file_name(Path::FileNamePart(state.current_game_path));
  if (!file_name.empty())
  {
    DrawTextLine(list, summary, ImVec2(left, subtitle_y), colour, file_name.c_str());
    subtitle_y += summary.size + Scaled(4.0f);
  }
  DrawTextLine(list, summary, ImVec2(left, subtitle_y), colour, state.current_game_subtitle.c_str());

  float extra = 0.0f;
  if (Achievements::ServiceActive())
  {
    const auto lock = Achievements::AcquireStateLock();
    const std::string& presence = Achievements::CurrentRichPresence();
    if (!presence.empty())
    {
      const float wrap = Scaled(350.0f);
      const ImVec2 position(left, subtitle_y + summary.size + Scaled(4.0f));
      DrawTextLine(list, summary, position, colour, presence.c_str(), wrap);
      const float height = summary.font->CalcTextSizeA(summary.size, FLT_MAX, wrap, presence.c_str()).y;
      extra = height - summary.size + Scaled(2.0f);
    }
  }

  const ImVec2 box_min(Scaled(10.0f), Scaled(10.0f));
  const ImVec2 box_max(box_min.x + Scaled(60.0f), box_min.y + Scaled(90.0f) + extra);
  bool cover_drawn = false;
  {
    const auto lock = GameList::AcquireListLock();
    if (const GameList::Entry* entry = GameList::LookupByPath(state.current_game_path.c_str()))
    {
      FullscreenUI::DrawGameCover(entry, list, box_min, box_max);
      cover_drawn = true;
    }
  }
  if (!cover_drawn)
  {
    const float side = std::min(box_max.x - box_min.x, box_max.y - box_min.y);
    const ImRect fitted = ImGuiFullscreen::FitImageInRect(box_min, box_max, ImVec2(side, side), false);
    if (const ImGuiFullscreen::TextureHandle icon =
          ImGuiFullscreen::SvgTextureAtSize("fullscreenui/media-cdrom.svg", ImVec2(side, side), 0))
      list->AddImage(ImGuiFullscreen::TextureRef(icon), fitted.Min, fitted.Max);
  }

  char clock[256];
  FullscreenUI::FormatClock(clock);
  DrawTextLine(list, title, ImVec2(display.x - Scaled(10.0f) - TextWidth(title, clock), top), colour, clock);

  if (!state.current_game_serial.empty())
  {
    const int64_t session = static_cast<int64_t>(VMManager::Internal::RunningSeconds());
    const int64_t total = GameList::CachedPlayTime(state.current_game_serial) + session;
    const std::string session_line =
      fmt::format(fmt::runtime(Tr("This Session: {}")), GameList::DescribeDuration(session, true));
    const std::string total_line =
      fmt::format(fmt::runtime(Tr("All Time: {}")), GameList::DescribeDuration(total, true));
    const float session_y = top + title.size + Scaled(4.0f);
    DrawTextLine(list, summary,
                 ImVec2(display.x - Scaled(10.0f) - TextWidth(summary, session_line.c_str()), session_y), colour,
                 session_line.c_str());
    DrawTextLine(list, summary,
                 ImVec2(display.x - Scaled(10.0f) - TextWidth(summary, total_line.c_str()),
                        session_y + summary.size + Scaled(4.0f)),
                 colour, total_line.c_str());
  }
}

struct PageEnds
{
  std::string first;
  std::string last;
  std::string focus;
};

PageEnds EndsOfPage(int page)
{
  switch (page)
  {
    case FullscreenUI::PauseSubmenuExit:
      return {Titled(kIconBack, "Back To Pause Menu"), Titled("\xEF\x80\x91", "Exit Without Saving"),
              Titled("\xEF\x80\x91", "Exit Without Saving")};
    case FullscreenUI::PauseSubmenuAchievements:
      return {Titled(kIconBack, "Back To Pause Menu"), Titled("\xEF\x8B\xB2", "Leaderboards"),
              Titled(kIconBack, "Back To Pause Menu")};
    default:
      return {Titled("\xEF\x81\x8B", "Resume Game"), Titled("\xEF\x80\x91", "Close Game"),
              Titled("\xEF\x81\x8B", "Resume Game")};
  }
}

// Up on the first button goes to the last and down on the last to the first, unless a pop-up is
// open.
void WrapNavigation(const PageEnds& ends)
{
  if (ImGui::IsPopupOpen(0u, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
    return;
  const bool up = ImGui::IsKeyPressed(ImGuiKey_GamepadDpadUp, true) || ImGui::IsKeyPressed(ImGuiKey_UpArrow, true);
  const bool down =
    ImGui::IsKeyPressed(ImGuiKey_GamepadDpadDown, true) || ImGui::IsKeyPressed(ImGuiKey_DownArrow, true);
  if (!up && !down)
    return;
  const ImGuiID first = ImGui::GetID(ends.first.c_str());
  const ImGuiID last = ImGui::GetID(ends.last.c_str());
  const ImGuiID nav = ImGui::GetCurrentContext()->NavId;
  if (up && nav == first)
    ImGui::SetFocusID(last, ImGui::GetCurrentWindow());
  else if (down && nav == last)
    ImGui::SetFocusID(first, ImGui::GetCurrentWindow());
}

// The label of the button that takes the focus on this frame's focus reset; empty without one.
// The buttons before it are drawn as no default-focus candidates, so the reset lands on it.
std::string s_default_focus;

bool MenuButton(const char* glyph, std::string_view text, bool enabled = true)
{
  const std::string label = Titled(glyph, text);
  if (!s_default_focus.empty() && label == s_default_focus)
  {
    ImGui::PopItemFlag();
    s_default_focus.clear();
  }
  return ImGuiFullscreen::HighlightableButton(label.c_str(), false, enabled);
}

void DrawMainPage()
{
  auto& state = State();
  const bool crc_ok = state.current_game_crc != 0;
  const bool load_ok = crc_ok && !Achievements::InHardcoreMode();

  if (MenuButton("\xEF\x81\x8B", "Resume Game") || ImGuiFullscreen::CancelRequested())
    FullscreenUI::ClosePauseMenu();
  if (MenuButton("\xEF\x81\x90", "Toggle Frame Limit"))
  {
    FullscreenUI::ClosePauseMenu();
    Host::RunOnCPUThread(FullscreenUI::DoToggleFrameLimit);
  }
  // The list draws over the game; the machine stays paused, and its first tile takes the focus.
  if (MenuButton("\xEF\x83\xA2", "Load State", load_ok) && FullscreenUI::OpenSaveStateSelector(true))
    SwitchMainWindow(FullscreenUI::MainWindowNone);
  if (MenuButton("\xEF\x80\x99", "Save State", crc_ok) && FullscreenUI::OpenSaveStateSelector(false))
    SwitchMainWindow(FullscreenUI::MainWindowNone);
  if (MenuButton("\xEF\x82\xAD", "Game Properties", crc_ok))
    FullscreenUI::OpenRunningGameSettings();
  if (MenuButton(kIconTrophy, "Achievements", Achievements::AnyAchievementOrLeaderboard()))
  {
    if (Achievements::HasLeaderboards())
      ShowPage(FullscreenUI::PauseSubmenuAchievements);
    else
      QueueAchievementsWindow(FullscreenUI::ShowAchievementsWindow);
  }
  if (MenuButton("\xEF\x80\xB0", "Save Screenshot"))
  {
    GSRequestScreenshot("", 0);
    FullscreenUI::ClosePauseMenu();
  }
  if (MenuButton("\xEF\x87\xBC",
                 GSRendererIsHardware() ? "Switch To Software Renderer" : "Switch To Hardware Renderer"))
  {
    FullscreenUI::ClosePauseMenu();
    Host::RunOnCPUThread(FullscreenUI::DoToggleSoftwareRenderer);
  }
  if (MenuButton("\xEF\x94\x9F", "Change Disc"))
  {
    state.main_window = FullscreenUI::MainWindowNone;
    FullscreenUI::RequestChangeDisc();
  }
  if (MenuButton("\xEF\x87\x9E", "Settings"))
    FullscreenUI::OpenGlobalSettings();
  if (MenuButton("\xEF\x80\x91", "Close Game"))
  {
    if (crc_ok)
      ShowPage(FullscreenUI::PauseSubmenuExit);
    else
      FullscreenUI::RequestShutdown(false);
  }
}

void DrawExitPage()
{
  if (MenuButton(kIconBack, "Back To Pause Menu") || ImGuiFullscreen::CancelRequested())
    ShowMainPage();
  if (MenuButton("\xEE\x92\xBB", "Reset System"))
    FullscreenUI::RequestReset();
  if (MenuButton("\xEF\x83\x87", "Exit And Save State"))
    FullscreenUI::RequestShutdown(true);
  if (MenuButton("\xEF\x80\x91", "Exit Without Saving"))
    FullscreenUI::RequestShutdown(false);
}

void DrawAchievementsPage()
{
  if (MenuButton(kIconBack, "Back To Pause Menu") || ImGuiFullscreen::CancelRequested())
    ShowMainPage();
  if (MenuButton(kIconTrophy, "Achievements"))
    QueueAchievementsWindow(FullscreenUI::ShowAchievementsWindow);
  if (MenuButton("\xEF\x8B\xB2", "Leaderboards"))
    QueueAchievementsWindow(FullscreenUI::ShowLeaderboardsWindow);
}

void SetPauseMenuHints()
{
  InlineSmallString<256> text;
  FullscreenUI::FormatListHintPrompts(text, Tr("Return To Game"));
  ImGuiFullscreen::SetHintBarText(text.as_view());
}

} // namespace

void FullscreenUI::OpenPauseMenu()
{
  if (!VMManager::IsVMLive())
    return;
  if (SaveStateSelectorUI::IsOpen())
  {
    SaveStateSelectorUI::Close();
    return;
  }
  MTGS::QueueGSThreadCall([] {
    if (!ImGuiManager::EnableFullscreenUI() || State().main_window != MainWindowNone)
      return;
    PauseForMenuOpen();
    State().pause_menu_was_open = true;
    ImGuiFullscreen::SwitchToKeyboardNavigation();
    State().pause_submenu = PauseSubmenuMain;
    SwitchMainWindow(MainWindowPauseMenu);
  });
}

void FullscreenUI::DrawPauseMenu()
{
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  const ImVec4& background = ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Background];
  list->AddRectFilled(ImVec2(0.0f, 0.0f), display,
                      IM_COL32(static_cast<int>(background.x * 255.0f), static_cast<int>(background.y * 255.0f),
                               static_cast<int>(background.z * 255.0f), 0xC8));
  DrawGameInfo(list, display);
  if (Achievements::AnyAchievementOrLeaderboard())
    Achievements::DrawPauseMenuOverlays();

  const int page = State().pause_submenu;
  if (ImGuiFullscreen::BeginPanel(ImVec2(0.0f, display.y - Scaled(34.0f) - Scaled(720.0f)),
                                  Scaled(500.0f, 720.0f), "pause_menu", ImVec4(0.0f, 0.0f, 0.0f, 0.0f), 0.0f,
                                  ImVec2(10.0f, 10.0f), ImGuiWindowFlags_NoBackground))
  {
    const bool focus_reset = ImGuiFullscreen::ApplyPendingFocusReset();
    ImGuiFullscreen::BeginButtonList(kPageItemCounts[static_cast<size_t>(page) % kPageItemCounts.size()], 1.0f, 15.0f,
                                     10.0f, 26.0f);
    const PageEnds ends = EndsOfPage(page);
    WrapNavigation(ends);
    if (focus_reset)
    {
      s_default_focus = ends.focus;
      ImGui::PushItemFlag(ImGuiItemFlags_NoNavDefaultFocus, true);
    }
    switch (page)
    {
      case PauseSubmenuExit: DrawExitPage(); break;
      case PauseSubmenuAchievements: DrawAchievementsPage(); break;
      default: DrawMainPage(); break;
    }
    if (!s_default_focus.empty())
    {
      ImGui::PopItemFlag();
      s_default_focus.clear();
    }
    ImGuiFullscreen::EndButtonList();
  }
  ImGuiFullscreen::EndPanel();

  SetPauseMenuHints();
}

bool FullscreenUI::OpenAchievementsWindow()
{
  return QueueAchievementsWindow(ShowAchievementsWindow);
}

bool FullscreenUI::OpenLeaderboardsWindow()
{
  return QueueAchievementsWindow(ShowLeaderboardsWindow);
}

void FullscreenUI::ShowAchievementsWindow()
{
  ShowListWindow(Achievements::HasAchievements, "This game has no achievements.",
                 Achievements::PrepareAchievementsWindow, MainWindowAchievements);
}

void FullscreenUI::ShowLeaderboardsWindow()
{
  ShowListWindow(Achievements::HasLeaderboards, "This game has no leaderboards.",
                 Achievements::PrepareLeaderboardsWindow, MainWindowLeaderboards);
}

bool FullscreenUI::IsAchievementsWindowOpen()
{
  return State().main_window == MainWindowAchievements;
}

bool FullscreenUI::IsLeaderboardsWindowOpen()
{
  return State().main_window == MainWindowLeaderboards;
}
