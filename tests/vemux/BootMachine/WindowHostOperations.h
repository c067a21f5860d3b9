// The window operations the window host answers for the full-screen interface, beyond leaving:
// full screen through the window manager (WindowFullscreen.h), the reset of the settings to their
// defaults, the base settings written to the window's settings file (WindowSettings.h), and web
// pages and folders opened with the desktop's opener (xdg-open; http, https and file URLs only).
#pragma once

namespace Host {
struct HostOperations;
}

void AddWindowHostOperations(Host::HostOperations* operations);
