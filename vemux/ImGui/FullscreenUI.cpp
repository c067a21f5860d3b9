#include "vemux/ImGui/FullscreenUI.h"

#include "vemux/ImGui/FullscreenUIAbout.h"
#include "vemux/Achievements/Achievements.h"
#include "vemux/ImGui/FullscreenUIAchievements.h"
#include "vemux/ImGui/FullscreenUIAchievementsSettings.h"
#include "vemux/ImGui/FullscreenUICoverDownloader.h"
#include "vemux/ImGui/FullscreenUICovers.h"
#include "vemux/ImGui/FullscreenUIGameList.h"
#include "vemux/ImGui/FullscreenUIGameListSettings.h"
#include "vemux/ImGui/FullscreenUIHddCreate.h"
#include "vemux/ImGui/FullscreenUIHomeWindows.h"
#include "vemux/ImGui/FullscreenUIInputBinding.h"
#include "vemux/ImGui/FullscreenUIPageHelpers.h"
#include "vemux/ImGui/FullscreenUIPauseMenu.h"
#include "vemux/ImGui/FullscreenUISaveStates.h"
#include "vemux/ImGui/FullscreenUISettings.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/FullscreenUITheme.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/Input/InputManager.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"

#include <fmt/format.h>

namespace FullscreenUI::Internal {

UIState& State()
{
  static UIState state;
  return state;
}

void SwitchMainWindow(int32_t window)
{
  State().main_window = window;
  ImGuiFullscreen::RequestFocusReset(ImGuiFullscreen::FocusResetViewChanged);
}

bool CancelTakenElsewhere()
{
  const auto& state = State();
  return state.save_state_selector_open || state.about_window_open || state.cover_downloader_open ||
         state.achievements_login_open || state.input_binding_type != 0 || ImGuiFullscreen::ChoicePopupVisible() ||
         ImGuiFullscreen::FileBrowserVisible();
}

} // namespace FullscreenUI::Internal

using FullscreenUI::Internal::State;
using FullscreenUI::Internal::SwitchMainWindow;

namespace {

using FullscreenUI::Internal::Tr;

void ReturnTexturesToPool(std::vector<GSTexture*>& textures)
{
  for (GSTexture*& texture : textures)
  {
    if (texture && g_active_gs_device)
      g_active_gs_device->ReturnToPool(texture);
    texture = nullptr;
  }
}

void ShowSettingsError(const char* message, const Error& error)
{
  ImGuiFullscreen::ShowNoticePopup(Tr("Error"), fmt::format(fmt::runtime(Tr(message)), error.description), {},
                                   "\xEF\x8B\x93 Close");
}

// Saves the per-game layer, or deletes its file once the layer holds nothing.
void SaveGameSettingsLayer(INISettingsInterface& layer)
{
  layer.RemoveEmptySections();
  Error error;
  if (layer.HasNoValues())
  {
    const std::string& path = layer.GetFileName();
    if (FileSystem::IsRegularFile(path.c_str()) && !FileSystem::DeleteFileAt(path.c_str(), &error))
      ShowSettingsError("An error occurred while deleting empty game settings:\n{}", error);
  }
  else if (!layer.Save(&error))
  {
    ShowSettingsError("An error occurred while saving game settings:\n{}", error);
  }
  if (VMManager::IsVMLive())
    Host::RunOnCPUThread([] { VMManager::RefreshGameSettings(); });
}

void SaveChangedSettings()
{
  auto& state = State();
  if (state.settings_dirty.base.load(std::memory_order_relaxed))
  {
    Host::PersistBaseSettings();
    Host::RunOnCPUThread([] { VMManager::ReapplySettings(); });
    state.settings_dirty.base.store(false, std::memory_order_release);
  }
  if (state.settings_dirty.game.load(std::memory_order_relaxed))
  {
    if (state.game_settings_layer)
      SaveGameSettingsLayer(*state.game_settings_layer);
    state.settings_dirty.game.store(false, std::memory_order_release);
  }
}

} // namespace

void FullscreenUI::InstallEntryPoints()
{
  ImGuiManager::FullscreenUIEntryPoints entry_points;
  entry_points.initialize = Initialize;
  entry_points.is_set_up = IsSetUp;
  entry_points.shutdown = Shutdown;
  entry_points.reload_scaled_icons = ReloadScaledIcons;
  entry_points.render = Render;
  ImGuiManager::SetFullscreenUIEntryPoints(entry_points);
}

