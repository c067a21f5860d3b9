#pragma once

#include <sys/types.h>

// The top-level windows of the X display.
namespace x11 {

enum class WindowSearch { Visible, NotVisible, NoDisplay };

// Looks for a mapped top-level window whose _NET_WM_PID names a process of the process group:
// among the window manager's clients (_NET_CLIENT_LIST) when a window manager keeps that list,
// otherwise among the root window's children, which are then the programs' own windows.
// NoDisplay when no display can be reached. It waits as long as the display takes to answer, so
// it belongs on a thread that may wait.
WindowSearch findVisibleWindowOf(pid_t processGroup);

}  // namespace x11
