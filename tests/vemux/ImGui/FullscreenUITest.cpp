// The full-screen interface's life cycle, settings saving, main-window rules, controller prompts
// and custom background over the recording device, with no machine booted (the machine's state is
// set directly where a live machine matters). Work posted to the CPU thread shows up as the
// library host's "Not implemented" report.
#include "BaseSettingsLayer.h"
#include "ImGuiFixture.h"
#include "vemux/ScratchFiles.h"
#include "vemux/IgnoredAssertions.h"

#include "common/Image.h"
#include "common/MemorySettingsInterface.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/FullscreenUITheme.h"
#include "vemux/ImGui/ImGuiFullscreenState.h"
#include "vemux/ImGui/ImGuiOverlays.h"
#include "vemux/VM/FullscreenUIHooks.h"
#include "vemux/VM/PatchApply.h"
#include "vemux/VM/VMManagerOverlayLinks.h"
#include "vemux/VM/VMManager.h"

#include <filesystem>

namespace {

using FullscreenUI::Internal::State;

int g_persist_calls = 0;

size_t CpuThreadPosts(const IgnoredAssertions& assertions)
{
  size_t count = 0;
  for (const std::string& report : assertions.reports())
    count += report.find("Host::RunOnCPUThread") != std::string::npos;
  return count;
}

class FullscreenUITest : public ImGuiTest
{
protected:
  FullscreenUITest()
  {
    BaseLayer().Clear();
    g_persist_calls = 0;
    Host::HostOperations operations;
    operations.persist_base_settings = [] { g_persist_calls++; };
    Host::SetHostOperations(operations);
    EXPECT_TRUE(ImGuiManager::Initialize());
  }

  ~FullscreenUITest() override
  {
    FullscreenUI::Shutdown(true);
    State().game_settings_layer.reset();
    State().settings_dirty.base = false;
    State().settings_dirty.game = false;
    State().last_background_setting.clear();
    VMManager::Internal::StoreVMState(VMRunState::None);
    Host::SetHostOperations({});
    ImGuiManager::SetFullscreenUIEntryPoints({});
    BaseLayer().Clear();
  }

  void Frame()
  {
    FullscreenUI::Render();
    NextFrame(1.0 / 60.0);
    MTGS::RunQueuedGSThreadCalls();
  }

  // A two-by-one PNG with the given RGBA pixels (little-endian ABGR words).
  static void WritePng(const std::string& path, std::vector<uint32_t> pixels, uint32_t width, uint32_t height)
  {
    ASSERT_TRUE(RGBA8Image(width, height, std::move(pixels)).SaveFile(path.c_str(), 100));
  }

  ScratchDir dir;
};

TEST_F(FullscreenUITest, LifeCycleScenarios)
{
  // Before Initialize a frame neither draws nor saves; the change flag stays set.
  FullscreenUI::SetSettingsChanged(nullptr);
  Frame();
  EXPECT_EQ(g_persist_calls, 0);
  EXPECT_TRUE(State().settings_dirty.base.load());
  EXPECT_FALSE(FullscreenUI::AnyWindowOpen());
  State().settings_dirty.base = false;

  // The default view without a machine is the landing window.
  ASSERT_TRUE(FullscreenUI::Initialize());
  EXPECT_TRUE(FullscreenUI::IsSetUp());
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowLanding);
  EXPECT_TRUE(FullscreenUI::AnyWindowOpen());

  // A second Initialize changes nothing.
  State().main_window = FullscreenUI::MainWindowStartGame;
  EXPECT_TRUE(FullscreenUI::Initialize());
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowStartGame);

  // Shutdown without clearing keeps the window; with clearing the default view is chosen again.
  FullscreenUI::Shutdown(false);
  EXPECT_FALSE(FullscreenUI::IsSetUp());
  ASSERT_TRUE(FullscreenUI::Initialize());
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowStartGame);
  BaseLayer().SetBoolValue("UI", "FullscreenUIDefaultToGameList", true);
  BaseLayer().SetIntValue("UI", "DefaultFullscreenUIGameView", 1);
  FullscreenUI::Shutdown(true);
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowNone);
  ASSERT_TRUE(FullscreenUI::Initialize());
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowGameList);
  EXPECT_EQ(State().game_list_view, 1);

  // Window 0 with nothing open is no window; a toolkit file browser is one.
  State().main_window = FullscreenUI::MainWindowNone;
  EXPECT_FALSE(FullscreenUI::AnyWindowOpen());
  ImGuiFullscreen::ShowFileBrowser("Select", false, [](const std::string&) {}, {}, dir.path().string());
  EXPECT_TRUE(FullscreenUI::AnyWindowOpen());
  ImGuiFullscreen::HideFileBrowser();
}

