// The screen (DPI, work area, frame metrics), resource handles, the last-error value and message
// boxes. A message box is recorded for tests and shown on the message box screen when one is set
// and can show it; otherwise its caption and text go to standard error as one line and it answers
// IDOK.

#include "platform/win32/MessageBoxScreen.h"
#include "platform/win32/Utf8Text.h"
#include "platform/win32/Win32Test.h"
#include "platform/win32/WindowTable.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

std::mutex systemMutex;
UINT systemDpi = 96;
RECT workArea{0, 0, 1920, 1040};
DPI_AWARENESS_CONTEXT awareness = nullptr;
std::vector<win32_test::MessageBoxRecord> boxes;
win32_internal::MessageBoxScreen boxScreen;

std::mutex resourceMutex;
std::map<const void*, win32_internal::Resource> resources;
std::uintptr_t nextResource = 0x7000000;

thread_local DWORD lastError = 0;

const void* addResource(win32_internal::Resource resource)
{
  std::lock_guard<std::mutex> lock(resourceMutex);
  nextResource += 0x10;
  const void* handle = reinterpret_cast<const void*>(nextResource);
  resources.emplace(handle, std::move(resource));
  return handle;
}

}  // namespace

namespace win32_internal {

const Resource* findResource(const void* handle)
{
  std::lock_guard<std::mutex> lock(resourceMutex);
  const auto it = resources.find(handle);
  return it == resources.end() ? nullptr : &it->second;
}

void clearResources()
{
  std::lock_guard<std::mutex> lock(resourceMutex);
  resources.clear();
}

void clearSystemState()
{
  std::lock_guard<std::mutex> lock(systemMutex);
  systemDpi = 96;
  workArea = {0, 0, 1920, 1040};
  awareness = nullptr;
  boxes.clear();
  boxScreen = nullptr;
}

void setMessageBoxScreen(MessageBoxScreen screen)
{
  std::lock_guard<std::mutex> lock(systemMutex);
  boxScreen = std::move(screen);
}

}  // namespace win32_internal

DWORD GetLastError()
{
  return lastError;
}

void SetLastError(DWORD error)
{
  lastError = error;
}

int MulDiv(int number, int numerator, int denominator)
{
  if (denominator == 0)
    return -1;
  const std::int64_t product = std::int64_t(number) * numerator;
  std::int64_t result = product / denominator;
  const std::int64_t rest = product % denominator;
  // Rounded half away from zero, as the system does.
  if (2 * (rest < 0 ? -rest : rest) >= (denominator < 0 ? -std::int64_t(denominator) : denominator))
    result += (product < 0) != (denominator < 0) ? -1 : 1;
  return result > INT32_MAX || result < INT32_MIN ? -1 : static_cast<int>(result);
}

HINSTANCE GetModuleHandleW(LPCWSTR moduleName)
{
  return moduleName ? nullptr : reinterpret_cast<HINSTANCE>(std::uintptr_t(0x400000));
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
  if (instance || name != IDC_ARROW)
    return nullptr;
  return static_cast<HCURSOR>(const_cast<void*>(addResource({win32_internal::Resource::Cursor, {}, 0})));
}

HICON LoadIconW(HINSTANCE /*instance*/, LPCWSTR /*name*/)
{
  // Programs here carry no icon resources.
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int /*cx*/, int /*cy*/, UINT load)
{
  if (instance || !name || type != IMAGE_ICON || !(load & LR_LOADFROMFILE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::wstring path = name;
  std::ifstream in(win32_internal::narrow(path), std::ios::binary);
  char head[4] = {};
  // An icon file starts with a reserved zero word and the type word 1.
  if (!in.read(head, 4) || head[0] != 0 || head[1] != 0 || head[2] != 1 || head[3] != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return const_cast<void*>(addResource({win32_internal::Resource::Icon, path, 0}));
}

HBRUSH CreateSolidBrush(COLORREF color)
{
  return static_cast<HBRUSH>(const_cast<void*>(addResource({win32_internal::Resource::Brush, {}, color})));
}

BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT value)
{
  std::lock_guard<std::mutex> lock(systemMutex);
  awareness = value;
  return TRUE;
}

UINT GetDpiForSystem()
{
  std::lock_guard<std::mutex> lock(systemMutex);
  return systemDpi;
}

int GetSystemMetricsForDpi(int index, UINT dpi)
{
  int at96 = 0;
  switch (index) {
  case SM_CYCAPTION: at96 = 23; break;
  case SM_CXFRAME:
  case SM_CYFRAME: at96 = 4; break;
  case SM_CXPADDEDBORDER: at96 = 4; break;
  default: return 0;
  }
  return MulDiv(at96, static_cast<int>(dpi), 96);
}

BOOL SystemParametersInfoW(UINT action, UINT /*param*/, void* value, UINT /*winIni*/)
{
  if (action != SPI_GETWORKAREA || !value)
    return FALSE;
  std::lock_guard<std::mutex> lock(systemMutex);
  *static_cast<RECT*>(value) = workArea;
  return TRUE;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
  win32_test::MessageBoxRecord box{owner, text ? text : L"", caption ? caption : L"Error", type};
  win32_internal::MessageBoxScreen screen;
  {
    std::lock_guard<std::mutex> lock(systemMutex);
    boxes.push_back(box);
    screen = boxScreen;
  }
  if (screen)
    if (const std::optional<int> answer = screen(owner, box.text, box.caption, type))
      return *answer;
  const std::string line = win32_internal::narrow(box.caption) + ": " + win32_internal::narrow(box.text) + "\n";
  std::fputs(line.c_str(), stderr);
  return IDOK;
}

namespace win32_test {

void setSystemDpi(UINT dpi)
{
  std::lock_guard<std::mutex> lock(systemMutex);
  systemDpi = dpi;
}

void setWorkArea(const RECT& area)
{
  std::lock_guard<std::mutex> lock(systemMutex);
  workArea = area;
}

std::vector<MessageBoxRecord> messageBoxes()
{
  std::lock_guard<std::mutex> lock(systemMutex);
  return boxes;
}

DPI_AWARENESS_CONTEXT processDpiAwareness()
{
  std::lock_guard<std::mutex> lock(systemMutex);
  return awareness;
}

}  // namespace win32_test
