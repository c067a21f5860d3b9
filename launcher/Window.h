#pragma once

#include "platform/win32/Win32.h"

// The windowed launcher: its window, the window's procedure, the message loop and shutdown.
namespace launcher {

LRESULT wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Registers the window class and creates the (hidden) launcher window; sets mainWindow. Null when
// either fails.
HWND createLauncherWindow();
// The windowed mode from the start-up worker to the end of the workers. Returns the exit code: 0
// when the message loop ended, 1 when the page or the window is missing.
int runWindowed(int showCommand);
// Waits for the workers in the order start-up, install, manual, then lets go of the game.
void waitForWorkers();

}  // namespace launcher
