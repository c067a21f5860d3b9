#pragma once

#include "platform/webview/WebViewModule.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <string>

// One page of the module: a WebKit view filling a GTK window that stands for the program's own
// window. Lives on the GTK thread; the entry table hands every call over to it there.
namespace webkitgtk {

class Page {
public:
  Page(const WebViewPageOptions& options, WebViewEventSink sink, void* context);
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Makes the window and the view and reports kWebViewCreated.
  void create();
  // Destroys the window and the view, refuses the navigations still waiting for an answer and
  // reports kWebViewClosed. The page deletes itself once no callback of WebKit is outstanding.
  void close();

  void addStartScript(const std::string& script);
  void navigate(const std::string& address);
  void decideNavigation(std::int64_t decision, bool allow);
  void executeScript(const std::string& script, std::int64_t request);
  void postMessage(const std::string& text);
  void capture(std::int64_t request);
  void setZoom(double zoom);
  void setBackground(const GdkRGBA& colour);
  void setContextMenus(bool enabled);
  void setDevTools(bool enabled);
  void placeWindow(const WebViewWindowShape& shape);
  // The page's window, or null once the page is closed.
  GtkWindow* window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }

private:
  struct Reply;

  ~Page() = default;
  void report(WebViewEvent event);
  std::string address() const;
  // Counts a WebKit callback that will come back to the page.
  Reply* expectReply(std::int64_t request);
  // The callback came back; false when the page was closed meanwhile (and is gone when it was the
  // last one).
  static bool takeReply(Reply* reply, Page** page, std::int64_t* request);

  void connectViewSignals();
  void connectWindowSignals();
  bool isMaximized() const;
  void maximize();
  void restore();

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer page);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer page);
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* address, GError*, gpointer page);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer page);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer page);
  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer page);
  static void onScriptDone(GObject* view, GAsyncResult* result, gpointer reply);
  static void onSnapshot(GObject* view, GAsyncResult* result, gpointer reply);
  static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer page);
  static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer page);
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer page);

  WebViewEventSink sink_;
  void* context_;
  std::string title_;
  std::string userDataFolder_;
  bool autoplay_;
  WebViewWindowShape shape_;

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::map<std::int64_t, WebKitPolicyDecision*> decisions_;
  std::int64_t nextDecision_ = 1;
  int outstanding_ = 0;
  bool closed_ = false;
  bool loadFailed_ = false;
  bool contextMenus_ = true;
  int reportedState_ = 0;
  // Without a window manager that maximizes, the window takes its monitor's work area itself and
  // keeps its normal place here.
  bool selfMaximized_ = false;
  GdkRectangle normalPlace_{};
};

}  // namespace webkitgtk
