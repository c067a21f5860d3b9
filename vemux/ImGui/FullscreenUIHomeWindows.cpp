#include "vemux/ImGui/FullscreenUIHomeWindows.h"
#include "vemux/ImGui/FullscreenUIAbout.h"


#include "vemux/Config/HostSettings.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIMachineControl.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUISaveStates.h"
#include "vemux/ImGui/FullscreenUISettings.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/ImGuiFullscreen.h"
#include "vemux/ImGui/ImGuiManager.h"

#include <imgui.h>

#include <ctime>
#include <vector>

using FullscreenUI::Internal::CancelTakenElsewhere;
using FullscreenUI::Internal::State;
using FullscreenUI::Internal::SwitchMainWindow;

namespace {

// Keyboard glyphs of the prompt font.
constexpr const char* kKeyF11 = "\xE2\x91\xAA";          // U+246A
constexpr const char* kKeyArrows = "\xE2\x8F\xB4\xE2\x8F\xB6"; // U+23F4 U+23F6
constexpr const char* kKeySpace = "\xE2\x90\xBA";        // U+243A
constexpr const char* kKeyEnter = "\xE2\x90\xAE";        // U+242E
constexpr const char* kKeyEscape = "\xE2\x90\xAF";       // U+242F
constexpr uint8_t kTileFit = 1;

FullscreenUI::AchievementsUserLinks s_achievements;

using FullscreenUI::Internal::Tr;
using FullscreenUI::Internal::TrView;

// The pad's glyphs with both swaps applied: confirm/cancel by ImGui's option, left/top face
// buttons by the face-button labels.
struct HintGlyphs
{
  const char* select;
  const char* back;
  const char* face_left;
  const char* face_top;
  const char* dpad_horizontal;
  const char* back_button;
};

HintGlyphs PadGlyphs()
{
  ImGuiFullscreen::PromptGlyphSet set{};
  ImGuiFullscreen::PromptGlyphsForLayout(&set);
  const bool confirm_swap = ImGui::GetIO().ConfigNavSwapGamepadButtons;
  const bool face_swap = ImGuiManager::FaceButtonsSwapped();
  return {confirm_swap ? set.back : set.accept, confirm_swap ? set.accept : set.back,
          face_swap ? set.fourth : set.third,   face_swap ? set.third : set.fourth,
          set.navigate,                         set.options};
}

// The hint bar of the start-game and exit windows.
void SetNavigateSelectBackHints()
{
  if (ImGuiFullscreen::UsingGamepadNavigation())
  {
    const HintGlyphs glyphs = PadGlyphs();
    ImGuiFullscreen::SetHintBarPrompts({{glyphs.dpad_horizontal, TrView("Navigate")},
                                        {glyphs.select, TrView("Select")},
                                        {glyphs.back, TrView("Back")}});
  }
  else
  {
    ImGuiFullscreen::SetHintBarPrompts(
      {{kKeyArrows, TrView("Navigate")}, {kKeyEnter, TrView("Select")}, {kKeyEscape, TrView("Back")}});
  }
}

void OpenGameList()
{
  auto& state = State();
  state.main_window = FullscreenUI::MainWindowGameList;
  state.game_list_view = Host::Internal::BaseSettingsLayer()->ReadIntValue("UI", "DefaultFullscreenUIGameView", 0);
  {
    auto lock = Host::AcquireSettingsLock();
    FullscreenUI::LoadGameListFolders(*Host::Internal::BaseSettingsLayer());
  }
  ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetViewChanged);
}

struct Tile
{
  const char* icon;
  const char* title;
  const char* description;
};

// The heading, then the tile row; the index of the tile activated this frame, or -1. `keys` runs
// after the tiles whether or not the row is visible.
template <typename Keys>
int DrawTileWindow(const char* name, const std::vector<Tile>& tiles, Keys&& keys)
{
  ImVec2 menu_pos, menu_size;
  FullscreenUI::DrawLandingHeading(&menu_pos, &menu_size);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGuiFullscreen::ThemeColours[ImGuiFullscreen::BackgroundText]);
  int activated = -1;
  if (ImGuiFullscreen::BeginHorizontalMenu(name, menu_pos, menu_size, static_cast<uint32_t>(tiles.size())))
  {
    ImGuiFullscreen::ApplyPendingFocusReset();
    for (size_t i = 0; i < tiles.size(); ++i)
    {
      if (ImGuiFullscreen::TileMenuIconItem(tiles[i].icon, Tr(tiles[i].title), Tr(tiles[i].description), kTileFit))
        activated = static_cast<int>(i);
    }
  }
  ImGui::PopStyleColor();
  keys(activated);
  ImGuiFullscreen::EndHorizontalMenu();
  return activated;
}

} // namespace

