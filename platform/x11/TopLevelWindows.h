#pragma once

#include <sys/types.h>

// The top-level windows of the X display, as the window manager lists them.
namespace x11 {

enum class WindowSearch { Visible, NotVisible, NoDisplay };

// Looks through the window manager's client list (_NET_CLIENT_LIST) for a mapped window whose
// _NET_WM_PID is the process. NoDisplay when no display can be reached.
WindowSearch findVisibleWindowOf(pid_t process);

}  // namespace x11
