// Windows: classes, creation and destruction, placement and show state, and the default window
// procedure's frame rules. A window's frame follows the system metrics at its DPI: side and
// bottom frames of SM_CXFRAME + SM_CXPADDEDBORDER, and the caption above the top frame.

#include "platform/win32/Win32Test.h"
#include "platform/win32/WindowObserver.h"
#include "platform/win32/WindowTable.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

using win32_internal::ThreadQueue;

struct ClassRecord {
  WNDCLASSEXW info;
  std::wstring name;
};

struct WindowRecord {
  std::wstring className;
  std::wstring title;
  WNDPROC procedure = nullptr;
  std::shared_ptr<ThreadQueue> queue;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};
  RECT normalRect{};
  int clientWidth = 0;
  int clientHeight = 0;
  UINT dpi = 96;
  bool visible = false;
  bool activated = false;
  bool maximized = false;
  bool minimized = false;
  int cornerPreference = 0;
  std::vector<int> showCommands;
  UINT lastPositionFlags = 0;
  std::uint64_t order = 0;
  std::shared_ptr<win32_internal::WindowObserver> observer;
};

std::mutex tableMutex;
std::map<std::wstring, ClassRecord> classes;
std::map<HWND, WindowRecord> windowTable;
std::uintptr_t nextHandle = 0x10000;
std::uint64_t nextOrder = 0;
ATOM nextAtom = 0xC000;

// The placement kinds that decide what WM_SIZE reports.
enum class Placement { Normal, Maximized, Minimized };

HWND newHandle()
{
  nextHandle += 0x10;
  return reinterpret_cast<HWND>(nextHandle);
}

WindowRecord* find(HWND window)
{
  const auto it = windowTable.find(window);
  return it == windowTable.end() ? nullptr : &it->second;
}

LPARAM sizeParam(int width, int height)
{
  return static_cast<LPARAM>((static_cast<DWORD>(height) & 0xFFFF) << 16 | (static_cast<DWORD>(width) & 0xFFFF));
}

