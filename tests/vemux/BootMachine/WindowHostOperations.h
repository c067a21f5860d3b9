// The window operations the window host answers for the full-screen interface, beyond leaving:
// full screen through the window manager (WindowFullscreen.h), the reset of the settings to their
// defaults, and the base settings written to the window's settings file (WindowSettings.h).
#pragma once

namespace Host {
struct HostOperations;
}

void AddWindowHostOperations(Host::HostOperations* operations);