bool FullscreenUI::Initialize()
{
  auto& state = State();
  if (state.initialized)
    return true;
  if (state.initialize_failed)
    return false;

  ApplyThemeSetting();
  ImGuiFullscreen::UpdateLayoutScale();
  ImGuiFullscreen::UpdateFontSizes();
  InstallToolkitHooks();
  LoadControllerLayoutSettings(nullptr);
  state.prefer_english_game_list = Host::ReadBaseBoolSetting("UI", "PreferEnglishGameList", false);
  state.hotkey_list = InputManager::ListHotkeys();

  if (!ImGuiFullscreen::Initialize("fullscreenui/placeholder.png"))
  {
    DestroyTextures();
    ImGuiFullscreen::Shutdown(true);
    state.initialize_failed = true;
    return false;
  }

  LoadIconTextures();
  state.initialized = true;
  Internal::RegisterVMHooks(true);
  Achievements::RegisterClearUIStateHook();
  MTGS::SetPresentWhileIdle(true);
  LoadCustomBackground();

  // A machine still starting may have named its game before the hooks above were in place.
  if (VMManager::CurrentVMState() != VMRunState::None)
  {
    TakeMachineGameInfo();
  }
  else if (state.main_window == MainWindowNone)
  {
    ResetToMainWindow();
  }

  ImGuiFullscreen::SwitchToKeyboardNavigation();
  return true;
}

bool FullscreenUI::IsSetUp()
{
  return State().initialized;
}

void FullscreenUI::Shutdown(bool clear_state)
{
  auto& state = State();
  // No image writer may outlive the interface: each removes its partial file and ends.
  CancelHddCreations();
  CloseCoverDownloader();
  if (clear_state)
  {
    CloseSaveStateSelector();
    state.current_game_title.clear();
    state.current_game_subtitle.clear();
    state.current_game_serial.clear();
    state.current_game_path.clear();
    state.current_game_crc = 0;
    state.main_window = MainWindowNone;
    state.pause_submenu = 0;
    state.pause_menu_was_open = false;
    state.was_paused_on_menu_open = false;
    state.about_window_open = false;
    // The log-in window's texts go with it.
    state.achievements_login_open = false;
    Internal::AchievementsLogin() = {};
    Internal::ClearCoverCache();
    state.game_list_folders.clear();
    state.unlabelled_cheat_count = 0;
    state.enabled_game_patches.clear();
    state.enabled_game_cheats.clear();
    state.game_patch_list.clear();
    state.game_cheat_list.clear();
    state.graphics_adapters.clear();
    Achievements::ReleaseWindowLists();
  }

  Internal::RegisterVMHooks(false);
  Achievements::SetClearUIStateHook(nullptr);
  state.hotkey_list.clear();
  DropCustomBackground();
  DestroyTextures();
  ImGuiFullscreen::Shutdown(clear_state);
  state.initialized = false;
  state.initialize_failed = false;
}

void FullscreenUI::Render()
{
  auto& state = State();
  if (!state.initialized)
    return;

  std::string background_setting = Host::ReadBaseStringSetting("UI", "FSUIBackgroundPath", "");
  if (background_setting != state.last_background_setting)
  {
    state.last_background_setting = std::move(background_setting);
    LoadCustomBackground();
  }

  ReturnTexturesToPool(state.pending_texture_releases);
  state.pending_texture_releases.clear();

  ImGuiFullscreen::UploadAsyncTextures();
  ImGuiFullscreen::BeginLayout();

  const ImVec4 background_colour = ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Background];
  const bool background_drawn = state.main_window >= MainWindowLanding &&
                                state.main_window <= MainWindowSettings && !VMManager::IsVMLive() &&
                                state.has_custom_background && state.background_texture;
  if (background_drawn)
    DrawCustomBackground();

  if (state.main_window == MainWindowNone)
    Achievements::DrawGameOverlays();

  switch (state.main_window)
  {
    case MainWindowLanding:
      DrawLandingWindow();
      break;
    case MainWindowStartGame:
      DrawStartGameWindow();
      break;
    case MainWindowExit:
      DrawExitWindow();
      break;
    case MainWindowGameList:
      DrawGameListWindow();
      break;
    case MainWindowGameListSettings:
      DrawGameListSettingsWindow();
      break;
    case MainWindowSettings:
      DrawSettingsWindow();
      break;
    case MainWindowPauseMenu:
      DrawPauseMenu();
      break;
    case MainWindowAchievements:
      Achievements::DrawAchievementsWindow();
      break;
    case MainWindowLeaderboards:
      Achievements::DrawLeaderboardsWindow();
      break;
    default:
      break;
  }

  if (state.save_state_selector_open)
  {
    const auto& list = Internal::SaveStateList();
    if (list.resuming)
      DrawResumeStateSelector();
    else
      DrawSaveStateSelector(list.loading);
  }
  if (state.about_window_open)
    DrawAboutWindow();
  DrawCoverDownloaderWindow();
  if (state.input_binding_type != 0)
    DrawInputBindingWindow();
  if (state.achievements_login_open || ImGui::IsPopupOpen("RetroAchievements"))
    DrawAchievementsLoginWindow();

  ImGuiFullscreen::EndLayout();
  // Before the settings are saved: a theme applied by that save keeps its own background colour.
  if (background_drawn)
    ImGuiFullscreen::ThemeColours[ImGuiFullscreen::Background] = background_colour;
  SaveChangedSettings();
  ImGuiFullscreen::ResetCancelRequest();
}

