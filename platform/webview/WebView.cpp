// The scripted web view runtime that tests install: the objects it hands out record what the host
// asks of them and raise their events through the window thread's message loop. Without it,
// environments come from the WebKitGTK runtime.

#include "platform/webview/AddressParsing.h"
#include "platform/webview/GtkRuntime.h"
#include "platform/webview/WebViewEvents.h"
#include "platform/webview/WebViewTest.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Wrl.h"

#include <mutex>
#include <vector>

using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Make;
using Microsoft::WRL::Details::RefCounted;
using webview_internal::CompletedArgs;
using webview_internal::kInvalidState;
using webview_internal::MessageArgs;
using webview_internal::orEmpty;
using webview_internal::StartingArgs;
using webview_internal::ViewBase;

#define DEFINE_IID(Name, n)                                               \
  const IID& Name::iid()                                                  \
  {                                                                       \
    static constexpr IID id{0x7E500000u + (n), 0x57A4, 0x4D00, {}};       \
    return id;                                                            \
  }
DEFINE_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, 1)
DEFINE_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, 2)
DEFINE_IID(ICoreWebView2WebMessageReceivedEventHandler, 3)
DEFINE_IID(ICoreWebView2NavigationCompletedEventHandler, 4)
DEFINE_IID(ICoreWebView2NavigationStartingEventHandler, 5)
DEFINE_IID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, 6)
DEFINE_IID(ICoreWebView2ExecuteScriptCompletedHandler, 7)
DEFINE_IID(ICoreWebView2CapturePreviewCompletedHandler, 8)
DEFINE_IID(ICoreWebView2EnvironmentOptions, 9)
DEFINE_IID(ICoreWebView2Environment, 10)
DEFINE_IID(ICoreWebView2Controller, 11)
DEFINE_IID(ICoreWebView2Controller2, 12)
DEFINE_IID(ICoreWebView2Settings, 13)
DEFINE_IID(ICoreWebView2Settings9, 14)
DEFINE_IID(ICoreWebView2WebMessageReceivedEventArgs, 15)
DEFINE_IID(ICoreWebView2NavigationCompletedEventArgs, 16)
DEFINE_IID(ICoreWebView2NavigationStartingEventArgs, 17)
DEFINE_IID(ICoreWebView2, 18)
#undef DEFINE_IID

namespace {

class View;

struct State {
  std::mutex mutex;
  bool installed = false;
  webview_test::Runtime runtime;
  webview_test::Record record;
  ComPtr<View> view;  // the view events are raised on
};

State& state()
{
  static State s;
  return s;
}

template <class F>
auto withRecord(F f)
{
  std::lock_guard<std::mutex> lock(state().mutex);
  return f(state().record);
}

class Options final : public RefCounted<ICoreWebView2EnvironmentOptions> {
public:
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override
  {
    *value = CoTaskMemStrDup(arguments_.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override
  {
    arguments_ = orEmpty(value);
    return S_OK;
  }

private:
  std::wstring arguments_;
};

class Settings final : public RefCounted<ICoreWebView2Settings9> {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
  {
    const bool offer9 = withRecord([](auto&) { return state().runtime.offerSettings9; });
    if (riid == ICoreWebView2Settings::iid() || (offer9 && riid == ICoreWebView2Settings9::iid()) ||
        riid == IUnknown::iid()) {
      *object = static_cast<ICoreWebView2Settings9*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL on) override { return set(&webview_test::Record::contextMenus, on); }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL on) override { return set(&webview_test::Record::statusBar, on); }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL on) override { return set(&webview_test::Record::zoomControl, on); }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL on) override { return set(&webview_test::Record::devTools, on); }
  HRESULT STDMETHODCALLTYPE put_IsNonClientRegionSupportEnabled(BOOL on) override
  {
    return set(&webview_test::Record::nonClientRegion, on);
  }

private:
  static HRESULT set(std::optional<bool> webview_test::Record::*field, BOOL on)
  {
    withRecord([&](webview_test::Record& r) { r.*field = on != FALSE; });
    return S_OK;
  }
};

class View final : public ViewBase {
public:
  explicit View(HWND parent) : ViewBase(Make<Settings>()), parent_(parent) {}

