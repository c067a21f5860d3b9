#pragma once

// Test controls of the Win32 stand-in: set the screen up, read what the code under test did to
// its windows, and script message boxes. The shipped program never calls these.

#include "platform/win32/Win32.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace win32_test {

// Forgets every window, class, queued message, timer and record, and restores the defaults:
// 96 DPI, a work area of 0,0 to 1920,1040, message boxes answering IDOK.
void reset();
void setSystemDpi(UINT dpi);
void setWorkArea(const RECT& area);
// The window moves to a monitor of another DPI: its DPI changes, then WM_DPICHANGED arrives with
// the suggested rectangle, as the system sends it.
void changeWindowDpi(HWND window, UINT dpi, const RECT& suggested);

struct WindowState {
  std::wstring className;
  std::wstring title;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT windowRect{};
  int clientWidth = 0;
  int clientHeight = 0;
  UINT dpi = 0;
  bool visible = false;
  bool activated = false;  // shown by a command that activates it
  bool maximized = false;
  bool minimized = false;
  int cornerPreference = 0;  // 0: never set
  std::vector<int> showCommands;
  UINT lastPositionFlags = 0;  // flags of the last SetWindowPos
};
std::optional<WindowState> windowState(HWND window);
// The windows that exist, in creation order.
std::vector<HWND> windows();

struct ClassInfo {
  UINT style = 0;
  WNDPROC procedure = nullptr;
  bool arrowCursor = false;
  std::optional<COLORREF> background;  // the colour of a solid brush
  std::wstring icon;                   // the file an icon was loaded from, or empty
  std::wstring smallIcon;
};
std::optional<ClassInfo> windowClass(const std::wstring& name);

// The period of a running timer.
std::optional<UINT> timerPeriod(HWND window, UINT_PTR id);

struct MessageBoxRecord {
  HWND owner = nullptr;
  std::wstring text;
  std::wstring caption;
  UINT type = 0;
};
std::vector<MessageBoxRecord> messageBoxes();

DPI_AWARENESS_CONTEXT processDpiAwareness();
// How deep COM is initialised on the calling thread.
int apartmentDepth();

}  // namespace win32_test
