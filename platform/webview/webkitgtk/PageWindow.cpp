// The page's GTK window and the program's window it stands for: the program's placements are
// carried out here, and what the window manager or the player does to the window is reported.

#include "platform/webview/webkitgtk/Page.h"

#include <gdk/gdkx.h>

namespace webkitgtk {
namespace {

// Whether a window manager carries out maximize requests for the window's screen.
bool windowManagerMaximizes(GtkWidget* window)
{
  GdkScreen* screen = gtk_widget_get_screen(window);
  if (!GDK_IS_X11_SCREEN(screen))
    return true;
  return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

}  // namespace

void Page::connectWindowSignals()
{
  g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(onWindowState), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);
}

void Page::placeWindow(const WebViewWindowShape& shape)
{
  if (closed_)
    return;
  shape_ = shape;
  GtkWindow* window = GTK_WINDOW(window_);
  if (!shape.visible) {
    gtk_widget_hide(window_);
    return;
  }
  if (shape.minimized) {
    gtk_window_iconify(window);
  } else {
    if (reportedState_ == 2)
      gtk_window_deiconify(window);
    if (shape.maximized && !isMaximized()) {
      maximize();
    } else if (!shape.maximized && isMaximized()) {
      restore();
    } else if (!shape.maximized) {
      int width = 0;
      int height = 0;
      gtk_window_get_size(window, &width, &height);
      if (shape.width > 0 && shape.height > 0 && (width != shape.width || height != shape.height))
        gtk_window_resize(window, shape.width, shape.height);
    }
  }
  if (!gtk_widget_get_visible(window_))
    gtk_widget_show(window_);
}

bool Page::isMaximized() const
{
  return selfMaximized_ || gtk_window_is_maximized(GTK_WINDOW(window_));
}

void Page::maximize()
{
  GtkWindow* window = GTK_WINDOW(window_);
  if (windowManagerMaximizes(window_)) {
    gtk_window_maximize(window);
    return;
  }
  gtk_window_get_position(window, &normalPlace_.x, &normalPlace_.y);
  gtk_window_get_size(window, &normalPlace_.width, &normalPlace_.height);
  GdkRectangle area{};
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* monitor = gtk_widget_get_window(window_)
                            ? gdk_display_get_monitor_at_window(display, gtk_widget_get_window(window_))
                            : gdk_display_get_primary_monitor(display);
  if (!monitor)
    monitor = gdk_display_get_monitor(display, 0);
  gdk_monitor_get_workarea(monitor, &area);
  gtk_window_move(window, area.x, area.y);
  gtk_window_resize(window, area.width, area.height);
  selfMaximized_ = true;
}

void Page::restore()
{
  GtkWindow* window = GTK_WINDOW(window_);
  if (!selfMaximized_) {
    gtk_window_unmaximize(window);
    return;
  }
  selfMaximized_ = false;
  gtk_window_move(window, normalPlace_.x, normalPlace_.y);
  gtk_window_resize(window, normalPlace_.width, normalPlace_.height);
}

gboolean Page::onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer page)
{
  Page& p = *static_cast<Page*>(page);
  if (!p.closed_)
    p.report({.kind = kWebViewWindowPlaced, .x = event->x, .y = event->y, .width = event->width, .height = event->height});
  return FALSE;
}

gboolean Page::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer page)
{
  Page& p = *static_cast<Page*>(page);
  const GdkWindowState state = event->new_window_state;
  const int reported = (state & GDK_WINDOW_STATE_ICONIFIED)    ? 2
                       : (state & GDK_WINDOW_STATE_MAXIMIZED) ? 1
                                                              : 0;
  if (!p.closed_ && reported != p.reportedState_) {
    p.reportedState_ = reported;
    p.report({.kind = kWebViewWindowState, .number = reported});
  }
  return FALSE;
}

gboolean Page::onDelete(GtkWidget*, GdkEvent*, gpointer page)
{
  Page& p = *static_cast<Page*>(page);
  if (!p.closed_)
    p.report({.kind = kWebViewWindowCloseRequest});
  // The program decides: its window's close destroys this one.
  return TRUE;
}

}  // namespace webkitgtk
