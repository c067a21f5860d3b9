// The pause menu through the toolkit harness over a machine held in a run state, with the CPU-thread
// loop running what the menu posts: the hotkey's rules, the wrap-around between the ends of a page,
// the exit page's focus, "Close Game" without a CRC, "Change Disc", the play-time lines and the
// achievements hotkeys without a service.
#include "CpuThreadLoop.h"
#include "BaseSettingsLayer.h"
#include "ImGuiFixture.h"
#include "vemux/IgnoredAssertions.h"

#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIPauseMenu.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/SaveStateSelectorUI.h"
#include "vemux/VM/VMLifecycle.h"

#include <optional>

namespace {

using FullscreenUI::Internal::State;

constexpr const char* kMenu = "pause_menu";
constexpr const char* kResume = "\xEF\x81\x8B Resume Game";
constexpr const char* kCloseGame = "\xEF\x80\x91 Close Game";
constexpr const char* kChangeDisc = "\xEF\x94\x9F Change Disc";
constexpr const char* kExitWithoutSaving = "\xEF\x80\x91 Exit Without Saving";
constexpr uint32_t kUp = 0xFF52;

class PauseMenuTest : public FullscreenTest
{
protected:
  PauseMenuTest()
  {
    BaseLayer().Clear();
    ImGuiManager::Internal::State().key_map[kUp] = ImGuiKey_UpArrow;
    VMManager::Internal::StoreVMState(VMRunState::Paused);
    FullscreenUI::InstallEntryPoints();
    EXPECT_TRUE(FullscreenUI::Initialize());
    FullscreenUI::SetCurrentGameInfo("/games/game.iso", "SLUS-29917", "Talvoro", 0x1234ABCD, 0x1234ABCD);
  }

  ~PauseMenuTest() override
  {
    Settle();
    VMManager::Internal::StoreVMState(VMRunState::None);
    FullscreenUI::Shutdown(true);
    ImGuiManager::SetFullscreenUIEntryPoints({});
    SaveStateSelectorUI::SetLinks(nullptr);
  }

  void Settle()
  {
    if (loop)
      CpuThreadLoop::Settle();
    MTGS::RunQueuedGSThreadCalls();
  }

  // The loop only stops while no machine is held paused.
  void StopLoop()
  {
    VMManager::Internal::StoreVMState(VMRunState::None);
    loop.reset();
    VMManager::Internal::StoreVMState(VMRunState::Paused);
  }

  void OpenMenu()
  {
    FullscreenUI::OpenPauseMenu();
    Settle();
    RunFrame(screen);
    RunFrame(screen);
  }

  ImGuiID NavId() const { return ImGui::GetCurrentContext()->NavId; }

  void Press(uint32_t key)
  {
    Key(key, true);
    RunFrame(screen);
    Key(key, false);
    RunFrame(screen);
    RunFrame(screen);
  }

  std::function<void()> screen = [] {
    if (State().main_window == FullscreenUI::MainWindowPauseMenu)
      FullscreenUI::DrawPauseMenu();
    ImGuiFullscreen::ResetCancelRequest();
  };

  std::optional<CpuThreadLoop> loop{std::in_place};
};

TEST_F(PauseMenuTest, TheHotkeyOpensTheMenuOnceAndOnlyClosesAShownSelector)
{
  struct GameLinks : SaveStateSelectorUILinks
  {
    std::string CurrentDiscSerial() override { return "SLUS-29917"; }
  };
  GameLinks links;
  SaveStateSelectorUI::SetLinks(&links);
  SaveStateSelectorUI::Open(5.0f);
  ASSERT_TRUE(SaveStateSelectorUI::IsOpen());
  FullscreenUI::OpenPauseMenu();
  Settle();
  EXPECT_FALSE(SaveStateSelectorUI::IsOpen());
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowNone);

  OpenMenu();
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowPauseMenu);
  EXPECT_EQ(State().pause_submenu, FullscreenUI::PauseSubmenuMain);
  EXPECT_TRUE(State().pause_menu_was_open);
  EXPECT_EQ(NavId(), ItemId(kMenu, kResume)) << "the main page's default button";

  // Again while the menu is shown: nothing changes.
  State().pause_submenu = FullscreenUI::PauseSubmenuExit;
  FullscreenUI::OpenPauseMenu();
  Settle();
  EXPECT_EQ(State().pause_submenu, FullscreenUI::PauseSubmenuExit);
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);

  // Without a live machine the hotkey does nothing.
  FullscreenUI::ClosePauseMenu();
  VMManager::Internal::StoreVMState(VMRunState::None);
  FullscreenUI::OpenPauseMenu();
  Settle();
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowNone);
}

