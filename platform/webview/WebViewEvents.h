#pragma once

// What both web view runtimes hand to the host's event handlers: the event arguments and the list
// of handlers an event is raised on. Internal to the web view stand-in.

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

}  // namespace webview_internal
