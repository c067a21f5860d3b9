#include "launcher/PageHost.h"

#include "launcher/Launcher.h"
#include "launcher/PageAddress.h"
#include "launcher/PagePost.h"
#include "launcher/PageProtocol.h"
#include "platform/webview/WebView2.h"
#include "platform/webview/WebViewRuntime.h"
#include "platform/win32/Wrl.h"

#include <algorithm>
#include <cstdlib>

using Microsoft::WRL::Callback;
using Microsoft::WRL::ComPtr;

namespace launcher {

int lastMaximized = -1;

namespace {

constexpr double kPageWidth = 1000;
constexpr double kPageHeight = 640;
constexpr double kMinimumZoom = 0.25;

ComPtr<ICoreWebView2Controller> webViewController;
ComPtr<ICoreWebView2> webView;
// The address the view was sent to; the only document whose messages count.
std::wstring pageAddress;

// The current user's local application data folder.
std::filesystem::path localAppData()
{
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
    return data;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "") / ".local" / "share";
}

// The second line names what is missing: the web view module, one of its libraries, or a display.
void reportMissingRuntime()
{
  std::string problem = webview::runtimeProblem();
  if (problem.empty())
    problem = "No web view is available on this platform, so the launcher page cannot be shown.";
  MessageBoxW(mainWindow.load(), fromUtf8("Microsoft Edge WebView2 Runtime is needed for the launcher.\n" + problem).c_str(),
              L"Talvoro Launcher", MB_ICONERROR);
  PostMessageW(mainWindow.load(), WM_CLOSE, 0, 0);
}

// A document of the launcher page: its own address as the engine reports it, or that address
// with a fragment.
bool isLauncherPage(std::wstring_view address)
{
  return !pageAddress.empty() && isPageAddress(address, pageAddress);
}

void applySettings()
{
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(webView->get_Settings(&settings)))
    return;
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_AreDevToolsEnabled(std::getenv("TALVORO_LAUNCHER_DEVTOOLS") ? TRUE : FALSE);
  ComPtr<ICoreWebView2Settings9> settings9;
  if (SUCCEEDED(settings.As(&settings9)))
    settings9->put_IsNonClientRegionSupportEnabled(TRUE);
}

HRESULT onWebMessage(ICoreWebView2WebMessageReceivedEventArgs* args)
{
  LPWSTR source = nullptr;
  const bool fromPage = SUCCEEDED(args->get_Source(&source)) && source && isLauncherPage(source);
  CoTaskMemFree(source);
  if (!fromPage)
    return S_OK;
  LPWSTR text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&text)))
    return S_OK;
  const std::string message = toUtf8(text ? text : L"");
  CoTaskMemFree(text);
  handlePageMessage(message);
  return S_OK;
}

// The page may not leave for another document: that document would receive the start-up data
// and could command the launcher.
HRESULT onNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args)
{
  LPWSTR uri = nullptr;
  const bool toPage = SUCCEEDED(args->get_Uri(&uri)) && uri && isLauncherPage(uri);
  CoTaskMemFree(uri);
  if (!toPage)
    args->put_Cancel(TRUE);
  return S_OK;
}

HRESULT onNavigationCompleted()
{
  sendToPage(IsZoomed(mainWindow.load()) ? L"max:1" : L"max:0");
  if (shotPath.empty())
    return S_OK;
  if (const char* script = std::getenv("TALVORO_LAUNCHER_JS"))
    webView->ExecuteScript(fromUtf8("setTimeout(()=>{" + std::string(script) + "},1200);").c_str(), nullptr);
  const char* delay = std::getenv("TALVORO_LAUNCHER_SHOT_MS");
  SetTimer(mainWindow.load(), 2, delay ? static_cast<UINT>(std::atoi(delay)) : 3000, nullptr);
  return S_OK;
}

