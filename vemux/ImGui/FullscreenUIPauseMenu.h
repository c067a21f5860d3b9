// The pause menu (main window 7) over the running game, with its main, exit and achievements pages,
// and the opening of the achievements and leaderboards windows. GS thread unless a function says
// otherwise.
#pragma once

namespace FullscreenUI {

enum PauseSubmenuKind : int
{
  PauseSubmenuMain = 0,
  PauseSubmenuExit = 1,
  PauseSubmenuAchievements = 2,
};

// Any thread (the "OpenPauseMenu" hotkey): closes the layer's save-state selector when it is shown,
// otherwise opens the menu over a live machine unless a main window is shown already.
void OpenPauseMenu();
void DrawPauseMenu();
// Any thread (the "OpenAchievementsList" and "OpenLeaderboardsList" hotkeys): false without a live
// machine or an active achievements service.
bool OpenAchievementsWindow();
bool OpenLeaderboardsWindow();
void ShowAchievementsWindow();
void ShowLeaderboardsWindow();
bool IsAchievementsWindowOpen();
bool IsLeaderboardsWindowOpen();

} // namespace FullscreenUI
