// The controller-friendly full-screen interface drawn over the presented picture: its main
// windows and pop-ups, its start-up and tear-down, and the saving of the settings it changed.
// Everything runs on the GS thread unless a function says otherwise.
#pragma once

#include <cstdint>
#include <string>

class SettingsInterface;
struct VemuxConfig;

namespace FullscreenUI {

enum MainWindowKind : int32_t
{
  MainWindowNone = 0,
  MainWindowLanding = 1,
  MainWindowStartGame = 2,
  MainWindowExit = 3,
  MainWindowGameList = 4,
  MainWindowGameListSettings = 5,
  MainWindowSettings = 6,
  MainWindowPauseMenu = 7,
  MainWindowAchievements = 8,
  MainWindowLeaderboards = 9,
};

// Gives the ImGui layer the interface's entry points, so that its start-up, frames and tear-down
// run the interface. A host that shows the interface calls it once at start-up.
void InstallEntryPoints();

// True when the interface is (or already was) set up; false while the placeholder is missing.
bool Initialize();
bool IsSetUp();
void Shutdown(bool clear_state);
// One frame, between the ImGui layer's frame start and its on-screen messages.
void Render();
// A main window, one of the pop-up windows or a toolkit choice pop-up or file browser is shown.
bool AnyWindowOpen();
// Closes the pause menu and picks the window to show: the game with a live machine, otherwise the
// game list or the landing window.
void ResetToMainWindow();
void ClosePauseMenu();
void LeaveSubWindow();
void ShowLandingWindow();
void SetCurrentGameInfo(std::string path, std::string serial, std::string title, uint32_t disc_crc, uint32_t crc);
// GS thread: the machine's current game, disc and running program, as SetCurrentGameInfo takes them.
void TakeMachineGameInfo();
void DestroyTextures();

// The layer rows edit: the per-game layer when `game` is set and one is open, else the base layer.
// The caller holds the settings lock.
SettingsInterface* GetEditingSettingsInterface(bool game);
// Marks the layer changed; the next frame saves it. Any thread.
void SetSettingsChanged(SettingsInterface* settings);

// The machine's events, called on the CPU thread; each queues its work to the GS thread and does
// nothing while the interface is not set up.
void CheckForConfigChanges(const VemuxConfig& previous);
void OnVMStarted();
void OnVMDestroyed();
void OnVMResumed();
void GameChanged(std::string path, std::string serial, std::string title, uint32_t disc_crc, uint32_t crc);
// A time as local date and time ("%c", at most 63 bytes); empty when it cannot be shown.
std::string LocalTimeText(int64_t seconds);

// Remembers whether the machine was paused already and pauses it when "PauseOnMenu" asks so.
void PauseForMenuOpen();

} // namespace FullscreenUI