void onControllerCreated(HRESULT result, ICoreWebView2Controller* controller, const std::string& script)
{
  if (FAILED(result) || !controller)
    return;
  webViewController = controller;
  webView.Reset();
  webViewController->get_CoreWebView2(webView.ReleaseAndGetAddressOf());
  if (!webView)
    return;
  ComPtr<ICoreWebView2Controller2> controller2;
  if (SUCCEEDED(webViewController.As(&controller2)))
    controller2->put_DefaultBackgroundColor({255, 22, 22, 26});
  RECT client{};
  GetClientRect(mainWindow.load(), &client);
  webViewController->put_Bounds(client);
  applySettings();
  layoutWebView();
  webView->AddScriptToExecuteOnDocumentCreated(fromUtf8(script).c_str(), nullptr);
  EventRegistrationToken token{};
  webView->add_WebMessageReceived(
      Callback<ICoreWebView2WebMessageReceivedEventHandler>(
          [](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return onWebMessage(args); })
          .Get(),
      &token);
  webView->add_NavigationStarting(
      Callback<ICoreWebView2NavigationStartingEventHandler>(
          [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) { return onNavigationStarting(args); })
          .Get(),
      &token);
  webView->add_NavigationCompleted(Callback<ICoreWebView2NavigationCompletedEventHandler>(
                                       [](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
                                         return onNavigationCompleted();
                                       })
                                       .Get(),
                                   &token);
  pageAddress = fileUrl(pagePath);
  webView->Navigate(pageAddress.c_str());
}

}  // namespace

void createWebView()
{
  const std::wstring userData = fromUtf8(pathToUtf8(localAppData() / "TalvoroLauncher" / "WebView2"));
  const std::string script = initScript();
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  if (SUCCEEDED(CreateCoreWebView2EnvironmentOptions(&options)))
    options->put_AdditionalBrowserArguments(L"--autoplay-policy=no-user-gesture-required");
  const HRESULT result = CreateCoreWebView2EnvironmentWithOptions(
      nullptr, userData.c_str(), options.Get(),
      Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
          [script](HRESULT created, ICoreWebView2Environment* environment) -> HRESULT {
            if (FAILED(created) || !environment) {
              reportMissingRuntime();
              return S_OK;
            }
            return environment->CreateCoreWebView2Controller(
                mainWindow.load(), Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                                       [script](HRESULT made, ICoreWebView2Controller* controller) {
                                         onControllerCreated(made, controller, script);
                                         return S_OK;
                                       })
                                       .Get());
          })
          .Get());
  if (FAILED(result))
    reportMissingRuntime();
}

void layoutWebView()
{
  if (!webViewController)
    return;
  const HWND window = mainWindow.load();
  RECT client{};
  GetClientRect(window, &client);
  webViewController->put_Bounds(client);
  const UINT dpi = GetDpiForWindow(window);
  const double scale = (dpi ? dpi : 96) / 96.0;
  const double width = (client.right - client.left) / scale;
  const double height = (client.bottom - client.top) / scale;
  if (width < 1 || height < 1)
    return;
  webViewController->put_ZoomFactor(std::max(kMinimumZoom, std::min(height / kPageHeight, width / kPageWidth)));
  const int maximized = IsZoomed(window) ? 1 : 0;
  if (maximized != lastMaximized && webView) {
    lastMaximized = maximized;
    sendToPage(maximized ? L"max:1" : L"max:0");
  }
}

void closeWebView()
{
  if (webViewController)
    webViewController->Close();
}

void releaseWebView()
{
  webView.Reset();
  webViewController.Reset();
  lastMaximized = -1;
  pageAddress.clear();
}

bool hasWebView()
{
  return static_cast<bool>(webView);
}

void sendToPage(const std::wstring& text)
{
  if (webView)
    webView->PostWebMessageAsString(text.c_str());
}

void saveShotAndQuit()
{
  if (!webView)
    return;
  const HWND window = mainWindow.load();
  ComPtr<IStream> stream;
  if (FAILED(SHCreateStreamOnFileEx(fromUtf8(pathToUtf8(shotPath)).c_str(), STGM_CREATE | STGM_WRITE,
                                    FILE_ATTRIBUTE_NORMAL, TRUE, nullptr, &stream))) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return;
  }
  const auto finish = [stream, window](HRESULT) {
    stream->Commit(STGC_DEFAULT);
    PostMessageW(window, WM_CLOSE, 0, 0);
    return S_OK;
  };
  // A capture that cannot even start would never call its handler; the window closes all the same.
  if (FAILED(webView->CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG, stream.Get(),
                                     Callback<ICoreWebView2CapturePreviewCompletedHandler>(finish).Get())))
    finish(E_FAIL);
}

}  // namespace launcher
