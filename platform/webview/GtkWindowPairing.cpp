// The host's window and the GTK window that shows it on the screen.

#include "platform/webview/GtkPageLink.h"
#include "platform/win32/WindowObserver.h"

#include <map>
#include <mutex>

namespace webview_internal {
namespace {

// The open pages by the host window they show.
std::mutex pagesMutex;
std::map<HWND, std::weak_ptr<GtkPageLink>> pages;

// The GTK window's content area is the host window's client area: the host window keeps its own
// frames around it.
void followSize(GtkPageLink& link, int width, int height)
{
  RECT rect{};
  RECT client{};
  if (IsIconic(link.parent) || !GetWindowRect(link.parent, &rect) || !GetClientRect(link.parent, &client))
    return;
  if (client.right == width && client.bottom == height)
    return;
  const int frameWidth = rect.right - rect.left - client.right;
  const int frameHeight = rect.bottom - rect.top - client.bottom;
  SetWindowPos(link.parent, nullptr, 0, 0, width + frameWidth, height + frameHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void followState(GtkPageLink& link, std::int64_t state)
{
  const std::int64_t now = IsIconic(link.parent) ? 2 : IsZoomed(link.parent) ? 1 : 0;
  if (state != now)
    ShowWindow(link.parent, state == 1 ? SW_SHOWMAXIMIZED : state == 2 ? SW_MINIMIZE : SW_RESTORE);
}

}  // namespace

WebViewWindowShape moduleShape(const win32_internal::WindowShape& shape)
{
  return {shape.rect.left, shape.rect.top, shape.clientWidth, shape.clientHeight,
          shape.visible,   shape.maximized, shape.minimized};
}

void pairWindows(const std::shared_ptr<GtkPageLink>& link)
{
  {
    const std::lock_guard lock(pagesMutex);
    pages[link->parent] = link;
  }
  const std::weak_ptr<GtkPageLink> weak = link;
  win32_internal::observeWindow(
      link->parent, {[weak](const win32_internal::WindowShape& shape) {
                       const std::shared_ptr<GtkPageLink> l = weak.lock();
                       if (!l || l->closed || l->applyingWindowChange)
                         return;
                       const WebViewWindowShape s = moduleShape(shape);
                       l->module->placeWindow(l->page, &s);
                     },
                     [weak] {
                       if (const std::shared_ptr<GtkPageLink> l = weak.lock())
                         closeGtkPage(*l);
                     }});
  if (const std::optional<win32_internal::WindowShape> shape = win32_internal::windowShape(link->parent)) {
    const WebViewWindowShape s = moduleShape(*shape);
    link->module->placeWindow(link->page, &s);
  }
}

void followGtkWindow(GtkPageLink& link, const GtkEvent& event)
{
  if (link.closed)
    return;
  link.applyingWindowChange = true;
  switch (event.kind) {
  case kWebViewWindowPlaced:
    followSize(link, event.width, event.height);
    break;
  case kWebViewWindowState:
    followState(link, event.number);
    break;
  case kWebViewWindowCloseRequest:
    PostMessageW(link.parent, WM_CLOSE, 0, 0);
    break;
  default:
    break;
  }
  link.applyingWindowChange = false;
}

void closeGtkPage(GtkPageLink& link)
{
  if (link.closed)
    return;
  {
    const std::lock_guard lock(pagesMutex);
    link.closed = true;
    if (const auto it = pages.find(link.parent); it != pages.end() && it->second.lock().get() == &link)
      pages.erase(it);
  }
  link.view = nullptr;
  win32_internal::observeWindow(link.parent, {});
  link.module->closePage(link.page);
}

void withPageOf(HWND window, const std::function<void(WebViewModulePage*)>& use)
{
  const std::lock_guard lock(pagesMutex);
  const auto it = window ? pages.find(window) : pages.end();
  const std::shared_ptr<GtkPageLink> link = it == pages.end() ? nullptr : it->second.lock();
  use(link && !link->closed ? link->page : nullptr);
}

}  // namespace webview_internal
