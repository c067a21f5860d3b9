#pragma once

// Where message boxes are shown. Internal to the stand-ins: a program's windowed mode has the web
// view stand-in show them as GTK message dialogs; otherwise, and whenever that screen cannot show
// one, a message box is a "caption: text" line on standard error.

#include "platform/win32/Win32.h"

#include <functional>
#include <optional>
#include <string>

namespace win32_internal {

// Shows the box where a person sees it and waits until it is closed; the button that closed it, or
// nullopt when it could not be shown.
using MessageBoxScreen =
    std::function<std::optional<int>(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)>;

// From now on message boxes go to the screen first; an empty function puts them back on standard
// error alone.
void setMessageBoxScreen(MessageBoxScreen screen);

}  // namespace win32_internal