int frameX(UINT dpi)
{
  return GetSystemMetricsForDpi(SM_CXFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
}

int frameY(UINT dpi)
{
  return GetSystemMetricsForDpi(SM_CYFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
}

win32_internal::WindowShape shapeOf(const WindowRecord& w)
{
  return {w.title, w.rect, w.clientWidth, w.clientHeight, w.visible, w.maximized && !w.minimized, w.minimized};
}

// Tells the window's observer, if any, its shape now. Runs without the table lock.
void notifyObserver(HWND window)
{
  std::shared_ptr<win32_internal::WindowObserver> observer;
  win32_internal::WindowShape shape;
  {
    std::lock_guard<std::mutex> lock(tableMutex);
    const WindowRecord* w = find(window);
    if (!w || !w->observer || !w->observer->changed)
      return;
    observer = w->observer;
    shape = shapeOf(*w);
  }
  observer->changed(shape);
}

// Moves the window to the rectangle, lets its procedure compute the client area and tells it the
// new size. Runs without the table lock, since the procedure calls back into the stand-in.
void place(HWND window, const RECT& rect, Placement placement)
{
  {
    std::lock_guard<std::mutex> lock(tableMutex);
    WindowRecord* w = find(window);
    if (!w)
      return;
    w->rect = rect;
    if (placement == Placement::Normal)
      w->normalRect = rect;
  }
  int width = 0;
  int height = 0;
  if (placement != Placement::Minimized) {
    NCCALCSIZE_PARAMS params{};
    params.rgrc[0] = rect;
    SendMessageW(window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    width = std::max<LONG>(0, params.rgrc[0].right - params.rgrc[0].left);
    height = std::max<LONG>(0, params.rgrc[0].bottom - params.rgrc[0].top);
  }
  {
    std::lock_guard<std::mutex> lock(tableMutex);
    WindowRecord* w = find(window);
    if (!w)
      return;
    w->clientWidth = width;
    w->clientHeight = height;
  }
  const WPARAM kind = placement == Placement::Maximized   ? SIZE_MAXIMIZED
                      : placement == Placement::Minimized ? SIZE_MINIMIZED
                                                          : SIZE_RESTORED;
  SendMessageW(window, WM_SIZE, kind, sizeParam(width, height));
  notifyObserver(window);
}

RECT maximizedRect(UINT dpi)
{
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  // A maximized window's frame lies outside the work area.
  const int fx = frameX(dpi);
  const int fy = frameY(dpi);
  return {area.left - fx, area.top - fy, area.right + fx, area.bottom + fy};
}

}  // namespace

namespace win32_internal {

bool postToWindow(HWND window, const MSG& msg)
{
  std::lock_guard<std::mutex> lock(tableMutex);
  WindowRecord* w = find(window);
  if (!w)
    return false;
  post(*w->queue, msg);
  return true;
}

std::shared_ptr<ThreadQueue> queueOfWindow(HWND window)
{
  std::lock_guard<std::mutex> lock(tableMutex);
  WindowRecord* w = find(window);
  return w ? w->queue : nullptr;
}

WNDPROC procedureOf(HWND window)
{
  std::lock_guard<std::mutex> lock(tableMutex);
  WindowRecord* w = find(window);
  return w ? w->procedure : nullptr;
}

void observeWindow(HWND window, WindowObserver observer)
{
  std::lock_guard<std::mutex> lock(tableMutex);
  if (WindowRecord* w = find(window))
    w->observer = observer.changed || observer.destroyed ? std::make_shared<WindowObserver>(std::move(observer)) : nullptr;
}

std::optional<WindowShape> windowShape(HWND window)
{
  std::lock_guard<std::mutex> lock(tableMutex);
  const WindowRecord* w = find(window);
  return w ? std::optional(shapeOf(*w)) : std::nullopt;
}

void clearWindows()
{
  std::lock_guard<std::mutex> lock(tableMutex);
  windowTable.clear();
  classes.clear();
}

}  // namespace win32_internal

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass)
{
  if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc ||
      windowClass->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(tableMutex);
  const std::wstring name = windowClass->lpszClassName;
  if (classes.count(name)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  classes[name] = {*windowClass, name};
  classes[name].info.lpszClassName = classes[name].name.c_str();
  return ++nextAtom;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND /*parent*/, void* /*menu*/, HINSTANCE /*instance*/, LPVOID /*param*/)
{
  HWND window = nullptr;
  RECT rect{};
  {
    std::lock_guard<std::mutex> lock(tableMutex);
    const auto cls = className ? classes.find(className) : classes.end();
    if (cls == classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (x == CW_USEDEFAULT)
      x = y = 0;
    if (width == CW_USEDEFAULT)
      width = height = 0;
    rect = {x, y, x + width, y + height};
    window = newHandle();
    WindowRecord& w = windowTable[window];
    w.className = className;
    w.title = windowName ? windowName : L"";
    w.procedure = cls->second.info.lpfnWndProc;
    w.queue = win32_internal::currentQueue();
    w.style = style & ~WS_VISIBLE;
    w.exStyle = exStyle;
    w.dpi = GetDpiForSystem();
    w.order = nextOrder++;
  }
  MINMAXINFO limits{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  SendMessageW(window, WM_CREATE, 0, 0);
  place(window, rect, Placement::Normal);
  if (style & WS_VISIBLE)
    ShowWindow(window, SW_SHOW);
  return IsWindow(window) ? window : nullptr;
}

BOOL DestroyWindow(HWND window)
{
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  SendMessageW(window, WM_DESTROY, 0, 0);
  std::shared_ptr<win32_internal::WindowObserver> observer;
  {
    std::lock_guard<std::mutex> lock(tableMutex);
    if (WindowRecord* w = find(window))
      observer = std::move(w->observer);
  }
  if (observer && observer->destroyed)
    observer->destroyed();
  std::shared_ptr<ThreadQueue> queue;
  {
    std::lock_guard<std::mutex> lock(tableMutex);
    WindowRecord* w = find(window);
    if (!w)
      return TRUE;
    queue = w->queue;
    windowTable.erase(window);
  }
  win32_internal::forgetWindow(*queue, window);
  return TRUE;
}

BOOL IsWindow(HWND window)
{
  std::lock_guard<std::mutex> lock(tableMutex);
  return find(window) != nullptr;
}

BOOL ShowWindow(HWND window, int command)
{
  bool wasVisible = false;
  Placement placement = Placement::Normal;
  RECT rect{};
  bool reposition = true;
  {
    std::lock_guard<std::mutex> lock(tableMutex);
    WindowRecord* w = find(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    wasVisible = w->visible;
    w->showCommands.push_back(command);
    const bool activates = command != SW_HIDE && command != SW_SHOWNOACTIVATE && command != SW_MINIMIZE;
    w->activated = w->activated || activates;
    w->visible = command != SW_HIDE;
    switch (command) {
    case SW_HIDE:
    case SW_SHOW:
      reposition = false;
      break;
    case SW_SHOWMAXIMIZED:
      w->maximized = true;
      w->minimized = false;
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      w->minimized = true;
      break;
    case SW_RESTORE:
      // A minimized window goes back to what it was before; a maximized one to its normal place.
      if (w->minimized)
        w->minimized = false;
      else
        w->maximized = false;
      break;
    default:  // SW_SHOWNORMAL, SW_SHOWNOACTIVATE, SW_SHOWDEFAULT
      reposition = w->maximized || w->minimized;
      w->maximized = w->minimized = false;
      break;
    }
    placement = w->minimized ? Placement::Minimized : w->maximized ? Placement::Maximized : Placement::Normal;
    rect = placement == Placement::Minimized ? RECT{-32000, -32000, -32000 + 160, -32000 + 28}
           : placement == Placement::Maximized ? maximizedRect(w->dpi)
                                               : w->normalRect;
  }
  if (reposition)
    place(window, rect, placement);
  else if (wasVisible != (command != SW_HIDE))
    notifyObserver(window);
  return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window)
{
  return IsWindow(window);
}

BOOL IsZoomed(HWND window)
{
  std::lock_guard<std::mutex> lock(tableMutex);
  const WindowRecord* w = find(window);
  return w && w->maximized && !w->minimized;
}

BOOL IsIconic(HWND window)
{
  std::lock_guard<std::mutex> lock(tableMutex);
  const WindowRecord* w = find(window);
  return w && w->minimized;
}

BOOL IsWindowVisible(HWND window)
{
  std::lock_guard<std::mutex> lock(tableMutex);
  const WindowRecord* w = find(window);
  return w && w->visible;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
  std::lock_guard<std::mutex> lock(tableMutex);
  const WindowRecord* w = find(window);
  if (!w || !rect)
    return FALSE;
  *rect = {0, 0, w->clientWidth, w->clientHeight};
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
  std::lock_guard<std::mutex> lock(tableMutex);
  const WindowRecord* w = find(window);
  if (!w || !rect)
    return FALSE;
  *rect = w->rect;
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND /*insertAfter*/, int x, int y, int cx, int cy, UINT flags)
{
  RECT rect{};
  Placement placement = Placement::Normal;
  {
    std::lock_guard<std::mutex> lock(tableMutex);
    WindowRecord* w = find(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->lastPositionFlags = flags;
    rect = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      rect.right += x - rect.left;
      rect.bottom += y - rect.top;
      rect.left = x;
      rect.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
      rect.right = rect.left + cx;
      rect.bottom = rect.top + cy;
    }
    placement = w->minimized ? Placement::Minimized : w->maximized ? Placement::Maximized : Placement::Normal;
  }
  place(window, rect, placement);
  return TRUE;
}

UINT GetDpiForWindow(HWND window)
{
  std::lock_guard<std::mutex> lock(tableMutex);
  const WindowRecord* w = find(window);
  return w ? w->dpi : 0;
}

HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
  constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0x80070057u);
  std::lock_guard<std::mutex> lock(tableMutex);
  WindowRecord* w = find(window);
  if (!w || attribute != DWMWA_WINDOW_CORNER_PREFERENCE || !value || size != sizeof(int))
    return kInvalidArgument;
  w->cornerPreference = *static_cast<const int*>(value);
  return 0;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_NCCALCSIZE: {
    DWORD style = 0;
    UINT dpi = 96;
    {
      std::lock_guard<std::mutex> lock(tableMutex);
      const WindowRecord* w = find(window);
      if (!w)
        return 0;
      style = w->style;
      dpi = w->dpi;
    }
    RECT* rect = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
    if (style & WS_THICKFRAME) {
      rect->left += frameX(dpi);
      rect->right -= frameX(dpi);
      rect->top += frameY(dpi);
      rect->bottom -= frameY(dpi);
    }
    if (style & WS_CAPTION)
      rect->top += GetSystemMetricsForDpi(SM_CYCAPTION, dpi);
    rect->right = std::max(rect->right, rect->left);
    rect->bottom = std::max(rect->bottom, rect->top);
    return 0;
  }
  case WM_CLOSE:
    DestroyWindow(window);
    return 0;
  default:
    return 0;
  }
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  const WNDPROC procedure = win32_internal::procedureOf(window);
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

namespace win32_test {

void changeWindowDpi(HWND window, UINT dpi, const RECT& suggested)
{
  {
    std::lock_guard<std::mutex> lock(tableMutex);
    WindowRecord* w = find(window);
    if (!w)
      return;
    w->dpi = dpi;
  }
  RECT copy = suggested;
  SendMessageW(window, WM_DPICHANGED, static_cast<WPARAM>(dpi) << 16 | dpi, reinterpret_cast<LPARAM>(&copy));
}

std::optional<WindowState> windowState(HWND window)
{
  std::lock_guard<std::mutex> lock(tableMutex);
  const WindowRecord* w = find(window);
  if (!w)
    return std::nullopt;
  WindowState s;
  s.className = w->className;
  s.title = w->title;
  s.style = w->style | (w->visible ? WS_VISIBLE : 0);
  s.exStyle = w->exStyle;
  s.windowRect = w->rect;
  s.clientWidth = w->clientWidth;
  s.clientHeight = w->clientHeight;
  s.dpi = w->dpi;
  s.visible = w->visible;
  s.activated = w->activated;
  s.maximized = w->maximized && !w->minimized;
  s.minimized = w->minimized;
  s.cornerPreference = w->cornerPreference;
  s.showCommands = w->showCommands;
  s.lastPositionFlags = w->lastPositionFlags;
  return s;
}

std::vector<HWND> windows()
{
  std::lock_guard<std::mutex> lock(tableMutex);
  std::vector<std::pair<std::uint64_t, HWND>> ordered;
  for (const auto& [handle, w] : windowTable)
    ordered.emplace_back(w.order, handle);
  std::sort(ordered.begin(), ordered.end());
  std::vector<HWND> list;
  for (const auto& entry : ordered)
    list.push_back(entry.second);
  return list;
}

std::optional<ClassInfo> windowClass(const std::wstring& name)
{
  std::lock_guard<std::mutex> lock(tableMutex);
  const auto it = classes.find(name);
  if (it == classes.end())
    return std::nullopt;
  const WNDCLASSEXW& c = it->second.info;
  ClassInfo info;
  info.style = c.style;
  info.procedure = c.lpfnWndProc;
  const win32_internal::Resource* cursor = win32_internal::findResource(c.hCursor);
  info.arrowCursor = cursor && cursor->kind == win32_internal::Resource::Cursor;
  if (const win32_internal::Resource* brush = win32_internal::findResource(c.hbrBackground))
    info.background = brush->color;
  if (const win32_internal::Resource* icon = win32_internal::findResource(c.hIcon))
    info.icon = icon->source;
  if (const win32_internal::Resource* icon = win32_internal::findResource(c.hIconSm))
    info.smallIcon = icon->source;
  return info;
}

void reset()
{
  win32_internal::clearWindows();
  win32_internal::clearAllQueues();
  win32_internal::clearResources();
  win32_internal::clearSystemState();
}

}  // namespace win32_test
