#pragma once

// What a page of the WebKitGTK module and the host's objects for it share. Internal to the web
// view stand-in.

#include "platform/webview/WebView2.h"
#include "platform/webview/WebViewModule.h"
#include "platform/win32/WindowObserver.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace webview_internal {

class GtkView;

// A module event copied off the GTK thread.
struct GtkEvent {
  WebViewEventKind kind;
  std::int64_t number = 0;
  bool hasText = false;
  std::string text;
  std::string source;
  std::vector<unsigned char> data;
  bool hasData = false;
  int x = 0, y = 0, width = 0, height = 0;
};

struct GtkPageLink {
  GtkPageLink(const WebViewModuleTable* module, HWND parent) : module(module), parent(parent) {}

  const WebViewModuleTable* module;
  HWND parent;
  WebViewModulePage* page = nullptr;
  // The rest is the window thread's. The view, until the page is closed.
  GtkView* view = nullptr;
  bool closed = false;
  // Set while a change the GTK window reported is applied to the host's window, so that the change
  // is not carried back to the GTK window.
  bool applyingWindowChange = false;
};

// The module's form of the host window's place and state.
WebViewWindowShape moduleShape(const win32_internal::WindowShape& shape);
// Carries the host window's placements and show states to the GTK window from now on, starting
// with the present ones.
void pairWindows(const std::shared_ptr<GtkPageLink>& link);
// A window event of the module, on the window thread: the host's window follows the GTK window.
void followGtkWindow(GtkPageLink& link, const GtkEvent& event);
// Closes the page; its window and view go, and the host's window is no longer followed.
void closeGtkPage(GtkPageLink& link);
// Calls the function with the open page whose GTK window shows the host's window, or with null
// when there is none; the page is not closed before the function returns, so what it asks of the
// page comes before the page's closing.
void withPageOf(HWND window, const std::function<void(WebViewModulePage*)>& use);

}  // namespace webview_internal
