// The landing, start-game and exit windows and the cover drawing through the toolkit harness:
// tiles activated by pad, keyboard and mouse, the cancel rules, the exit window's tile count, and
// covers looked up once per game until the cover cache is emptied.
#include "BaseSettingsLayer.h"
#include "ImGuiFixture.h"
#include "vemux/IgnoredAssertions.h"
#include "common/Eventually.h"
#include "vemux/ScratchFiles.h"

#include "common/Image.h"
#include "vemux/GameList/GameListEntry.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIAbout.h"
#include "vemux/ImGui/FullscreenUICovers.h"
#include "vemux/ImGui/FullscreenUIHomeWindows.h"
#include "vemux/ImGui/FullscreenUISettings.h"
#include "vemux/ImGui/FullscreenUIState.h"

#include <filesystem>

namespace {

using FullscreenUI::Internal::State;

enum class How
{
  Pad,
  Keyboard,
  Mouse,
};

class FullscreenHomeWindowsTest : public FullscreenTest
{
protected:
  FullscreenHomeWindowsTest()
  {
    BaseLayer().Clear();
    auto& keys = ImGuiManager::Internal::State().key_map;
    keys[kRight] = ImGuiKey_RightArrow;
    keys[kF1] = ImGuiKey_F1;
  }

  ~FullscreenHomeWindowsTest() override
  {
    State().main_window = FullscreenUI::MainWindowNone;
    State().about_window_open = false;
    Host::SetHostOperations({});
    BaseLayer().Clear();
  }

  // The current main window and the About window over it, as the interface's frame draws them.
  std::function<void()> screen = [] {
    switch (State().main_window)
    {
      case FullscreenUI::MainWindowLanding: FullscreenUI::DrawLandingWindow(); break;
      case FullscreenUI::MainWindowStartGame: FullscreenUI::DrawStartGameWindow(); break;
      case FullscreenUI::MainWindowExit: FullscreenUI::DrawExitWindow(); break;
      default: break;
    }
    if (State().about_window_open)
      FullscreenUI::DrawAboutWindow();
    ImGuiFullscreen::ResetCancelRequest();
  };

  // Activates the tile and returns the focus reset pending on the frame the main window changed
  // (-1 when it did not change).
  int32_t Activate(How how, const char* window, const char* tile)
  {
    const int32_t before = State().main_window;
    RunFrame(screen);
    const ImRect rect = FocusItem(screen, window, tile);
    EXPECT_GT(rect.GetWidth(), 0.0f) << window << " / " << tile;
    int32_t reset = -1;
    for (int frame = 0; frame < 4; ++frame)
    {
      if (how == How::Pad)
        Pad(GenericInputBinding::Cross, frame == 0);
      else if (how == How::Keyboard)
        Key(kEnter, frame == 0);
      else if (frame == 0)
        MoveMouse(rect.GetCenter());
      else
        MouseButton(frame == 1);
      RunFrame(screen);
      if (reset < 0 && State().main_window != before)
        reset = ImGuiFullscreen::GetPendingFocusReset();
    }
    return reset;
  }

  void Cancel()
  {
    Key(kEscape, true);
    RunFrame(screen);
    Key(kEscape, false);
    RunFrame(screen);
    RunFrame(screen);
  }

  static constexpr uint32_t kRight = 0xFF53, kF1 = 0xFFBE;

  // The landing window as a keyboard user finds it: the pointer away, the second tile focused.
  void LandingByKeys()
  {
    State().main_window = FullscreenUI::MainWindowLanding;
    ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetViewChanged);
    RunFrame(screen);
    MoveMouse(ImVec2(-FLT_MAX, -FLT_MAX));
    Press(screen, kRight);
  }

  // Frames enough for the sliding highlight to reach the focused item.
  void Settle()
  {
    for (int frame = 0; frame < 40; frame++)
      RunFrame(screen);
  }

  static ImGuiID NavId() { return ImGui::GetCurrentContext()->NavId; }
  ScratchDir dir;
};

