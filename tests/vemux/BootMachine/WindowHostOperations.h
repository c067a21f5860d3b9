// The window operations the window host answers for the full-screen interface, beyond leaving:
// full screen through the window manager (WindowFullscreen.h) and the reset of the settings to
// their defaults.
#pragma once

namespace Host {
struct HostOperations;
}

void AddWindowHostOperations(Host::HostOperations* operations);
