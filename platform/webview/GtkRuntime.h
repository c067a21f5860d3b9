#pragma once

// The WebKitGTK runtime: the module libtalvoro-webview.so beside the program, behind the WebView2
// objects. Internal to the web view stand-in.
//
// The module runs GTK on a thread of its own. The objects here live on the window's thread: their
// calls go to the module, and the module's events come back to the window's thread as tasks, so
// handlers run there as the runtime's would. The page's GTK window stands for the host's window:
// the host window's placements and show states are carried out on it, and what the window
// manager or the player does to it comes back as SetWindowPos, ShowWindow and WM_CLOSE.

#include "platform/webview/WebView2.h"

#include <string>

struct WebViewModuleTable;

namespace webview_internal {

// The module's table, loading the module and starting GTK on the first call; null when either
// fails, with the reason kept for webview::runtimeProblem. A module that did not load is tried
// again on the next call; one that loaded stays for the process.
const WebViewModuleTable* gtkModule();

// An environment of the module; fails at once when the module cannot be had.
HRESULT createGtkEnvironment(LPCWSTR userDataFolder, const std::wstring& arguments,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace webview_internal
