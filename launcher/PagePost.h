#pragma once

#include "platform/win32/Win32.h"

#include <atomic>
#include <memory>
#include <string>

// The one route by which any thread reaches the page: a heap copy of the text posted to the
// launcher window, whose procedure hands it on.
namespace launcher {

// The launcher window: null until it is created, and again from its destruction on. Workers read
// it, so it is atomic.
extern std::atomic<HWND> mainWindow;
inline constexpr UINT kPageTextMessage = WM_APP + 1;

// Any thread. Posts a copy of the text to mainWindow; nothing happens when there is no window.
void postToPage(const std::wstring& text);
// The window thread takes a posted text back by the message's lParam; null when it is not one
// that is still on its way.
std::unique_ptr<std::wstring> takePostedText(LPARAM lParam);
// The window is going: no text can be posted from now on, and texts still on their way (whose
// messages the window's destruction drops) are freed.
void closePagePosts();

}  // namespace launcher