TEST_F(FullscreenUITest, MissingPlaceholderFailsUntilShutdown)
{
  const std::string resources = EmuFolders::Resources;
  EmuFolders::Resources = dir.path().string();
  EXPECT_FALSE(FullscreenUI::Initialize());
  EmuFolders::Resources = resources;
  EXPECT_FALSE(FullscreenUI::Initialize());
  Frame();
  EXPECT_FALSE(FullscreenUI::AnyWindowOpen());
  FullscreenUI::Shutdown(false);
  EXPECT_TRUE(FullscreenUI::Initialize());
}

TEST_F(FullscreenUITest, ResetToMainWindowResumesOnlyWhatTheMenuPaused)
{
  ASSERT_TRUE(FullscreenUI::Initialize());
  struct Case
  {
    VMRunState vm;
    bool was_paused_before_menu;
    size_t resumes;
  };
  for (const Case& c : {Case{VMRunState::Paused, false, 1}, Case{VMRunState::Paused, true, 0},
                        Case{VMRunState::Running, false, 0}})
  {
    IgnoredAssertions assertions;
    VMManager::Internal::StoreVMState(c.vm);
    State().main_window = FullscreenUI::MainWindowPauseMenu;
    State().pause_menu_was_open = true;
    State().pause_submenu = 2;
    State().was_paused_on_menu_open = c.was_paused_before_menu;
    FullscreenUI::ResetToMainWindow();
    EXPECT_EQ(CpuThreadPosts(assertions), c.resumes);
    EXPECT_EQ(State().main_window, FullscreenUI::MainWindowNone);
    EXPECT_FALSE(State().pause_menu_was_open);
    EXPECT_EQ(State().pause_submenu, 0);
  }
}

TEST_F(FullscreenUITest, ChangedSettingsAreSavedOnce)
{
  ASSERT_TRUE(FullscreenUI::Initialize());

  // The base layer is persisted and re-applied on the CPU thread, once.
  {
    IgnoredAssertions assertions;
    FullscreenUI::SetSettingsChanged(FullscreenUI::GetEditingSettingsInterface(false));
    Frame();
    Frame();
    EXPECT_EQ(g_persist_calls, 1);
    EXPECT_EQ(CpuThreadPosts(assertions), 1u);
  }

  // A game flag without a per-game layer is cleared without any file access.
  FullscreenUI::SetSettingsChanged(nullptr);
  State().settings_dirty.base = false;
  State().settings_dirty.game = true;
  Frame();
  EXPECT_FALSE(State().settings_dirty.game.load());

  // An empty layer whose file does not exist is neither saved nor deleted; with values it is
  // saved, and once emptied its file is deleted.
  const std::string path = dir.File("SLES-12345_ABCDEF01.ini");
  State().game_settings_layer = std::make_unique<INISettingsInterface>(path);
  SettingsInterface* layer = FullscreenUI::GetEditingSettingsInterface(true);
  ASSERT_EQ(layer, State().game_settings_layer.get());
  FullscreenUI::SetSettingsChanged(layer);
  Frame();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(State().settings_dirty.game.load());

  layer->SetBoolValue("EmuCore", "EnableCheats", true);
  FullscreenUI::SetSettingsChanged(layer);
  Frame();
  EXPECT_TRUE(std::filesystem::exists(path));

  layer->DeleteValue("EmuCore", "EnableCheats");
  FullscreenUI::SetSettingsChanged(layer);
  Frame();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(g_persist_calls, 1);
}

TEST_F(FullscreenUITest, SaveFailureShowsNoticeAndIsNotRetried)
{
  ASSERT_TRUE(FullscreenUI::Initialize());
  const std::string path = dir.File("missing/folder/game.ini");
  State().game_settings_layer = std::make_unique<INISettingsInterface>(path);
  State().game_settings_layer->SetBoolValue("EmuCore", "EnableCheats", true);
  FullscreenUI::SetSettingsChanged(State().game_settings_layer.get());
  Frame();
  Frame();
  EXPECT_TRUE(ImGuiFullscreen::MessageDialogVisible());
  EXPECT_FALSE(State().settings_dirty.game.load());
}

TEST_F(FullscreenUITest, BackgroundTintIsClampedOpacity)
{
  const std::pair<float, uint32_t> cases[] = {
    {100.0f, 0xFFFFFFFFu}, {50.0f, 0x7FFFFFFFu}, {0.0f, 0x00FFFFFFu}, {300.0f, 0xFFFFFFFFu}, {-20.0f, 0x00FFFFFFu}};
  for (const auto& [opacity, tint] : cases)
    EXPECT_EQ(FullscreenUI::BackgroundTint(opacity), tint) << opacity;
}

