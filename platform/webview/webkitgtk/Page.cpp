// The page's WebKit view: its data folders and settings, start-up scripts, navigation decisions,
// messages both ways, scripts and pictures.

#include "platform/webview/webkitgtk/Page.h"

#include "platform/webview/webkitgtk/PageScripts.h"

#include <algorithm>
#include <cstdio>

namespace webkitgtk {

struct Page::Reply {
  Page* page;
  std::int64_t request;
};

Page::Page(const WebViewPageOptions& options, WebViewEventSink sink, void* context)
    : sink_(sink),
      context_(context),
      title_(options.title ? options.title : ""),
      userDataFolder_(options.userDataFolder ? options.userDataFolder : ""),
      autoplay_(options.autoplay),
      shape_(options.shape)
{
}

void Page::create()
{
  WebKitWebsiteDataManager* data =
      userDataFolder_.empty()
          ? webkit_website_data_manager_new_ephemeral()
          : webkit_website_data_manager_new("base-data-directory", userDataFolder_.c_str(), "base-cache-directory",
                                            (userDataFolder_ + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content_, kMessageHandlerName);
  g_signal_connect(content_, (std::string("script-message-received::") + kMessageHandlerName).c_str(),
                   G_CALLBACK(onScriptMessage), this);
  WebKitUserScript* shim = webkit_user_script_new(messageShimScript(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, shim);
  webkit_user_script_unref(shim);
  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_, nullptr));
  g_object_unref(context);

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_media_playback_requires_user_gesture(settings, !autoplay_);
  // Every new-window request reaches the create handler, which refuses and logs it; none is
  // dropped unseen by the pop-up rule.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  connectViewSignals();

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), title_.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), std::max(1, shape_.width), std::max(1, shape_.height));
  gtk_window_move(GTK_WINDOW(window_), shape_.x, shape_.y);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  connectWindowSignals();
  gtk_widget_show(GTK_WIDGET(view_));
  report({.kind = kWebViewCreated});
  placeWindow(shape_);
}

void Page::close()
{
  closed_ = true;
  for (const auto& [number, decision] : decisions_) {
    webkit_policy_decision_ignore(decision);
    g_object_unref(decision);
  }
  decisions_.clear();
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    webkit_user_content_manager_unregister_script_message_handler(content_, kMessageHandlerName);
    g_object_unref(content_);
    content_ = nullptr;
  }
  if (window_)
    gtk_widget_destroy(window_);
  window_ = nullptr;
  view_ = nullptr;
  report({.kind = kWebViewClosed});
  if (outstanding_ == 0)
    delete this;
}

void Page::report(WebViewEvent event)
{
  const std::string source = address();
  event.source = source.c_str();
  sink_(context_, &event);
}

std::string Page::address() const
{
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri ? uri : "";
}

Page::Reply* Page::expectReply(std::int64_t request)
{
  ++outstanding_;
  return new Reply{this, request};
}

bool Page::takeReply(Reply* reply, Page** page, std::int64_t* request)
{
  *page = reply->page;
  *request = reply->request;
  delete reply;
  Page& p = **page;
  --p.outstanding_;
  if (!p.closed_)
    return true;
  if (p.outstanding_ == 0)
    delete &p;
  return false;
}

void Page::addStartScript(const std::string& script)
{
  if (closed_)
    return;
  WebKitUserScript* user = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, user);
  webkit_user_script_unref(user);
}

void Page::navigate(const std::string& address)
{
  if (!closed_)
    webkit_web_view_load_uri(view_, address.c_str());
}

void Page::decideNavigation(std::int64_t decision, bool allow)
{
  const auto it = decisions_.find(decision);
  if (it == decisions_.end())
    return;
  if (allow)
    webkit_policy_decision_use(it->second);
  else
    webkit_policy_decision_ignore(it->second);
  g_object_unref(it->second);
  decisions_.erase(it);
}

void Page::executeScript(const std::string& script, std::int64_t request)
{
  if (closed_)
    return;
  if (request == 0) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    return;
  }
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, onScriptDone,
                                      expectReply(request));
}

