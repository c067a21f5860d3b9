// The game list settings window (main window 5): the game search folders, the list's view and
// sort settings, and the scan requests. GS thread.
#pragma once

#include <cstdint>
#include <string>

namespace FullscreenUI {

// Opens the window from the game list, with the search folders read afresh.
void SwitchToGameListSettings();
void DrawGameListSettingsWindow();

namespace Internal {

// The file browser's answer: a folder to search with its subfolders (empty: none chosen).
void AddGameListFolder(const std::string& path);
// The folder menu's answer for the folder as it was when the menu opened.
void ChooseGameListFolderAction(const std::string& path, bool recursive, int32_t index);

} // namespace Internal

} // namespace FullscreenUI