TEST_F(FullscreenUITest, CustomBackgroundLoadsAndDrawsOnlyOnHomeWindows)
{
  ASSERT_TRUE(FullscreenUI::Initialize());
  const std::string png = dir.File("back.png");
  WritePng(png, {0xFF0000FFu, 0xFF00FF00u}, 2, 1);
  std::filesystem::copy_file(png, dir.File("back.GIF"));

  // Missing, GIF (any case) and WebP paths leave no background.
  for (const char* name : {"none.png", "back.GIF"})
  {
    BaseLayer().SetStringValue("UI", "FSUIBackgroundPath", dir.File(name).c_str());
    FullscreenUI::LoadCustomBackground();
    EXPECT_FALSE(State().has_custom_background) << name;
  }

  BaseLayer().SetStringValue("UI", "FSUIBackgroundPath", png.c_str());
  BaseLayer().SetStringValue("UI", "FSUIBackgroundMode", "stretch");
  const ImVec4 background = ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Background];
  Frame(); // the changed path loads the image
  ASSERT_TRUE(State().has_custom_background);
  EXPECT_EQ(State().background_path, png);

  const auto background_quads = [&] {
    FullscreenUI::Render();
    ImGui::Render();
    size_t quads = 0;
    for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists)
    {
      for (const ImDrawCmd& cmd : list->CmdBuffer)
        quads += cmd.GetTexID() == ImGuiFullscreen::TextureRef(State().background_texture).GetTexID();
    }
    device.UpdateImGuiTextures();
    InjectedClock::Advance(1.0 / 60.0);
    ImGuiManager::BeginUiFrame();
    return quads;
  };
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowLanding);
  EXPECT_GT(background_quads(), 0u);
  EXPECT_EQ(ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Background].w, background.w);

  VMManager::Internal::StoreVMState(VMRunState::Running);
  EXPECT_EQ(background_quads(), 0u);
  VMManager::Internal::StoreVMState(VMRunState::None);
  State().main_window = FullscreenUI::MainWindowPauseMenu;
  EXPECT_EQ(background_quads(), 0u);

  FullscreenUI::Shutdown(false);
  EXPECT_FALSE(State().has_custom_background);
  EXPECT_EQ(State().background_texture, nullptr);
}

TEST_F(FullscreenUITest, ControllerLayoutSettings)
{
  ASSERT_TRUE(FullscreenUI::Initialize());
  struct Case
  {
    const char* swap;
    const char* legacy;
    InputLayout detected;
    bool face_swapped;
    bool confirm_swapped;
  };
  const Case cases[] = {
    {"auto", "false", InputLayout::Xbox, false, false},
    {"auto", "false", InputLayout::Nintendo, false, true},
    {"false", "true", InputLayout::Nintendo, true, false},
    {"auto", "auto", InputLayout::Nintendo, true, true},
    {"true", "true", InputLayout::Xbox, false, true},
    {"bogus", "false", InputLayout::Nintendo, false, false},
  };
  for (const Case& c : cases)
  {
    MemorySettingsInterface settings;
    settings.SetStringValue("UI", "SwapOKFullscreenUI", c.swap);
    settings.SetStringValue("UI", "SDL2NintendoLayout", c.legacy);
    ImGuiFullscreen::SetControllerLayout(c.detected);
    FullscreenUI::LoadControllerLayoutSettings(&settings);
    EXPECT_EQ(ImGuiManager::FaceButtonsSwapped(), c.face_swapped) << c.swap << " " << c.legacy;
    EXPECT_EQ(ImGui::GetIO().ConfigNavSwapGamepadButtons, c.confirm_swapped) << c.swap << " " << c.legacy;
  }
  ImGuiFullscreen::SetControllerLayout(InputLayout::Unknown);
}

TEST_F(FullscreenUITest, ToolkitDialogsShowTheInterfacePrompts)
{
  ASSERT_TRUE(FullscreenUI::Initialize());
  InlineSmallString<256> text;
  FullscreenUI::FormatListHintPrompts(text, true);
  EXPECT_EQ(text.as_view(), "\xE2\x8F\xB5\xE2\x8F\xB7 Change Selection    \xE2\x90\xAE Select    \xE2\x90\xAF Back");
  FullscreenUI::FormatTextEntryHintPrompts(text);
  EXPECT_EQ(text.as_view(), "\xE2\x90\xBD Enter Value    \xE2\x90\xAE Select    \xE2\x90\xAF Cancel");

  State().main_window = FullscreenUI::MainWindowNone;
  ImGuiFullscreen::ShowFileBrowser("Select", false, [](const std::string&) {}, {}, dir.path().string());
  Frame();
  Frame();
  // The footer the frame drew (the toolkit empties the current text once it is drawn).
  EXPECT_NE(ImGuiFullscreen::Internal::State().hint_previous.as_view().find("Parent Directory"),
            std::string_view::npos);
  ImGuiFullscreen::HideFileBrowser();
}

} // namespace