void FullscreenUI::SetAchievementsUserLinks(const AchievementsUserLinks& links)
{
  s_achievements = links;
}

void FullscreenUI::FormatClock(char (&clock)[256])
{
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  if (std::strftime(clock, sizeof(clock), "%X", &local) == 0)
    clock[0] = '\0';
}

void FullscreenUI::DrawLandingHeading(ImVec2* menu_pos, ImVec2* menu_size)
{
  using ImGuiFullscreen::Scaled;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float height = Scaled(26.0f) + 2.0f * Scaled(10.0f) + Scaled(2.0f);
  *menu_pos = ImVec2(0.0f, height);
  *menu_size = ImVec2(display.x, display.y - height - Scaled(34.0f));
  if (ImGuiFullscreen::BeginPanel(ImVec2(0.0f, 0.0f), ImVec2(display.x, height), "landing_heading",
                                  ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Primary], 0.0f, ImVec2(0.0f, 0.0f),
                                  0))
  {
    const ImGuiFullscreen::FontRole& font = ImGuiFullscreen::TitleFont;
    ImGui::PushFont(font.font, font.size);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGuiFullscreen::ThemeColours[ImGuiFullscreen::PrimaryText]);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 shadow = IM_COL32(0, 0, 0, 100);
    const float top = Scaled(10.0f);
    const float side = Scaled(26.0f);
    const ImVec2 icon_min(Scaled(15.0f), top);
    if (const ImGuiFullscreen::TextureHandle icon = ImGuiFullscreen::GetCachedTexture("icons/AppIconLarge.png"))
      list->AddImage(ImGuiFullscreen::TextureRef(icon), icon_min, ImVec2(icon_min.x + side, icon_min.y + side));
    ImGuiFullscreen::DrawShadowedText(list, font.font, font.size,
                                      ImVec2(Scaled(15.0f) + side + Scaled(15.0f), top), colour, "VEMUX", shadow);

    char clock[256];
    FormatClock(clock);
    const float clock_width = font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, clock).x;
    const float clock_x = display.x - Scaled(15.0f) - clock_width;
    ImGuiFullscreen::DrawShadowedText(list, font.font, font.size, ImVec2(clock_x, top), colour, clock, shadow);

    std::string name, avatar;
    if (s_achievements.service_active && s_achievements.service_active() && s_achievements.read_user &&
        s_achievements.read_user(&name, &avatar))
    {
      const float name_x = clock_x - Scaled(15.0f) - font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, name.c_str()).x;
      ImGuiFullscreen::DrawShadowedText(list, font.font, font.size, ImVec2(name_x, top), colour, name.c_str(),
                                        shadow);
      if (!avatar.empty())
      {
        const ImVec2 avatar_min(name_x - side - Scaled(15.0f), top);
        list->AddImage(ImGuiFullscreen::TextureRef(ImGuiFullscreen::RequestTexture(avatar)), avatar_min,
                       ImVec2(avatar_min.x + side, avatar_min.y + side));
      }
    }
    ImGui::PopStyleColor();
    ImGui::PopFont();
  }
  ImGuiFullscreen::EndPanel();
}

