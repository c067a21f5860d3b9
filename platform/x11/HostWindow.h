#pragma once

#include <cstdint>

// The host program's own X11 window, named by the host's Xlib connection (a Display*) and the
// window id. The queries go through the XCB side of that connection, whose replies hand errors
// back to the caller instead of to Xlib's process-wide error handler, so asking about a window
// that is gone neither ends the process nor disturbs the host's handler. Any thread.
namespace x11 {

// True when the window exists on the display (its attributes can be read).
bool hostWindowExists(void* display, uint64_t window);

// The refresh rate in Hz of the monitor that shows the window's centre, or of the monitor
// nearest to it; 0 when the display has no monitor information or the window is gone.
double hostWindowRefreshRate(void* display, uint64_t window);

}  // namespace x11
