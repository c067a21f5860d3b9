#include "WindowFullscreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <mutex>
#include <poll.h>

namespace {

// The EWMH actions of a _NET_WM_STATE request, and its source: a normal application.
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;
constexpr long kSourceApplication = 1;

std::mutex s_mutex;
Display* s_display = nullptr;
Window s_window = 0;
Atom s_wm_state = None;
Atom s_fullscreen = None;

} // namespace

bool OpenWindowFullscreen(unsigned long window)
{
  std::lock_guard lock(s_mutex);
  s_display = XOpenDisplay(nullptr);
  if (!s_display)
    return false;
  s_window = window;
  s_wm_state = XInternAtom(s_display, "_NET_WM_STATE", False);
  s_fullscreen = XInternAtom(s_display, "_NET_WM_STATE_FULLSCREEN", False);
  // The window manager's answer arrives as a change of the window's state property.
  XSelectInput(s_display, s_window, PropertyChangeMask);
  XFlush(s_display);
  return true;
}

void CloseWindowFullscreen()
{
  std::lock_guard lock(s_mutex);
  if (s_display)
    XCloseDisplay(s_display);
  s_display = nullptr;
  s_window = 0;
}

void RequestWindowFullscreen(bool fullscreen)
{
  std::lock_guard lock(s_mutex);
  if (!s_display)
    return;
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = s_window;
  event.xclient.message_type = s_wm_state;
  event.xclient.format = 32;
  event.xclient.data.l[0] = fullscreen ? kStateAdd : kStateRemove;
  event.xclient.data.l[1] = static_cast<long>(s_fullscreen);
  event.xclient.data.l[2] = 0;
  event.xclient.data.l[3] = kSourceApplication;
  XSendEvent(s_display, DefaultRootWindow(s_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(s_display);
}

bool WindowIsFullscreen()
{
  std::lock_guard lock(s_mutex);
  if (!s_display)
    return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(s_display, s_window, s_wm_state, 0, 64, False, XA_ATOM, &type, &format, &count, &remaining,
                         &data) != Success)
    return false;
  bool fullscreen = false;
  if (data && type == XA_ATOM && format == 32)
  {
    // Format 32 properties come back as longs.
    const long* atoms = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < count; ++i)
      fullscreen |= static_cast<Atom>(atoms[i]) == s_fullscreen;
  }
  if (data)
    XFree(data);
  return fullscreen;
}

bool AwaitWindowFullscreen(bool fullscreen, int timeout_ms)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (WindowIsFullscreen() != fullscreen)
  {
    const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0)
      return false;
    int connection = -1;
    {
      std::lock_guard lock(s_mutex);
      if (!s_display)
        return false;
      // The property changes that came in are read; the state is asked again above.
      while (XPending(s_display) > 0)
      {
        XEvent event;
        XNextEvent(s_display, &event);
      }
      connection = ConnectionNumber(s_display);
    }
    pollfd wait = {connection, POLLIN, 0};
    poll(&wait, 1, static_cast<int>(left));
  }
  return true;
}
