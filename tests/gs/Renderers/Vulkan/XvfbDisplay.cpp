#include "gs/Renderers/Vulkan/XvfbDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>

#include <atomic>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::atomic<int> s_errors{0};

int CountError(Display* /*display*/, XErrorEvent* /*event*/)
{
  s_errors.fetch_add(1);
  return 0;
}

} // namespace

int XvfbDisplay::TakeErrors()
{
  return s_errors.exchange(0);
}

XvfbDisplay::~XvfbDisplay()
{
  Stop();
}

bool XvfbDisplay::Start(std::string* reason, const char* screen)
{
  if (access("/usr/bin/Xvfb", X_OK) != 0)
  {
    *reason = "Xvfb is not installed";
    return false;
  }
  // The Vulkan driver's window-system code shares the connection from its own threads.
  if (!XInitThreads())
  {
    *reason = "XInitThreads failed";
    return false;
  }

  int fds[2];
  if (pipe(fds) != 0)
  {
    *reason = "pipe failed";
    return false;
  }
  const std::string fd = std::to_string(fds[1]);
  m_server = fork();
  if (m_server == 0)
  {
    close(fds[0]);
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // The server writes its display number and a line feed once it takes connections.
  std::string number;
  char c = 0;
  while (m_server > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(fds[0]);
  if (number.empty())
  {
    *reason = "Xvfb did not start";
    Stop();
    return false;
  }
  m_name = ":" + number;
  XSetErrorHandler(CountError);
  m_display = XOpenDisplay(m_name.c_str());
  if (!m_display)
  {
    *reason = "cannot open display " + m_name;
    Stop();
    return false;
  }
  return true;
}

void XvfbDisplay::Stop()
{
  if (m_display)
  {
    XCloseDisplay(m_display);
    m_display = nullptr;
  }
  if (m_server > 0)
  {
    kill(m_server, SIGTERM);
    waitpid(m_server, nullptr, 0);
  }
  m_server = -1;
}

unsigned long XvfbDisplay::CreateWindow(uint32_t width, uint32_t height, uint32_t background)
{
  const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, width, height, 0, 0,
                                            background);
  XMapWindow(m_display, window);
  XSync(m_display, False);
  return window;
}

void XvfbDisplay::ResizeWindow(unsigned long window, uint32_t width, uint32_t height)
{
  XResizeWindow(m_display, window, width, height);
  XSync(m_display, False);
}

void XvfbDisplay::DestroyWindow(unsigned long window)
{
  XDestroyWindow(m_display, window);
  XSync(m_display, False);
}

std::vector<uint32_t> XvfbDisplay::ReadPixels(unsigned long window, uint32_t width, uint32_t height)
{
  XSync(m_display, False);
  std::vector<uint32_t> pixels;
  XImage* image = XGetImage(m_display, window, 0, 0, width, height, AllPlanes, ZPixmap);
  if (!image)
    return pixels;
  pixels.reserve(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; y++)
  {
    for (uint32_t x = 0; x < width; x++)
      pixels.push_back(static_cast<uint32_t>(XGetPixel(image, static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF));
  }
  XDestroyImage(image);
  return pixels;
}
