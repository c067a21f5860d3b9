#pragma once

// What both web view runtimes hand to the host's event handlers: the event arguments, the list of
// handlers an event is raised on, a view's settings and events,
// and a controller's state. Internal to the web view stand-in.

#include "platform/webview/WebView2.h"
#include "platform/win32/Wrl.h"

#include <optional>
#include <string>
#include <vector>

namespace webview_internal {

using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Details::RefCounted;

inline std::wstring orEmpty(LPCWSTR text)
{
  return text ? text : L"";
}

class MessageArgs final : public RefCounted<ICoreWebView2WebMessageReceivedEventArgs> {
public:
  // No text: the page posted a value that is not a string.
  MessageArgs(std::wstring source, std::optional<std::wstring> text) : source_(std::move(source)), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override
  {
    *source = CoTaskMemStrDup(source_.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) override
  {
    *message = nullptr;
    if (!text_)
      return E_INVALIDARG;
    *message = CoTaskMemStrDup(text_->c_str());
    return S_OK;
  }

private:
  std::wstring source_;
  std::optional<std::wstring> text_;
};

class CompletedArgs final : public RefCounted<ICoreWebView2NavigationCompletedEventArgs> {
public:
  explicit CompletedArgs(bool success) : success_(success) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override
  {
    *success = success_ ? TRUE : FALSE;
    return S_OK;
  }

private:
  bool success_;
};

class StartingArgs final : public RefCounted<ICoreWebView2NavigationStartingEventArgs> {
public:
  explicit StartingArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override
  {
    *uri = CoTaskMemStrDup(uri_.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override
  {
    cancelled = cancel != FALSE;
    return S_OK;
  }
  bool cancelled = false;

private:
  std::wstring uri_;
};

// The handlers added for one event, raised in the order they were added; they are never removed.
template <class Handler>
class HandlerList {
public:
  HRESULT add(Handler* handler, EventRegistrationToken* token)
  {
    if (!handler)
      return E_INVALIDARG;
    handlers_.emplace_back(handler);
    if (token)
      token->value = static_cast<std::int64_t>(handlers_.size());
    return S_OK;
  }
  // A handler may add another while the event is raised; that one hears the next event.
  template <class... Args>
  void raise(Args... args)
  {
    for (const auto& h : std::vector(handlers_))
      h->Invoke(args...);
  }

private:
  std::vector<ComPtr<Handler>> handlers_;
};

// A view's settings object and its three events, as both runtimes' views have them.
class ViewBase : public RefCounted<ICoreWebView2> {
public:
  explicit ViewBase(ComPtr<ICoreWebView2Settings> settings) : settings_(std::move(settings)) {}
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override
  {
    *settings = settings_.Get();
    settings_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override
  {
    return messageHandlers_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override
  {
    return startingHandlers_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                    EventRegistrationToken* token) override
  {
    return completedHandlers_.add(handler, token);
  }

protected:
  ComPtr<ICoreWebView2Settings> settings_;
  HandlerList<ICoreWebView2WebMessageReceivedEventHandler> messageHandlers_;
  HandlerList<ICoreWebView2NavigationStartingEventHandler> startingHandlers_;
  HandlerList<ICoreWebView2NavigationCompletedEventHandler> completedHandlers_;
};

// A controller's view, bounds and zoom, as both runtimes' controllers hand them out.
template <class View>
class ControllerState : public RefCounted<ICoreWebView2Controller2> {
public:
  explicit ControllerState(ComPtr<View> view) : view_(std::move(view)) {}
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override
  {
    *view = view_.Get();
    view_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override
  {
    *bounds = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override
  {
    *zoom = zoom_;
    return S_OK;
  }

protected:
  ComPtr<View> view_;
  RECT bounds_{};
  double zoom_ = 1.0;
};

// What a closed view answers to every call.
inline constexpr HRESULT kInvalidState = static_cast<HRESULT>(0x8007139Fu);

}  // namespace webview_internal
