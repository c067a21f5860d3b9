// The settings window (main window 6): the global settings or one game's settings file, a page
// list in the top bar, the current page in a scrolling panel. GS thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SettingsInterface;

namespace FullscreenUI {

enum SettingsPage : int32_t
{
  SettingsPageSummary = 0,
  SettingsPageInterface = 1,
  SettingsPageBIOS = 2,
  SettingsPageEmulation = 3,
  SettingsPageGraphics = 4,
  SettingsPageOSD = 5,
  SettingsPageAudio = 6,
  SettingsPageMemoryCard = 7,
  SettingsPageNetworkHDD = 8,
  SettingsPageFolders = 9,
  SettingsPageAchievements = 10,
  SettingsPageControllers = 11,
  SettingsPageHotkey = 12,
  SettingsPageAdvanced = 13,
  SettingsPagePatches = 14,
  SettingsPageCheats = 15,
  SettingsPageGameFixes = 16,
  SettingsPageCount = 17,
};

// Drops a game's layer (its pending changes are written) and opens the window on the global
// settings, Interface page.
void OpenGlobalSettings();
// Opens the window on the game's settings file (an empty layer when there is none), Summary page.
void OpenGameSettings(std::string_view serial, uint32_t crc);
// The running game's, or the game list entry's at `path`; nothing when the game is not listed.
void OpenRunningGameSettings();
void OpenGameSettingsForPath(const std::string& path);
void LoadGamePatchLists(std::string_view serial, uint32_t crc);
// Only while a game's settings are edited.
void CopyGlobalSettingsToGame();
void ClearGameSettings();
// ("GameList", "Paths") then ("GameList", "RecursivePaths").
void LoadGameListFolders(const SettingsInterface& settings);
void DrawSettingsWindow();

// The pages of the settings window offered for the global or a game's settings, in top-bar order.
std::vector<SettingsPage> SettingsPagesFor(bool game, bool show_advanced);

} // namespace FullscreenUI