namespace {

const FullscreenUIHooks& Hooks()
{
  return VMManager::Internal::RegisteredFullscreenUIHooks();
}

TEST_F(FullscreenUITest, MachineEventsReachTheInterfaceOnTheGSThread)
{
  // Nothing is registered, and so nothing queued, before the interface is set up.
  EXPECT_EQ(Hooks().vm_started, nullptr);
  FullscreenUI::GameChanged("/games/a.iso", "SLES-12345", "Game", 1, 2);
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_TRUE(State().current_game_serial.empty());

  ASSERT_TRUE(FullscreenUI::Initialize());
  ASSERT_EQ(Hooks().vm_started, &FullscreenUI::OnVMStarted);
  auto& state = State();

  struct Step
  {
    const char* event;
    int32_t window_before;
    void (*hook)();
    int32_t window_after;
  };
  const Step steps[] = {
    {"start", FullscreenUI::MainWindowLanding, Hooks().vm_started, FullscreenUI::MainWindowNone},
    {"resume over pause menu", FullscreenUI::MainWindowPauseMenu, Hooks().vm_resumed, FullscreenUI::MainWindowNone},
    {"resume over leaderboards", FullscreenUI::MainWindowLeaderboards, Hooks().vm_resumed,
     FullscreenUI::MainWindowNone},
    {"resume over game list", FullscreenUI::MainWindowGameList, Hooks().vm_resumed, FullscreenUI::MainWindowGameList},
    {"destroy", FullscreenUI::MainWindowPauseMenu, Hooks().vm_destroyed, FullscreenUI::MainWindowLanding},
  };
  for (const Step& step : steps)
  {
    state.main_window = step.window_before;
    state.pause_menu_was_open = true;
    state.pause_submenu = 3;
    step.hook();
    EXPECT_EQ(state.main_window, step.window_before) << step.event << ": changed before the GS thread ran";
    MTGS::RunQueuedGSThreadCalls();
    EXPECT_EQ(state.main_window, step.window_after) << step.event;
    // Starting keeps the pause-menu flags; a resume that closed a window and a destroy clear them.
    const bool kept = step.hook == Hooks().vm_started || step.window_after == step.window_before;
    EXPECT_EQ(state.pause_menu_was_open, kept) << step.event;
  }

  Hooks().game_changed("/games/a.iso", "SLES-12345", "Game", 0x11111111, 0xABCDEF01);
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_EQ(state.current_game_serial, "SLES-12345");
  EXPECT_EQ(state.current_game_subtitle, "SLES-12345 / ABCDEF01");
  EXPECT_EQ(state.current_game_crc, 0x11111111u);

  // A change queued before Shutdown runs after it and is dropped.
  Hooks().game_changed("/games/b.iso", "SLUS-00001", "Other", 3, 4);
  FullscreenUI::Shutdown(false);
  EXPECT_EQ(Hooks().game_changed, nullptr);
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_EQ(state.current_game_serial, "SLES-12345");
}

TEST_F(FullscreenUITest, ConfigurationChangesApplyBetweenFrames)
{
  ASSERT_TRUE(FullscreenUI::Initialize());
  auto& state = State();
  const ImVec4 dark = ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Background];

