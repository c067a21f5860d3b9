#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

// An X server of the test's own (Xvfb, on a display number it picks itself), reached through one
// thread-safe Xlib connection, with plain windows to present into and their pixels read back.
class XvfbDisplay
{
public:
  XvfbDisplay() = default;
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // False, with the reason, when the server cannot be started or reached. The screen is given as
  // Xvfb takes it: width x height x depth.
  bool Start(std::string* reason, const char* screen = "640x480x24");
  void Stop();

  Display* Connection() const { return m_display; }
  const std::string& Name() const { return m_name; }

  // A mapped top-level window filled with the colour (0xRRGGBB) until something is presented.
  unsigned long CreateWindow(uint32_t width, uint32_t height, uint32_t background = 0xFFFFFF);
  void ResizeWindow(unsigned long window, uint32_t width, uint32_t height);
  void DestroyWindow(unsigned long window);
  // The number of X protocol errors since the last call. Errors are counted, not fatal: a test may
  // destroy a window that the driver still refers to.
  static int TakeErrors();
  // The window's pixels as 0xRRGGBB, row by row, after every earlier request was handled.
  std::vector<uint32_t> ReadPixels(unsigned long window, uint32_t width, uint32_t height);

private:
  pid_t m_server = -1;
  std::string m_name;
  Display* m_display = nullptr;
};