void Page::postMessage(const std::string& text)
{
  // Before the shim has run (no page yet) the call fails in the page and the text is lost, as a
  // text handed over while no page is loaded is.
  if (!closed_)
    webkit_web_view_evaluate_javascript(view_, deliveryScript(text).c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

void Page::capture(std::int64_t request)
{
  if (closed_)
    return;
  webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               onSnapshot, expectReply(request));
}

void Page::setZoom(double zoom)
{
  if (!closed_)
    webkit_web_view_set_zoom_level(view_, zoom);
}

void Page::setBackground(const GdkRGBA& colour)
{
  if (!closed_)
    webkit_web_view_set_background_color(view_, &colour);
}

void Page::setContextMenus(bool enabled)
{
  contextMenus_ = enabled;
}

void Page::setDevTools(bool enabled)
{
  if (!closed_)
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view_), enabled);
}

void Page::connectViewSignals()
{
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
}

// Navigations of every frame wait for the program's answer, so that no frame can show a document
// the program refuses. New windows are refused in onCreate; responses take WebKit's default.
gboolean Page::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer page)
{
  Page& p = *static_cast<Page*>(page);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || p.closed_)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::int64_t number = p.nextDecision_++;
  p.decisions_.emplace(number, WEBKIT_POLICY_DECISION(g_object_ref(decision)));
  p.report({.kind = kWebViewNavigationStarting, .number = number, .text = uri ? uri : ""});
  return TRUE;
}

void Page::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer page)
{
  Page& p = *static_cast<Page*>(page);
  if (p.closed_)
    return;
  if (event == WEBKIT_LOAD_STARTED)
    p.loadFailed_ = false;
  // A failed load finishes too; its completion was reported by onLoadFailed.
  if (event == WEBKIT_LOAD_FINISHED && !p.loadFailed_)
    p.report({.kind = kWebViewNavigationCompleted, .number = 1});
}

gboolean Page::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer page)
{
  Page& p = *static_cast<Page*>(page);
  if (p.closed_)
    return FALSE;
  p.loadFailed_ = true;
  p.report({.kind = kWebViewNavigationCompleted, .number = 0});
  // No error page: it would be a document of its own in the view.
  return TRUE;
}

GtkWidget* Page::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer)
{
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::fprintf(stderr, "Web view: refused to open a new window for %s\n", uri ? uri : "");
  return nullptr;
}

gboolean Page::onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer page)
{
  return static_cast<Page*>(page)->contextMenus_ ? FALSE : TRUE;
}

void Page::onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer page)
{
  Page& p = *static_cast<Page*>(page);
  if (p.closed_)
    return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    p.report({.kind = kWebViewMessage});
    return;
  }
  char* text = jsc_value_to_string(value);
  p.report({.kind = kWebViewMessage, .text = text});
  g_free(text);
}

void Page::onScriptDone(GObject* view, GAsyncResult* result, gpointer reply)
{
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  char* json = value ? jsc_value_to_json(value, 0) : nullptr;
  Page* page = nullptr;
  std::int64_t request = 0;
  if (takeReply(static_cast<Reply*>(reply), &page, &request))
    page->report({.kind = kWebViewScriptDone, .number = request, .text = value ? (json ? json : "null") : nullptr});
  g_free(json);
  if (value)
    g_object_unref(value);
  g_clear_error(&error);
}

void Page::onSnapshot(GObject* view, GAsyncResult* result, gpointer reply)
{
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  std::string png;
  if (surface) {
    const auto append = [](void* out, const unsigned char* data, unsigned int size) {
      static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), size);
      return CAIRO_STATUS_SUCCESS;
    };
    if (cairo_surface_write_to_png_stream(surface, append, &png) != CAIRO_STATUS_SUCCESS)
      png.clear();
    cairo_surface_destroy(surface);
  }
  Page* page = nullptr;
  std::int64_t request = 0;
  if (takeReply(static_cast<Reply*>(reply), &page, &request))
    page->report({.kind = kWebViewCaptureDone,
                  .number = request,
                  .data = png.empty() ? nullptr : reinterpret_cast<const unsigned char*>(png.data()),
                  .size = png.size()});
}

}  // namespace webkitgtk