  // The theme changes only when the GS thread runs the queued work.
  BaseLayer().SetStringValue("UI", "FullscreenUITheme", "Light");
  VemuxConfig previous = g_emulator_config;
  Hooks().config_changed(previous);
  EXPECT_EQ(ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Background].x, dark.x);
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_NE(ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Background].x, dark.x);

  // Achievements switched off leave their windows: to the pause menu over a live machine that
  // showed it, else to the default view.
  const bool enabled = g_emulator_config.Achievements.Enabled;
  previous.Achievements.Enabled = true;
  g_emulator_config.Achievements.Enabled = false;
  for (const auto& [live, menu_open, expected] :
       {std::tuple{true, true, FullscreenUI::MainWindowPauseMenu}, std::tuple{false, true, FullscreenUI::MainWindowLanding}})
  {
    IgnoredAssertions assertions;
    VMManager::Internal::StoreVMState(live ? VMRunState::Running : VMRunState::None);
    state.main_window = FullscreenUI::MainWindowLeaderboards;
    state.pause_menu_was_open = menu_open;
    Hooks().config_changed(previous);
    MTGS::RunQueuedGSThreadCalls();
    EXPECT_EQ(state.main_window, expected) << live;
  }
  g_emulator_config.Achievements.Enabled = enabled;
  VMManager::Internal::StoreVMState(VMRunState::None);

  // A changed BIOS file re-reads the controller settings; other changes do not.
  ImGuiFullscreen::SetControllerLayout(InputLayout::Xbox);
  BaseLayer().SetStringValue("UI", "SwapOKFullscreenUI", "true");
  previous = g_emulator_config;
  Hooks().config_changed(previous);
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_FALSE(ImGui::GetIO().ConfigNavSwapGamepadButtons);
  previous.BiosFile = "other.bin";
  Hooks().config_changed(previous);
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_TRUE(ImGui::GetIO().ConfigNavSwapGamepadButtons);
  ImGuiFullscreen::SetControllerLayout(InputLayout::Unknown);
  ImGui::GetIO().ConfigNavSwapGamepadButtons = false;
}

TEST_F(FullscreenUITest, MenuPausesOnlyARunningMachine)
{
  ASSERT_TRUE(FullscreenUI::Initialize());
  struct Case
  {
    VMRunState vm;
    bool pause_on_menu;
    bool was_paused;
    size_t pauses;
  };
  for (const Case& c : {Case{VMRunState::Running, true, false, 1}, Case{VMRunState::Paused, true, true, 0},
                        Case{VMRunState::Running, false, false, 0}})
  {
    IgnoredAssertions assertions;
    BaseLayer().SetBoolValue("UI", "PauseOnMenu", c.pause_on_menu);
    VMManager::Internal::StoreVMState(c.vm);
    FullscreenUI::PauseForMenuOpen();
    EXPECT_EQ(State().was_paused_on_menu_open, c.was_paused);
    EXPECT_EQ(CpuThreadPosts(assertions), c.pauses);
  }
}

} // namespace

namespace {

TEST_F(FullscreenUITest, ImGuiLayerStartsAndStopsTheInstalledInterface)
{
  // Without the entry points the layer cannot start the interface.
  EXPECT_FALSE(ImGuiManager::EnableFullscreenUI());
  EXPECT_FALSE(FullscreenUI::IsSetUp());

  FullscreenUI::InstallEntryPoints();
  EXPECT_TRUE(ImGuiManager::EnableFullscreenUI());
  EXPECT_TRUE(FullscreenUI::IsSetUp());
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowLanding);

  // A tear-down that keeps the state starts the interface again with the next context.
  ImGuiManager::Teardown(false);
  EXPECT_FALSE(FullscreenUI::IsSetUp());
  ASSERT_TRUE(ImGuiManager::Initialize());
  EXPECT_TRUE(FullscreenUI::IsSetUp());

  // A clearing tear-down forgets that the interface is wanted.
  ImGuiManager::Teardown(true);
  EXPECT_FALSE(FullscreenUI::IsSetUp());
  ImGuiManager::SetFonts(UIFontList());
  ASSERT_TRUE(ImGuiManager::Initialize());
  EXPECT_FALSE(FullscreenUI::IsSetUp());
}

} // namespace

namespace {

TEST_F(FullscreenUITest, MachineOverlayLinksAskTheInterface)
{
  VMManager::Internal::InstallOverlayLinks();
  ImGuiOverlayLinks& links = ImGuiOverlays::Links();
  EXPECT_FALSE(links.AnyFullscreenWindowOpen());
  ASSERT_TRUE(FullscreenUI::Initialize());
  EXPECT_TRUE(links.AnyFullscreenWindowOpen());
  State().main_window = FullscreenUI::MainWindowNone;
  EXPECT_FALSE(links.AnyFullscreenWindowOpen());
  FullscreenUI::Shutdown(true);
  EXPECT_FALSE(links.AnyFullscreenWindowOpen());

  uint32_t database = 9, game = 9, cheats = 9;
  links.ActivePatchCounts(&database, &game, &cheats);
  EXPECT_EQ(database, Patch::GetActiveGameDBPatchCount());
  EXPECT_EQ(game, Patch::GetActiveGamePatchCount());
  EXPECT_EQ(cheats, Patch::GetActiveCheatCount());
  ImGuiOverlays::SetLinks(nullptr);
}

} // namespace
