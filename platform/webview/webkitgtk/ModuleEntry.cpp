// The module's entry table: every call hands its work, with copies of its texts, to the GTK thread.

#include "platform/webview/WebViewModule.h"
#include "platform/webview/webkitgtk/Dialogs.h"
#include "platform/webview/webkitgtk/GtkThread.h"
#include "platform/webview/webkitgtk/Page.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

using webkitgtk::onGtkThread;
using webkitgtk::Page;

Page& pageOf(WebViewModulePage* page)
{
  return *reinterpret_cast<Page*>(page);
}

std::string text(const char* value)
{
  return value ? value : "";
}

bool start(char* reason, std::size_t reasonSize) noexcept
{
  std::string failure;
  if (webkitgtk::startGtkThread(&failure))
    return true;
  if (reason && reasonSize > 0) {
    const std::size_t length = std::min(failure.size(), reasonSize - 1);
    std::memcpy(reason, failure.data(), length);
    reason[length] = '\0';
  }
  return false;
}

WebViewModulePage* createPage(const WebViewPageOptions* options, WebViewEventSink sink, void* context) noexcept
{
  Page* page = new Page(*options, sink, context);
  onGtkThread([page] { page->create(); });
  return reinterpret_cast<WebViewModulePage*>(page);
}

void closePage(WebViewModulePage* page) noexcept
{
  onGtkThread([&p = pageOf(page)] { p.close(); });
}

void addStartScript(WebViewModulePage* page, const char* script) noexcept
{
  onGtkThread([&p = pageOf(page), s = text(script)] { p.addStartScript(s); });
}

void navigate(WebViewModulePage* page, const char* address) noexcept
{
  onGtkThread([&p = pageOf(page), a = text(address)] { p.navigate(a); });
}

void decideNavigation(WebViewModulePage* page, std::int64_t decision, bool allow) noexcept
{
  onGtkThread([&p = pageOf(page), decision, allow] { p.decideNavigation(decision, allow); });
}

void executeScript(WebViewModulePage* page, const char* script, std::int64_t request) noexcept
{
  onGtkThread([&p = pageOf(page), s = text(script), request] { p.executeScript(s, request); });
}

void postMessage(WebViewModulePage* page, const char* message) noexcept
{
  onGtkThread([&p = pageOf(page), m = text(message)] { p.postMessage(m); });
}

void capture(WebViewModulePage* page, std::int64_t request) noexcept
{
  onGtkThread([&p = pageOf(page), request] { p.capture(request); });
}

void setZoom(WebViewModulePage* page, double zoom) noexcept
{
  onGtkThread([&p = pageOf(page), zoom] { p.setZoom(zoom); });
}

void setBackground(WebViewModulePage* page, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                   std::uint8_t alpha) noexcept
{
  const GdkRGBA colour{red / 255.0, green / 255.0, blue / 255.0, alpha / 255.0};
  onGtkThread([&p = pageOf(page), colour] { p.setBackground(colour); });
}

void setContextMenus(WebViewModulePage* page, bool enabled) noexcept
{
  onGtkThread([&p = pageOf(page), enabled] { p.setContextMenus(enabled); });
}

void setDevTools(WebViewModulePage* page, bool enabled) noexcept
{
  onGtkThread([&p = pageOf(page), enabled] { p.setDevTools(enabled); });
}

void placeWindow(WebViewModulePage* page, const WebViewWindowShape* shape) noexcept
{
  onGtkThread([&p = pageOf(page), s = *shape] { p.placeWindow(s); });
}

// The window a dialog is modal over. The host asks for a dialog over a page only before it asks
// to close that page, so the page is still there when the dialog is shown.
GtkWindow* parentOf(WebViewModulePage* page)
{
  return page ? pageOf(page).window() : nullptr;
}

void openFile(WebViewModulePage* page, const WebViewOpenFileRequest* request, WebViewFileChosen done,
              void* context) noexcept
{
  webkitgtk::OpenFileRequest copy{text(request->title), {}, text(request->folder), request->localOnly};
  for (std::size_t i = 0; i < request->typeCount; ++i)
    copy.types.push_back({text(request->types[i].name), text(request->types[i].patterns)});
  onGtkThread([page, copy = std::move(copy), done, context] {
    webkitgtk::openFile(parentOf(page), copy, done, context);
  });
}

void showMessage(WebViewModulePage* page, const char* caption, const char* message, WebViewMessageIcon icon,
                 WebViewMessageClosed done, void* context) noexcept
{
  onGtkThread([page, c = text(caption), m = text(message), icon, done, context] {
    webkitgtk::showMessage(parentOf(page), c, m, icon, done, context);
  });
}

constexpr WebViewModuleTable kTable{
    start,       createPage, closePage, addStartScript, navigate,        decideNavigation, executeScript,
    postMessage, capture,    setZoom,   setBackground,  setContextMenus, setDevTools,      placeWindow,
    openFile,    showMessage,
};

}  // namespace

// The one symbol the module exports.
extern "C" __attribute__((visibility("default"))) const WebViewModuleTable* talvoro_webview_module() noexcept;

const WebViewModuleTable* talvoro_webview_module() noexcept
{
  return &kTable;
}

static_assert(std::is_same_v<decltype(&talvoro_webview_module), WebViewModuleEntry>);