TEST_F(PauseMenuTest, UpAndDownWrapBetweenTheEndsUnlessAPopUpIsOpen)
{
  OpenMenu();
  struct Case
  {
    const char* from;
    uint32_t key;
    bool popup;
    const char* other_end;
  };
  const Case cases[] = {
    {kResume, kUp, false, kCloseGame},
    {kCloseGame, kDown, false, kResume},
    {kResume, kUp, true, kCloseGame},
    {kCloseGame, kDown, true, kResume},
  };
  for (const Case& c : cases)
  {
    if (c.popup)
      ImGuiFullscreen::ShowChoicePopup("Pick", {{"One", false}, {"Two", false}}, false,
                                       [](int32_t, const std::string&, bool) {});
    FocusItem(screen, kMenu, c.from);
    Press(c.key);
    if (c.popup)
    {
      EXPECT_NE(NavId(), ItemId(kMenu, c.other_end)) << c.from << " under a pop-up";
      ImGuiFullscreen::HideChoicePopup();
      RunFrame(screen);
    }
    else
    {
      EXPECT_EQ(NavId(), ItemId(kMenu, c.other_end)) << c.from;
    }
    EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
  }
}

TEST_F(PauseMenuTest, CloseGameLeadsToTheExitPageOnlyWithACRC)
{
  OpenMenu();
  AcceptItem(screen, kMenu, kCloseGame);
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowPauseMenu);
  EXPECT_EQ(State().pause_submenu, FullscreenUI::PauseSubmenuExit);
  EXPECT_EQ(NavId(), ItemId(kMenu, kExitWithoutSaving)) << "the exit page focuses its last button";
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);

  // Cancel goes back to the main page.
  Press(kEscape);
  EXPECT_EQ(State().pause_submenu, FullscreenUI::PauseSubmenuMain);

  // A BIOS-only machine has no CRC: "Close Game" asks for the stop at once.
  StopLoop();
  IgnoredAssertions assertions;
  State().current_game_crc = 0;
  AcceptItem(screen, kMenu, kCloseGame);
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowNone);
  EXPECT_EQ(State().pause_submenu, FullscreenUI::PauseSubmenuMain);
  EXPECT_EQ(CpuThreadPosts(assertions), 1u) << "the stop request";
}

TEST_F(PauseMenuTest, ChangeDiscHidesTheMenuAndKeepsTheMachinePaused)
{
  OpenMenu();
  // The menu paused the machine; closing the menu would resume it.
  State().was_paused_on_menu_open = false;
  StopLoop();
  IgnoredAssertions assertions;
  AcceptItem(screen, kMenu, kChangeDisc);
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowNone);
  EXPECT_TRUE(ImGuiFullscreen::FileBrowserVisible());
  EXPECT_EQ(CpuThreadPosts(assertions), 0u) << "no resume while the disc is chosen";
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
  ImGuiFullscreen::HideFileBrowser();
}

TEST_F(PauseMenuTest, PlayTimeLinesNeedASerial)
{
  const float title = ImGuiFullscreen::TitleFont.size;
  const float summary = ImGuiFullscreen::SummaryFont.size;
  const float top = ImGuiFullscreen::Scaled(10.0f) + title + ImGuiFullscreen::Scaled(4.0f);
  const ImRect lines(ImVec2(640.0f, top), ImVec2(1280.0f, top + 2.0f * summary + ImGuiFullscreen::Scaled(8.0f)));
  OpenMenu();
  EXPECT_FALSE(DrawnIn("##Background", lines).empty());
  FullscreenUI::SetCurrentGameInfo("/games/game.iso", "", "Talvoro", 0x1234ABCD, 0x1234ABCD);
  RunFrame(screen);
  EXPECT_TRUE(DrawnIn("##Background", lines).empty());
}

TEST_F(PauseMenuTest, AchievementsHotkeysAnswerFalseWithoutTheService)
{
  EXPECT_FALSE(FullscreenUI::OpenAchievementsWindow());
  EXPECT_FALSE(FullscreenUI::OpenLeaderboardsWindow());
  Settle();
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowNone);
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
}

} // namespace
