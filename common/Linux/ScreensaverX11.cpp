// The X screen-saver extension's suspension, through libXss (and the X client library it depends
// on), which the process loads when the first suspension is asked for.
#include "common/Linux/Screensaver.h"

#include "common/Linux/LoadedFunctions.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdlib>
#include <string>

namespace {

struct LibXss
{
  // The Xlib functions come from the X client library libXss depends on.
  LoadedFunctions library{"libXss.so.1"};
  decltype(&XOpenDisplay) open = nullptr;
  decltype(&XCloseDisplay) close = nullptr;
  decltype(&XSync) sync = nullptr;
  decltype(&XScreenSaverQueryExtension) query_extension = nullptr;
  decltype(&XScreenSaverQueryVersion) query_version = nullptr;
  decltype(&XScreenSaverSuspend) suspend = nullptr;

  LibXss()
  {
    library.Find(open, "XOpenDisplay");
    library.Find(close, "XCloseDisplay");
    library.Find(sync, "XSync");
    library.Find(query_extension, "XScreenSaverQueryExtension");
    library.Find(query_version, "XScreenSaverQueryVersion");
    library.Find(suspend, "XScreenSaverSuspend");
  }
};

const LibXss& Library()
{
  static const LibXss library;
  return library;
}

} // namespace

bool XScreensaverSuspension::Begin(std::string* reason)
{
  const LibXss& x = Library();
  if (!x.library.Problem().empty())
  {
    *reason = x.library.Problem();
    return false;
  }
  Display* display = x.open(nullptr);
  if (!display)
  {
    const char* name = std::getenv("DISPLAY");
    *reason = name && *name ? std::string("cannot open the X display ") + name : "no X display";
    return false;
  }
  // Suspension came with version 1.1 of the extension.
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!x.query_extension(display, &event_base, &error_base) || !x.query_version(display, &major, &minor) ||
      major * 100 + minor < 101)
  {
    x.close(display);
    *reason = "the X display cannot suspend its screen saver";
    return false;
  }
  x.suspend(display, True);
  x.sync(display, False);
  m_display = display;
  return true;
}

void XScreensaverSuspension::End()
{
  if (!m_display)
    return;
  const LibXss& x = Library();
  x.suspend(m_display, False);
  x.close(m_display);
  m_display = nullptr;
}
