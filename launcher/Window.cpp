#include "launcher/Window.h"

#include "launcher/GameWatch.h"
#include "launcher/InstallWorker.h"
#include "launcher/Launcher.h"
#include "launcher/Manual.h"
#include "launcher/PadReader.h"
#include "launcher/PageHost.h"
#include "launcher/PagePost.h"
#include "launcher/Runner.h"
#include "platform/webview/GtkDialogs.h"
#include "platform/win32/Com.h"

#include <thread>

namespace launcher {
namespace {

constexpr wchar_t kClassName[] = L"TalvoroLauncher";
constexpr wchar_t kCaption[] = L"Talvoro Launcher";
constexpr int kWidth = 1000;
constexpr int kHeight = 640;
constexpr int kMinimumWidth = 500;
constexpr int kMinimumHeight = 320;
constexpr UINT_PTR kShotTimer = 2;

std::thread startupWorker;

HICON loadIcon(HINSTANCE instance)
{
  if (HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(1)))
    return icon;
  const std::wstring file = fromUtf8(pathToUtf8(exeDir / "launcher_assets" / "icon.ico"));
  return static_cast<HICON>(LoadImageW(nullptr, file.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
}

// The page draws its own title bar: the client area reaches the window's top edge, or, while
// maximized, the top of the screen below the frame that lies outside it.
void calculateClientArea(HWND window, NCCALCSIZE_PARAMS* params)
{
  const LONG top = params->rgrc[0].top;
  DefWindowProcW(window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(params));
  params->rgrc[0].top = top;
  if (IsZoomed(window)) {
    const UINT dpi = GetDpiForWindow(window);
    params->rgrc[0].top += GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi) + GetSystemMetricsForDpi(SM_CYFRAME, dpi);
  }
}

void reportMissingPage()
{
  std::error_code ec;
  if (std::filesystem::is_directory(exeDir / "launcher_assets", ec))
    MessageBoxW(nullptr, fromUtf8("The launcher page is missing:\n" + pathToUtf8(pagePath)).c_str(), kCaption, MB_ICONERROR);
  else
    MessageBoxW(nullptr,
                L"This launcher was started from inside the downloaded .zip file.\n\nPlease unzip the whole download "
                L"first: right-click the .zip file, choose \"Extract All...\", then open the new folder and "
                L"double-click Talvoro Launcher.exe there.",
                kCaption, MB_ICONINFORMATION);
}

void joinStartupWorker()
{
  if (startupWorker.joinable())
    startupWorker.join();
}

}  // namespace

LRESULT wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_DESTROY:
    closeWebView();
    closePagePosts();
    PostQuitMessage(0);
    return 0;
  case WM_SIZE:
    layoutWebView();
    return 0;
  case WM_GETMINMAXINFO: {
    UINT dpi = GetDpiForWindow(window);
    if (dpi == 0)
      dpi = 96;
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    info->ptMinTrackSize.x = MulDiv(kMinimumWidth, static_cast<int>(dpi), 96);
    info->ptMinTrackSize.y = MulDiv(kMinimumHeight, static_cast<int>(dpi), 96);
    return 0;
  }
  case WM_NCCALCSIZE:
    if (wParam)
      calculateClientArea(window, reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
    return 0;
  case WM_TIMER:
    if (wParam == kWatchTimer) {
      watchGame();
      return 0;
    }
    if (wParam == kShotTimer) {
      KillTimer(window, kShotTimer);
      saveShotAndQuit();
      return 0;
    }
    break;
  case WM_DPICHANGED: {
    const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
    SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
  }
  case kPageTextMessage:
    if (const std::unique_ptr<std::wstring> text = takePostedText(lParam); text && hasWebView())
      sendToPage(*text);
    return 0;
  default:
    break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND createLauncherWindow()
{
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const HICON icon = loadIcon(instance);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = 0;
  windowClass.lpfnWndProc = wndProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = icon;
  windowClass.hIconSm = icon;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = CreateSolidBrush(RGB(22, 22, 26));
  windowClass.lpszClassName = kClassName;
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return nullptr;

  const int dpi = static_cast<int>(GetDpiForSystem());
  const int width = MulDiv(kWidth, dpi, 96);
  const int height = MulDiv(kHeight, dpi, 96);
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const int x = area.left + (area.right - area.left - width) / 2;
  const int y = area.top + (area.bottom - area.top - height) / 2;
  const HWND window = CreateWindowExW(WS_EX_APPWINDOW, kClassName, kCaption, WS_OVERLAPPEDWINDOW, x, y, width, height,
                                      nullptr, nullptr, instance, nullptr);
  if (!window)
    return nullptr;
  mainWindow.store(window);
  const int corners = DWMWCP_ROUND;
  DwmSetWindowAttribute(window, DWMWA_WINDOW_CORNER_PREFERENCE, &corners, sizeof(corners));
  return window;
}

int runWindowed(int showCommand)
{
  webview::showMessageBoxesWithGtk();
  if (shotPath.empty())
    startupWorker = std::thread([] { (void)ensureRunnerUnpacked(); });
  std::error_code ec;
  if (!std::filesystem::exists(pagePath, ec)) {
    reportMissingPage();
    joinStartupWorker();
    return 1;
  }
  const HWND window = createLauncherWindow();
  if (!window) {
    MessageBoxW(nullptr, L"The launcher window could not be created.", kCaption, MB_ICONERROR);
    joinStartupWorker();
    return 1;
  }
  ShowWindow(window, shotPath.empty() ? showCommand : SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  createWebView();
  startPadReader([](const std::wstring& text) { postToPage(text); });

  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  waitForWorkers();
  CoUninitialize();
  return 0;
}

void waitForWorkers()
{
  joinStartupWorker();
  joinInstallWorker();
  joinManualWorker();
  // Letting go of the game does not end it.
  gameProcess = posix::ChildProcess();
  closePagePosts();
  releaseWebView();
}

}  // namespace launcher