TEST_F(FullscreenHomeWindowsTest, TilesLeadToTheirWindows)
{
  struct Case
  {
    int32_t from;
    const char* window;
    const char* tile;
    How how;
    int32_t to;
    int32_t focus_reset;
  };
  const Case kCases[] = {
    {FullscreenUI::MainWindowLanding, "landing_window", "Game List", How::Pad, FullscreenUI::MainWindowGameList, 3},
    {FullscreenUI::MainWindowLanding, "landing_window", "Start Game", How::Keyboard, FullscreenUI::MainWindowStartGame,
     3},
    {FullscreenUI::MainWindowLanding, "landing_window", "Exit", How::Mouse, FullscreenUI::MainWindowExit, 3},
    // The settings window is opened without a focus reset of its own.
    {FullscreenUI::MainWindowLanding, "landing_window", "Settings", How::Pad, FullscreenUI::MainWindowSettings, 0},
    {FullscreenUI::MainWindowStartGame, "start_game_window", "Back", How::Mouse, FullscreenUI::MainWindowLanding, 3},
    {FullscreenUI::MainWindowStartGame, "start_game_window", "Start BIOS", How::Keyboard, FullscreenUI::MainWindowNone,
     0},
    {FullscreenUI::MainWindowExit, "exit_window", "Back", How::Keyboard, FullscreenUI::MainWindowLanding, 3},
  };
  for (const Case& c : kCases)
  {
    // Start BIOS posts to the CPU thread, which this test has none of: the post is reported.
    IgnoredAssertions assertions;
    State().main_window = c.from;
    ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetNone);
    EXPECT_EQ(Activate(c.how, c.window, c.tile), c.focus_reset) << c.tile;
    EXPECT_EQ(State().main_window, c.to) << c.tile;
    ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetNone);
    ImGuiFullscreen::HideFileBrowser();
  }
}

TEST_F(FullscreenHomeWindowsTest, CancelRules)
{
  State().main_window = FullscreenUI::MainWindowLanding;
  RunFrame(screen);
  Cancel();
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowExit) << "backing out of the landing window";
  Cancel();
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowLanding);
  Cancel();
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowExit);

  // The About window takes the cancel.
  State().main_window = FullscreenUI::MainWindowLanding;
  State().about_window_open = true;
  Cancel();
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowLanding);
  State().about_window_open = false;

  // With the file browser or a choice pop-up over the start-game window, cancel closes that only.
  State().main_window = FullscreenUI::MainWindowStartGame;
  Activate(How::Pad, "start_game_window", "Start File");
  ASSERT_TRUE(ImGuiFullscreen::FileBrowserVisible());
  Cancel();
  EXPECT_FALSE(ImGuiFullscreen::FileBrowserVisible());
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowStartGame);
  ImGuiFullscreen::ShowChoicePopup("Select Disc Drive", {{"/dev/sr0", false}, {"/dev/sr1", false}}, false,
                                   [](int32_t, const std::string&, bool) { ImGuiFullscreen::HideChoicePopup(); });
  RunFrame(screen);
  Cancel();
  EXPECT_FALSE(ImGuiFullscreen::ChoicePopupVisible());
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowStartGame);
  Cancel();
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowLanding);
}

TEST_F(FullscreenHomeWindowsTest, TheExitWindowOffersDesktopModeOnlyToAHostWithADesktop)
{
  State().main_window = FullscreenUI::MainWindowExit;
  RunFrame(screen);
  RunFrame(screen);
  // Focus on a tile that is not drawn stays where it was.
  auto tile_x = [&](const char* tile) { return FocusItem(screen, "exit_window", tile).Min.x; };
  const float exit_x = tile_x("Exit VEMUX");
  EXPECT_GT(exit_x, tile_x("Back"));
  EXPECT_EQ(tile_x("Desktop Mode"), tile_x("Back")) << "no desktop interface here";

  Host::HostOperations operations;
  operations.lacks_desktop_interface = [] { return false; };
  Host::SetHostOperations(operations);
  RunFrame(screen);
  EXPECT_GT(tile_x("Desktop Mode"), tile_x("Exit VEMUX"));
}