  HWND parent() const { return parent_; }
  void close() { closed_ = true; }

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override
  {
    *uri = CoTaskMemStrDup(withRecord([](auto& r) { return r.source; }).c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override
  {
    withRecord([&](auto& r) { r.initScripts.push_back(orEmpty(script)); });
    if (handler) {
      ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> h(handler);
      later([h] { h->Invoke(S_OK, L"script-1"); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override
  {
    if (closed_)
      return kInvalidState;
    withRecord([&](auto& r) { r.navigations.push_back(orEmpty(uri)); });
    ComPtr<View> self(this);
    const std::wstring target = orEmpty(uri);
    later([self, target] { self->startNavigation(target); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override
  {
    if (closed_)
      return kInvalidState;
    withRecord([&](auto& r) { r.executedScripts.push_back(orEmpty(script)); });
    if (handler) {
      ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> h(handler);
      later([h] { h->Invoke(S_OK, L"null"); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT /*format*/, IStream* stream,
                                           ICoreWebView2CapturePreviewCompletedHandler* handler) override
  {
    if (closed_)
      return kInvalidState;
    if (!stream || !handler)
      return E_INVALIDARG;
    const auto [result, picture] = withRecord([](auto& r) {
      ++r.captures;
      return std::pair(state().runtime.captureResult, state().runtime.capturePicture);
    });
    ComPtr<IStream> s(stream);
    ComPtr<ICoreWebView2CapturePreviewCompletedHandler> h(handler);
    later([s, h, result = result, picture = picture] {
      if (SUCCEEDED(result))
        s->Write(picture.data(), static_cast<ULONG>(picture.size()), nullptr);
      h->Invoke(result);
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override
  {
    if (closed_)
      return kInvalidState;
    withRecord([&](auto& r) { r.posted.push_back(orEmpty(message)); });
    return S_OK;
  }

  // Page side, on the window thread. The engine reports every address in the form it parsed.
  void startNavigation(const std::wstring& address)
  {
    if (closed_)
      return;
    const std::wstring uri = webview_internal::parsedAddress(address);
    ComPtr<StartingArgs> args = Make<StartingArgs>(uri);
    startingHandlers_.raise(this, args.Get());
    if (args->cancelled) {
      complete(false);
      return;
    }
    withRecord([&](auto& r) { r.source = uri; });
  }
  void complete(bool success)
  {
    if (closed_)
      return;
    ComPtr<CompletedArgs> args = Make<CompletedArgs>(success);
    completedHandlers_.raise(this, args.Get());
  }
  void message(const std::optional<std::wstring>& text, const std::wstring& from)
  {
    if (closed_)
      return;
    const std::wstring source =
        from.empty() ? withRecord([](auto& r) { return r.source; }) : webview_internal::parsedAddress(from);
    ComPtr<MessageArgs> args = Make<MessageArgs>(source, text);
    messageHandlers_.raise(this, args.Get());
  }

private:
  void later(std::function<void()> task) { win32_internal::postTaskToWindowThread(parent_, std::move(task)); }

  HWND parent_;
  bool closed_ = false;
};

class Controller final : public webview_internal::ControllerState<View> {
public:
  explicit Controller(ComPtr<View> view) : ControllerState(std::move(view)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
  {
    const bool offer2 = withRecord([](auto&) { return state().runtime.offerController2; });
    if (riid == ICoreWebView2Controller::iid() || (offer2 && riid == ICoreWebView2Controller2::iid()) ||
        riid == IUnknown::iid()) {
      *object = static_cast<ICoreWebView2Controller2*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override
  {
    bounds_ = bounds;
    withRecord([&](auto& r) { r.bounds.push_back(bounds); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override
  {
    zoom_ = zoom;
    withRecord([&](auto& r) { r.zooms.push_back(zoom); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override
  {
    view_->close();
    withRecord([](auto& r) { r.closed = true; });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override
  {
    withRecord([&](auto& r) { r.background = color; });
    return S_OK;
  }

private:
};

class Environment final : public RefCounted<ICoreWebView2Environment> {
public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override
  {
    if (!handler || !IsWindow(parent))
      return E_INVALIDARG;
    withRecord([&](auto& r) { r.parent = parent; });
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> h(handler);
    win32_internal::postTaskToWindowThread(parent, [h, parent] {
      const bool fail = withRecord([](auto&) { return state().runtime.failure == webview_test::Runtime::Failure::Controller; });
      if (fail || !IsWindow(parent)) {
        h->Invoke(E_FAIL, nullptr);
        return;
      }
      ComPtr<View> view = Make<View>(parent);
      ComPtr<Controller> controller = Make<Controller>(view);
      withRecord([&](auto& r) {
        r.controllerCreated = true;
        state().view = view;
      });
      h->Invoke(S_OK, controller.Get());
    });
    return S_OK;
  }
};

// Runs the action on the view's thread; false when there is no view.
template <class F>
bool onView(F action)
{
  ComPtr<View> view = withRecord([](auto&) { return state().view; });
  if (!view)
    return false;
  return win32_internal::postTaskToWindowThread(view->parent(), [view, action] { action(*view.Get()); });
}

}  // namespace

HRESULT CreateCoreWebView2EnvironmentOptions(ICoreWebView2EnvironmentOptions** options)
{
  if (!options)
    return E_POINTER;
  *options = Make<Options>().Detach();
  return S_OK;
}

HRESULT CreateCoreWebView2EnvironmentWithOptions(LPCWSTR browserFolder, LPCWSTR userDataFolder,
                                                 ICoreWebView2EnvironmentOptions* options,
                                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)
{
  if (!handler)
    return E_POINTER;
  std::wstring arguments;
  if (options) {
    LPWSTR text = nullptr;
    options->get_AdditionalBrowserArguments(&text);
    arguments = orEmpty(text);
    CoTaskMemFree(text);
  }
  using Failure = webview_test::Runtime::Failure;
  const auto [installed, failure] = withRecord([&](webview_test::Record& r) {
    ++r.environmentRequests;
    r.browserFolderGiven = browserFolder != nullptr;
    r.userDataFolder = orEmpty(userDataFolder);
    r.additionalArguments = arguments;
    return std::pair(state().installed, state().runtime.failure);
  });
  // Without a scripted runtime the environment is the WebKitGTK module's, when it can be loaded.
  if (!installed)
    return webview_internal::createGtkEnvironment(userDataFolder, arguments, handler);
  if (failure == Failure::EnvironmentAtOnce)
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> h(handler);
  win32_internal::postTaskToCurrentThread([h, failure = failure] {
    if (failure == Failure::EnvironmentCompletion) {
      h->Invoke(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr);
      return;
    }
    ComPtr<Environment> environment = Make<Environment>();
    h->Invoke(S_OK, environment.Get());
  });
  return S_OK;
}

namespace webview_test {

void install(const Runtime& runtime)
{
  std::lock_guard<std::mutex> lock(state().mutex);
  state().installed = true;
  state().runtime = runtime;
  state().record = {};
  state().view.Reset();
}

void uninstall()
{
  ComPtr<View> view;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().installed = false;
    state().runtime = {};
    state().record = {};
    view = std::move(state().view);
  }
}

Record record()
{
  return withRecord([](const Record& r) { return r; });
}

bool deliverWebMessage(const std::wstring& text, const std::wstring& source)
{
  return onView([text, source](View& view) { view.message(text, source); });
}

bool deliverNonStringMessage()
{
  return onView([](View& view) { view.message(std::nullopt, {}); });
}

bool completeNavigation(bool success)
{
  return onView([success](View& view) { view.complete(success); });
}

bool pageNavigates(const std::wstring& uri)
{
  return onView([uri](View& view) { view.startNavigation(uri); });
}

}  // namespace webview_test
