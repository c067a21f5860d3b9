#pragma once

namespace VMManager::Internal {

// Points the overlays at the machine: its run state, speed, statistics, the GS lines and the
// shader-compile activity. A booted machine installs them; without them no overlay is drawn.
void InstallOverlayLinks();

} // namespace VMManager::Internal
