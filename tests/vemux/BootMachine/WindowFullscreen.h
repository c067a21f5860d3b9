// Full screen for the window host's window, through the window manager: the EWMH request to the
// root window to add or remove the window's full-screen state, and the window's state as the
// window manager set it. Without a window manager nothing changes and the window is not full
// screen. A connection of its own to the display, so that any thread may ask.
#pragma once

// Starts answering for `window`; false when the display cannot be opened.
bool OpenWindowFullscreen(unsigned long window);
void CloseWindowFullscreen();

// Asks the window manager; it answers later, by changing the window's state.
void RequestWindowFullscreen(bool fullscreen);
// True while the window's _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN.
bool WindowIsFullscreen();
// Waits until the window's full-screen state is `fullscreen`, at most `timeout_ms` milliseconds;
// whether it is.
bool AwaitWindowFullscreen(bool fullscreen, int timeout_ms);