bool FullscreenUI::AnyWindowOpen()
{
  const auto& state = State();
  if (!state.initialized)
    return false;
  return state.main_window != MainWindowNone || Internal::CancelTakenElsewhere();
}

void FullscreenUI::ClosePauseMenu()
{
  auto& state = State();
  if (!state.initialized || !VMManager::IsVMLive())
    return;
  if (VMManager::CurrentVMState() == VMRunState::Paused && !state.was_paused_on_menu_open)
    Host::RunOnCPUThread([] { VMManager::PauseOrResume(false); });
  state.pause_submenu = 0;
  state.pause_menu_was_open = false;
  SwitchMainWindow(MainWindowNone);
}

void FullscreenUI::ResetToMainWindow()
{
  auto& state = State();
  ClosePauseMenu();
  if (VMManager::IsVMLive())
  {
    state.main_window = MainWindowNone;
    return;
  }
  if (Host::ReadBaseBoolSetting("UI", "FullscreenUIDefaultToGameList", false))
  {
    state.game_list_view = Host::ReadBaseIntSetting("UI", "DefaultFullscreenUIGameView", 0);
    {
      auto lock = Host::AcquireSettingsLock();
      LoadGameListFolders(*Host::Internal::BaseSettingsLayer());
    }
    SwitchMainWindow(MainWindowGameList);
    return;
  }
  SwitchMainWindow(MainWindowLanding);
}

void FullscreenUI::LeaveSubWindow()
{
  if (VMManager::IsVMLive() && State().pause_menu_was_open)
    SwitchMainWindow(MainWindowPauseMenu);
  else
    ResetToMainWindow();
}

void FullscreenUI::ShowLandingWindow()
{
  SwitchMainWindow(MainWindowLanding);
}

void FullscreenUI::TakeMachineGameInfo()
{
  SetCurrentGameInfo(VMManager::CurrentDiscPath(), VMManager::CurrentDiscSerial(),
                     VMManager::CurrentTitle(State().prefer_english_game_list), VMManager::CurrentDiscCRC(),
                     VMManager::CurrentRunningCRC());
}

void FullscreenUI::SetCurrentGameInfo(std::string path, std::string serial, std::string title, uint32_t disc_crc,
                                      uint32_t crc)
{
  auto& state = State();
  state.current_game_subtitle = serial.empty() ? std::string() : fmt::format("{} / {:08X}", serial, crc);
  state.current_game_title = std::move(title);
  state.current_game_serial = std::move(serial);
  state.current_game_path = std::move(path);
  state.current_game_crc = disc_crc;
}

void FullscreenUI::DestroyTextures()
{
  auto& state = State();
  state.app_banner.reset();
  for (auto& star : state.star_textures)
    star.reset();
  ReturnTexturesToPool(state.pending_texture_releases);
}

SettingsInterface* FullscreenUI::GetEditingSettingsInterface(bool game)
{
  auto& state = State();
  if (game && state.game_settings_layer)
    return state.game_settings_layer.get();
  return Host::Internal::BaseSettingsLayer();
}

void FullscreenUI::SetSettingsChanged(SettingsInterface* settings)
{
  auto& state = State();
  if (settings && settings == state.game_settings_layer.get())
    state.settings_dirty.game.store(true, std::memory_order_release);
  else
    state.settings_dirty.base.store(true, std::memory_order_release);
}
