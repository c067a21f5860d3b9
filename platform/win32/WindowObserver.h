#pragma once

// Watching a window from outside its procedure: a runtime that shows the window on a real screen
// learns of every change of its place and show state, and of its end. Internal to the stand-ins.

#include "platform/win32/Win32.h"

#include <functional>
#include <optional>
#include <string>

namespace win32_internal {

struct WindowShape {
  std::wstring title;
  RECT rect{};
  int clientWidth = 0;
  int clientHeight = 0;
  bool visible = false;
  bool maximized = false;
  bool minimized = false;
};

struct WindowObserver {
  // After the window's procedure has seen the change (WM_SIZE).
  std::function<void(const WindowShape&)> changed;
  // After WM_DESTROY, while the handle is still valid.
  std::function<void()> destroyed;
};

// One observer per window, called on the window's thread; an empty observer removes the one set.
void observeWindow(HWND window, WindowObserver observer);
std::optional<WindowShape> windowShape(HWND window);

}  // namespace win32_internal
