// The full-screen interface's process-wide state, shared by its sources. It belongs to the GS
// thread; only the change flags are read and written by other threads.
#pragma once

#include "vemux/Config/INISettingsInterface.h"
#include "vemux/GameList/GameListEntry.h"
#include "vemux/GS/Renderers/Common/GSAdapterEntry.h"
#include "vemux/VM/Files/Patch.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/ImGuiFullscreen.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

class GSTexture;
struct HotkeyEntry;

namespace FullscreenUI::Internal {

struct SettingsDirtyFlags
{
  std::atomic<bool> base{false};
  std::atomic<bool> game{false};
};

struct UIState
{
  // Read by the machine's hooks on the CPU thread.
  std::atomic<bool> initialized{false};
  bool initialize_failed = false;
  int32_t main_window = MainWindowNone;
  bool pause_menu_was_open = false;
  bool was_paused_on_menu_open = false;
  int32_t pause_submenu = 0;
  bool about_window_open = false;
  bool save_state_selector_open = false;
  bool cover_downloader_open = false;
  bool achievements_login_open = false;
  // The kind of input a binding capture is for, 0 while none runs; the capture's hook clears it.
  std::atomic<int32_t> input_binding_type{0};
  bool prefer_english_game_list = false;
  int32_t game_list_view = 0;

  std::string current_game_title;
  std::string current_game_subtitle;
  std::string current_game_serial;
  std::string current_game_path;
  uint32_t current_game_crc = 0;

  // Plainly owned textures (save-state previews) go back to the pool at the next frame start.
  std::vector<GSTexture*> pending_texture_releases;
  ImGuiFullscreen::TextureHandle app_banner;
  std::array<ImGuiFullscreen::TextureHandle, 6> star_textures;

  ImGuiFullscreen::TextureHandle background_texture;
  std::string background_path;
  bool has_custom_background = false;
  std::string last_background_setting;

  // Every hotkey the hotkey page binds, listed at set-up.
  std::vector<const HotkeyEntry*> hotkey_list;

  std::unique_ptr<INISettingsInterface> game_settings_layer;
  SettingsDirtyFlags settings_dirty;

  // The settings window: the page shown, the game whose settings are edited (a copy), the game's
  // patch and cheat listings with their enabled names, the search folders and the adapters.
  int32_t settings_page = 1;
  std::unique_ptr<GameList::Entry> game_settings_entry;
  std::vector<Patch::PatchInfo> game_patch_list;
  std::vector<Patch::PatchInfo> game_cheat_list;
  std::vector<std::string> enabled_game_patches;
  std::vector<std::string> enabled_game_cheats;
  uint32_t unlabelled_cheat_count = 0;
  std::vector<std::pair<std::string, bool>> game_list_folders;
  std::vector<GSAdapterEntry> graphics_adapters;
  // The renderer the graphics page listed the adapters for, and whether it did.
  uint8_t graphics_adapters_renderer = 0;
  bool graphics_adapters_valid = false;
};

UIState& State();

// Sets the main window and asks the toolkit to reset the focus for the new view.
void SwitchMainWindow(int32_t window);
// A sub-window, pop-up or browser is open that takes the cancel input itself.
bool CancelTakenElsewhere();
// Registers the machine's hooks into the interface, or clears them.
void RegisterVMHooks(bool registered);

} // namespace FullscreenUI::Internal