TEST_F(FullscreenHomeWindowsTest, CoversAreLookedUpOncePerGameUntilTheCacheIsEmptied)
{
  const std::string saved_covers = EmuFolders::Covers;
  EmuFolders::Covers = dir.path().string();
  FullscreenUI::Internal::ClearCoverCache();
  // A one-colour cover made by ImageMagick, named after the game's serial.
  ASSERT_EQ(std::system(("convert -size 40x60 xc:'#20A040' '" + dir.File("SLES-12345.png") + "'").c_str()), 0);
  GameList::Entry disc;
  disc.path = dir.File("game.iso");
  disc.serial = "SLES-12345";
  disc.title = "Game";
  GameList::Entry elf;
  elf.type = GameList::EntryType::ELF;
  elf.path = dir.File("guest.elf");
  elf.serial = "guest";
  elf.title = "guest";

  // The cover drawn into a 100 x 100 box: fitted (2:3) and centred once it has loaded.
  const ImVec2 min(300, 200), max(400, 300);
  auto cover_screen = [&](const GameList::Entry* entry) {
    return [&, entry] { FullscreenUI::DrawGameCover(entry, ImGui::GetForegroundDrawList(), min, max); };
  };
  // The placeholder shows until the background loader has read the file.
  ImGuiFullscreen::TextureHandle texture;
  ASSERT_TRUE(Eventually([&] {
    RunFrame(cover_screen(&disc));
    texture = FullscreenUI::GetGameListCover(&disc);
    return texture && texture->GetWidth() == 40u;
  }));
  RunFrame(cover_screen(&disc));
  const std::vector<ImDrawVert> drawn_cover = DrawnIn("##Foreground", ImRect(min, max));
  ASSERT_FALSE(drawn_cover.empty());
  float left = max.x, right = min.x;
  for (const ImDrawVert& v : drawn_cover)
  {
    left = std::min(left, v.pos.x);
    right = std::max(right, v.pos.x);
  }
  EXPECT_NEAR(right - left, 100.0f * 40.0f / 60.0f, 1.0f) << "fitted to the box's height";
  EXPECT_NEAR((left + right) / 2.0f, 350.0f, 1.0f) << "centred";

  // The executable has no cover: its type's icon, square, fills the box.
  EXPECT_FALSE(FullscreenUI::GetGameListCover(&elf));
  RunFrame(cover_screen(&elf));
  EXPECT_FALSE(DrawnIn("##Foreground", ImRect(min, max)).empty());

  // Both answers are remembered: a cover added now is not seen until the cache is emptied.
  EXPECT_EQ(FullscreenUI::Internal::CoverCacheSize(), 2u);
  ASSERT_EQ(std::system(("convert -size 40x60 xc:'#20A040' '" + dir.File("guest.png") + "'").c_str()), 0);
  EXPECT_FALSE(FullscreenUI::GetGameListCover(&elf));
  FullscreenUI::InvalidateCoverCache();
  EXPECT_EQ(FullscreenUI::Internal::CoverCacheSize(), 2u) << "emptied on the GS thread's turn";
  RunFrame();
  EXPECT_EQ(FullscreenUI::Internal::CoverCacheSize(), 0u);
  EXPECT_TRUE(FullscreenUI::GetGameListCover(&elf));
  EmuFolders::Covers = saved_covers;
}

} // namespace

namespace {

constexpr const char* kAbout = "About VEMUX";

} // namespace

// However the About window closes, the landing window's first tile has the focus and shows it, and
// Return opens it; while it is open its first link does, drawn in the About window itself (the
// landing window, drawn first, used to take the highlight under the window's dimming).
TEST_F(FullscreenHomeWindowsTest, AfterTheAboutWindowTheFirstTileIsFocusedShownAndActsOnReturn)
{
  struct Case
  {
    const char* closed_by;
    std::vector<uint32_t> keys;
  };
  const Case kCases[] = {
    {"Escape", {kEscape}},
    {"its Close button", {kDown, kDown, kDown, kDown, kEnter}},
  };
  for (const Case& c : kCases)
  {
    LandingByKeys();
    Press(screen, kF1);
    Settle();
    ASSERT_TRUE(State().about_window_open) << c.closed_by;
    EXPECT_EQ(NavId(), ItemId(kAbout, "\xEF\x82\xAC Website")) << c.closed_by;
    EXPECT_GT(HighlightVertices(kAbout, true), 0u) << "the About window's focused link, " << c.closed_by;
    EXPECT_EQ(HighlightVertices("landing_window"), 0u) << "nothing highlighted under it, " << c.closed_by;

    for (uint32_t key : c.keys)
      Press(screen, key);
    Settle();
    ASSERT_FALSE(State().about_window_open) << c.closed_by;
    EXPECT_EQ(NavId(), ItemId("landing_window", "Game List")) << c.closed_by;
    EXPECT_TRUE(ImGui::GetCurrentContext()->NavCursorVisible) << c.closed_by;
    EXPECT_GT(HighlightVertices("landing_window", true), 0u) << "the focused tile, " << c.closed_by;

    Press(screen, kEnter);
    EXPECT_EQ(State().main_window, FullscreenUI::MainWindowGameList) << "Return opens the tile, " << c.closed_by;
  }
}

// Each press of Right moves the focus one tile on, and the focused tile shows it.
TEST_F(FullscreenHomeWindowsTest, RightTwiceLeavesTheThirdTileFocusedAndShown)
{
  LandingByKeys();
  Press(screen, kRight);
  Settle();
  EXPECT_EQ(NavId(), ItemId("landing_window", "Settings"));
  EXPECT_TRUE(ImGui::GetCurrentContext()->NavCursorVisible);
  EXPECT_GT(HighlightVertices("landing_window", true), 0u);
}
