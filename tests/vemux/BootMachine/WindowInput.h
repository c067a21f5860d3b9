// The window's live input: an X event loop on a thread of its own that turns key presses and
// releases, pointer motion, buttons and the wheel into input-manager events (the intercept hook,
// the UI layer and the hotkey bindings) and typed text and the pointer position into the UI
// layer's input, all on the CPU thread, the one that queues work to the GS thread. It also passes on
// the window manager's close request, the window's new size, focus changes and double clicks, and
// hides the pointer in full screen when asked to.
#pragma once

#include "vemux/Input/InputBindingTypes.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Xlib's display, window and atom types, without its macros (which clash with names of the core).
struct _XDisplay;
using XWindowId = unsigned long;
using XAtomId = unsigned long;

struct WindowInputHandlers
{
  // The window manager asks the window to close (WM_DELETE_WINDOW).
  std::function<void()> close;
  // The window has a new size.
  std::function<void(uint32_t width, uint32_t height)> resize;
  // The window lost (false) or regained (true) the keyboard focus from the window manager or
  // another client.
  std::function<void(bool focused)> focus;
  // A second press of the left button soon after the first and near it.
  std::function<void()> double_click;
  // Whether the pointer is hidden while the window is in full screen; asked whenever the window's
  // full-screen state changes and at RefreshCursor.
  std::function<bool()> hide_cursor_in_fullscreen;
};

// The hand-over of the window's events, which script lines use too: an input-manager event and
// the pointer's position in window pixels, on the CPU thread.
void SendWindowInput(InputBindingKey key, float value);
void MoveWindowPointer(float x, float y);

// Selects the window's key, button, motion, focus and structure events and takes part in the
// window manager's close protocol; before the window is mapped.
void SelectWindowInput(_XDisplay* display, XWindowId window);

class WindowInput
{
public:
  // Starts the event loop on the display the window was created on (its client alone receives the
  // window manager's messages); the display shows the window at width x height so far.
  WindowInput(_XDisplay* display, XWindowId window, uint32_t width, uint32_t height, WindowInputHandlers handlers);
  ~WindowInput();
  WindowInput(const WindowInput&) = delete;
  WindowInput& operator=(const WindowInput&) = delete;

  // Returns once every event the X server had sent before the call has been handed on to the CPU
  // thread, so that work posted afterwards comes after it.
  void Sync();
  // Shows or hides the pointer anew for the window's full-screen state and the handler's answer.
  void RefreshCursor();

private:
  void Run();
  void UpdateCursor();
  // Sends the loop one of its own messages through the X server.
  void SendToSelf(XAtomId message, long value);

  _XDisplay* m_display;
  XWindowId m_window;
  uint32_t m_width;
  uint32_t m_height;
  WindowInputHandlers m_handlers;
  XAtomId m_wm_protocols;
  XAtomId m_wm_delete;
  XAtomId m_sync;
  XAtomId m_stop;
  XAtomId m_refresh_cursor;
  XAtomId m_wm_state;
  unsigned long m_blank_cursor = 0;
  std::mutex m_mutex;
  std::condition_variable m_synced_changed;
  long m_sync_sent = 0;
  long m_sync_done = 0;
  std::thread m_thread;
};
