#pragma once

// The table of live windows, shared by the window and queue parts of the stand-in.

#include "platform/win32/MessageQueue.h"

namespace win32_internal {

// Posts to the queue of the window's thread; false when the window does not exist. The lookup
// and the post are one step, so a window that is being destroyed takes no further messages.
bool postToWindow(HWND window, const MSG& msg);
std::shared_ptr<ThreadQueue> queueOfWindow(HWND window);
WNDPROC procedureOf(HWND window);
void clearWindows();

// Handles of icons, cursors and brushes.
struct Resource {
  enum Kind { Icon, Cursor, Brush } kind;
  std::wstring source;  // icon file
  COLORREF color = 0;   // brush
};
const Resource* findResource(const void* handle);
void clearResources();
void clearSystemState();

}  // namespace win32_internal
