// What the Interface page's desktop settings ("UI" section) make the window host do: pause and full
// screen when a game starts ("StartPaused", "StartFullscreen"), pause while the window has lost the
// focus ("PauseOnFocusLoss"), pause when a bound controller goes ("PauseOnControllerDisconnection"),
// full screen on a double click ("DoubleClickTogglesFullscreen") and the pointer hidden in full
// screen ("HideMouseCursor"). Each reads its setting when the event comes, so a change on the page
// takes effect at once.
#pragma once

#include <string_view>

// On the CPU thread, when a machine has started (before the boot's own switch to running).
void ApplyGameStartSettings();
// On the CPU thread: the window lost or regained the keyboard focus.
void ApplyFocusChange(bool focused);
// On the CPU thread: a double click of the left button in the window.
void ApplyDoubleClick();
// On the thread that polls the input sources: a source reports `device` gone.
void ApplyDeviceRemoved(std::string_view device);
// Whether the pointer is hidden while the window is in full screen. Any thread.
bool CursorHiddenInFullscreen();