void FullscreenUI::DrawLandingWindow()
{
  static const std::vector<Tile> kTiles = {
    {"fullscreenui/media-cdrom.svg", "Game List", "Launch a game from images scanned from your game directories."},
    {"fullscreenui/start-game.svg", "Start Game",
     "Launch a game from a file, disc, or starts the console without any disc inserted."},
    {"fullscreenui/applications-system.svg", "Settings", "Changes settings for the application."},
    {"fullscreenui/exit.svg", "Exit", "Return to desktop mode, or exit the application."},
  };
  DrawTileWindow("landing_window", kTiles, [](int activated) {
    switch (activated)
    {
      case 0: OpenGameList(); break;
      case 1: SwitchMainWindow(MainWindowStartGame); break;
      case 2: OpenGlobalSettings(); break;
      case 3: SwitchMainWindow(MainWindowExit); break;
      default: break;
    }
    if (activated != 3 && !CancelTakenElsewhere() && ImGuiFullscreen::CancelRequested())
      SwitchMainWindow(MainWindowExit);
    if (ImGui::IsKeyPressed(ImGuiKey_GamepadBack, false) || ImGui::IsKeyPressed(ImGuiKey_F1, false))
      OpenAboutWindow();
    if (ImGui::IsKeyPressed(ImGuiKey_GamepadFaceUp, false) || ImGui::IsKeyPressed(ImGuiKey_Space, false))
      OpenGameList();
    else if (ImGui::IsKeyPressed(ImGuiKey_GamepadFaceLeft, false) || ImGui::IsKeyPressed(ImGuiKey_F11, false))
      Host::RunOnCPUThread([] { Host::SetFullscreen(!Host::IsFullscreen()); });
  });

  if (ImGuiFullscreen::UsingGamepadNavigation())
  {
    const HintGlyphs glyphs = PadGlyphs();
    ImGuiFullscreen::SetHintBarPrompts({{glyphs.back_button, TrView("About")},
                                        {glyphs.dpad_horizontal, TrView("Navigate")},
                                        {glyphs.face_top, TrView("Game List")},
                                        {glyphs.face_left, TrView("Toggle Fullscreen")},
                                        {glyphs.select, TrView("Select")},
                                        {glyphs.back, TrView("Exit")}});
  }
  else
  {
    ImGuiFullscreen::SetHintBarPrompts({{kKeyF1, TrView("About")},
                                        {kKeyF11, TrView("Toggle Fullscreen")},
                                        {kKeyArrows, TrView("Navigate")},
                                        {kKeySpace, TrView("Game List")},
                                        {kKeyEnter, TrView("Select")},
                                        {kKeyEscape, TrView("Exit")}});
  }
}

void FullscreenUI::DrawStartGameWindow()
{
  static const std::vector<Tile> kTiles = {
    {"fullscreenui/start-file.svg", "Start File", "Launch a game by selecting a file/disc image."},
    {"fullscreenui/drive-cdrom.svg", "Start Disc", "Start a game from a disc in your PC's DVD drive."},
    {"fullscreenui/start-bios.svg", "Start BIOS", "Start the console without any disc inserted."},
    {"fullscreenui/back-icon.svg", "Back", "Return to the previous menu."},
  };
  DrawTileWindow("start_game_window", kTiles, [](int activated) {
    switch (activated)
    {
      case 0: DoStartFile(); break;
      case 1: DoStartDisc(); break;
      case 2:
        Host::RunOnCPUThread(DoStartBIOS);
        State().main_window = MainWindowNone;
        break;
      case 3: SwitchMainWindow(MainWindowLanding); break;
      default: break;
    }
    if (activated != 3 && !CancelTakenElsewhere() && ImGuiFullscreen::CancelRequested())
      SwitchMainWindow(MainWindowLanding);
    // The running-game record's states, listed over this window.
    if (ImGui::IsKeyPressed(ImGuiKey_GamepadFaceLeft, false) || ImGui::IsKeyPressed(ImGuiKey_F1, false))
      OpenSaveStateSelector(true);
  });

  if (ImGuiFullscreen::UsingGamepadNavigation())
  {
    const HintGlyphs glyphs = PadGlyphs();
    ImGuiFullscreen::SetHintBarPrompts({{glyphs.dpad_horizontal, TrView("Navigate")},
                                        {glyphs.face_left, TrView("Load Global State")},
                                        {glyphs.select, TrView("Select")},
                                        {glyphs.back, TrView("Back")}});
  }
  else
  {
    ImGuiFullscreen::SetHintBarPrompts({{kKeyArrows, TrView("Navigate")},
                                        {kKeyF1, TrView("Load Global State")},
                                        {kKeyEnter, TrView("Select")},
                                        {kKeyEscape, TrView("Back")}});
  }
}

void FullscreenUI::DrawExitWindow()
{
  std::vector<Tile> tiles = {
    {"fullscreenui/back-icon.svg", "Back", "Return to the previous menu."},
    {"fullscreenui/exit.svg", "Exit VEMUX", "Completely exits the application, returning you to your desktop."},
  };
  if (!Host::LacksDesktopInterface())
    tiles.push_back({"fullscreenui/desktop-mode.svg", "Desktop Mode",
                     "Exits Big Picture mode, returning to the desktop interface."});
  DrawTileWindow("exit_window", tiles, [](int activated) {
    if (activated == 0 || (activated < 0 && ImGuiFullscreen::CancelRequested()))
      SwitchMainWindow(MainWindowLanding);
    else if (activated == 1)
      Host::RunOnCPUThread([] { Host::RequestExitApplication(true); });
    else if (activated == 2)
      Host::RunOnCPUThread([] { Host::RequestExitBigPicture(); });
  });

  SetNavigateSelectBackHints();
}
