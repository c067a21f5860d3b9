// The WebView2 objects of the WebKitGTK runtime: each call goes to the module, and the module's
// events come back to the window's thread, where they complete calls and raise the view's events.

#include "platform/webview/GtkPageLink.h"
#include "platform/webview/GtkRuntime.h"
#include "platform/webview/WebViewEvents.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Utf8Text.h"

#include <map>
#include <optional>

namespace webview_internal {

using Microsoft::WRL::Make;

namespace {

class GtkSettings final : public RefCounted<ICoreWebView2Settings> {
public:
  explicit GtkSettings(std::shared_ptr<GtkPageLink> link) : link_(std::move(link)) {}

  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL on) override
  {
    if (!link_->closed)
      link_->module->setContextMenus(link_->page, on != FALSE);
    return S_OK;
  }
  // WebKitGTK shows neither a status bar nor a zoom control.
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL on) override
  {
    if (!link_->closed)
      link_->module->setDevTools(link_->page, on != FALSE);
    return S_OK;
  }

private:
  std::shared_ptr<GtkPageLink> link_;
};

}  // namespace

class GtkView final : public ViewBase {
public:
  explicit GtkView(std::shared_ptr<GtkPageLink> link) : ViewBase(Make<GtkSettings>(link)), link_(std::move(link)) {}
  ~GtkView() override
  {
    if (link_->view == this)
      link_->view = nullptr;
  }

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override
  {
    *uri = CoTaskMemStrDup(win32_internal::widen(source_).c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override
  {
    if (link_->closed)
      return kInvalidState;
    link_->module->addStartScript(link_->page, win32_internal::narrow(orEmpty(script)).c_str());
    if (handler) {
      ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> h(handler);
      const std::wstring id = L"script-" + std::to_wstring(++scripts_);
      win32_internal::postTaskToWindowThread(link_->parent, [h, id] { h->Invoke(S_OK, id.c_str()); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override
  {
    if (link_->closed)
      return kInvalidState;
    link_->module->navigate(link_->page, win32_internal::narrow(orEmpty(uri)).c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override
  {
    if (link_->closed)
      return kInvalidState;
    std::int64_t request = 0;
    if (handler) {
      request = nextRequest_++;
      scriptHandlers_.emplace(request, handler);
    }
    link_->module->executeScript(link_->page, win32_internal::narrow(orEmpty(script)).c_str(), request);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT format, IStream* stream,
                                           ICoreWebView2CapturePreviewCompletedHandler* handler) override
  {
    if (link_->closed)
      return kInvalidState;
    if (!stream || !handler)
      return E_INVALIDARG;
    if (format != COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG)
      return E_NOTIMPL;
    const std::int64_t request = nextRequest_++;
    captures_.emplace(request, Capture{stream, handler});
    link_->module->capture(link_->page, request);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override
  {
    if (link_->closed)
      return kInvalidState;
    link_->module->postMessage(link_->page, win32_internal::narrow(orEmpty(message)).c_str());
    return S_OK;
  }

  // An event of the page, on the window thread.
  void handle(const GtkEvent& event)
  {
    source_ = event.source;
    switch (event.kind) {
    case kWebViewNavigationStarting: {
      ComPtr<StartingArgs> args = Make<StartingArgs>(win32_internal::widen(event.text));
      startingHandlers_.raise(this, args.Get());
      if (!link_->closed)
        link_->module->decideNavigation(link_->page, event.number, !args->cancelled);
      break;
    }
    case kWebViewNavigationCompleted:
      completedHandlers_.raise(this, Make<CompletedArgs>(event.number != 0).Get());
      break;
    case kWebViewMessage: {
      std::optional<std::wstring> text;
      if (event.hasText)
        text = win32_internal::widen(event.text);
      messageHandlers_.raise(this, Make<MessageArgs>(win32_internal::widen(event.source), text).Get());
      break;
    }
    case kWebViewScriptDone:
      if (const auto it = scriptHandlers_.find(event.number); it != scriptHandlers_.end()) {
        const ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> h = it->second;
        scriptHandlers_.erase(it);
        h->Invoke(event.hasText ? S_OK : E_FAIL, event.hasText ? win32_internal::widen(event.text).c_str() : L"null");
      }
      break;
    case kWebViewCaptureDone:
      if (const auto it = captures_.find(event.number); it != captures_.end()) {
        const Capture capture = it->second;
        captures_.erase(it);
        HRESULT result = event.hasData ? S_OK : E_FAIL;
        if (event.hasData)
          result = capture.stream->Write(event.data.data(), static_cast<ULONG>(event.data.size()), nullptr);
        capture.handler->Invoke(result);
      }
      break;
    default:
      break;
    }
  }

private:
  struct Capture {
    ComPtr<IStream> stream;
    ComPtr<ICoreWebView2CapturePreviewCompletedHandler> handler;
  };

  std::shared_ptr<GtkPageLink> link_;
  std::string source_;
  int scripts_ = 0;
  std::int64_t nextRequest_ = 1;
  std::map<std::int64_t, ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>> scriptHandlers_;
  std::map<std::int64_t, Capture> captures_;
};

namespace {

class GtkController final : public ControllerState<GtkView> {
public:
  GtkController(std::shared_ptr<GtkPageLink> link, ComPtr<GtkView> view)
      : ControllerState(std::move(view)), link_(std::move(link))
  {
  }
  // A controller let go of without Close closes its page all the same.
  ~GtkController() override { closeGtkPage(*link_); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
  {
    if (riid == ICoreWebView2Controller::iid())
      return ControllerState::QueryInterface(ICoreWebView2Controller2::iid(), object);
    return ControllerState::QueryInterface(riid, object);
  }
  // Kept only: the view always fills the GTK window, whose content area is the host window's client
  // area.
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override
  {
    bounds_ = bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override
  {
    if (zoom <= 0)
      return E_INVALIDARG;
    zoom_ = zoom;
    if (!link_->closed)
      link_->module->setZoom(link_->page, zoom);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override
  {
    closeGtkPage(*link_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override
  {
    if (!link_->closed)
      link_->module->setBackground(link_->page, color.R, color.G, color.B, color.A);
    return S_OK;
  }

private:
  std::shared_ptr<GtkPageLink> link_;
};

// On the window thread: the page exists, its objects are made and the host's window is paired
// with the GTK window.
void pageCreated(const std::shared_ptr<GtkPageLink>& link,
                 const ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>& handler)
{
  if (link->closed || !IsWindow(link->parent)) {
    closeGtkPage(*link);
    handler->Invoke(E_FAIL, nullptr);
    return;
  }
  ComPtr<GtkView> view = Make<GtkView>(link);
  link->view = view.Get();
  ComPtr<GtkController> controller = Make<GtkController>(link, view);
  // The host window may have changed while the page was being made.
  pairWindows(link);
  handler->Invoke(S_OK, controller.Get());
}

// What the module's sink carries: the page's link, and the creation handler until the page exists.
struct SinkContext {
  std::shared_ptr<GtkPageLink> link;
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> created;
};

// On the GTK thread: the event is copied and handled on the window thread, in the order the
// module reported it.
void onModuleEvent(void* context, const WebViewEvent* event) noexcept
{
  auto* sink = static_cast<SinkContext*>(context);
  if (event->kind == kWebViewClosed) {
    delete sink;
    return;
  }
  GtkEvent copy{event->kind, event->number};
  copy.hasText = event->text != nullptr;
  copy.text = event->text ? event->text : "";
  copy.source = event->source ? event->source : "";
  copy.hasData = event->data != nullptr;
  if (event->data)
    copy.data.assign(event->data, event->data + event->size);
  copy.x = event->x;
  copy.y = event->y;
  copy.width = event->width;
  copy.height = event->height;
  std::shared_ptr<GtkPageLink> link = sink->link;
  if (event->kind == kWebViewCreated) {
    win32_internal::postTaskToWindowThread(link->parent,
                                           [link, handler = std::move(sink->created)] { pageCreated(link, handler); });
    return;
  }
  win32_internal::postTaskToWindowThread(link->parent, [link, copy = std::move(copy)] {
    if (copy.kind == kWebViewWindowPlaced || copy.kind == kWebViewWindowState || copy.kind == kWebViewWindowCloseRequest) {
      followGtkWindow(*link, copy);
    } else if (link->view && !link->closed) {
      const ComPtr<GtkView> view(link->view);
      view->handle(copy);
    }
  });
}

class GtkEnvironment final : public RefCounted<ICoreWebView2Environment> {
public:
  GtkEnvironment(const WebViewModuleTable* module, std::string userDataFolder, bool autoplay)
      : module_(module), userDataFolder_(std::move(userDataFolder)), autoplay_(autoplay)
  {
  }

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override
  {
    const std::optional<win32_internal::WindowShape> shape = win32_internal::windowShape(parent);
    if (!handler || !shape)
      return E_INVALIDARG;
    auto link = std::make_shared<GtkPageLink>(module_, parent);
    const std::string title = win32_internal::narrow(shape->title);
    const WebViewPageOptions options{title.c_str(), userDataFolder_.c_str(), autoplay_, moduleShape(*shape)};
    link->page = module_->createPage(&options, onModuleEvent, new SinkContext{link, handler});
    return S_OK;
  }

private:
  const WebViewModuleTable* module_;
  std::string userDataFolder_;
  bool autoplay_;
};

}  // namespace

HRESULT createGtkEnvironment(LPCWSTR userDataFolder, const std::wstring& arguments,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)
{
  const WebViewModuleTable* module = gtkModule();
  if (!module)
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  // The one browser argument the host gives: media may play before the player touches the page.
  const bool autoplay = arguments.find(L"--autoplay-policy=no-user-gesture-required") != std::wstring::npos;
  ComPtr<ICoreWebView2Environment> environment =
      Make<GtkEnvironment>(module, win32_internal::narrow(orEmpty(userDataFolder)), autoplay);
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> h(handler);
  win32_internal::postTaskToCurrentThread([h, environment] { h->Invoke(S_OK, environment.Get()); });
  return S_OK;
}

}  // namespace webview_internal
