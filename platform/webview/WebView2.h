#pragma once

// The part of the WebView2 interface the launcher uses: environment and controller creation,
// the view's settings, start-up scripts, navigation, web messages, script execution and the
// picture of the page. Completion handlers and events arrive on the window's thread through its
// message loop.
//
// The runtime is WebKitGTK, in the module libtalvoro-webview.so beside the program (GtkRuntime.h);
// tests install a scripted runtime in its place (WebViewTest.h). When the module cannot be loaded
// or GTK cannot open the display, creating the environment fails the way it does on a machine
// without the runtime, and runtimeProblem (WebViewRuntime.h) says why.

#include "platform/win32/Com.h"

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;

struct EventRegistrationToken {
  std::int64_t value;
};

struct COREWEBVIEW2_COLOR {
  BYTE A, R, G, B;
};

enum COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT {
  COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG = 0,
  COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG = 1,
};

#define WEBVIEW_INTERFACE(Name, Base) struct Name : Base { static const IID& iid();
#define WEBVIEW_HANDLER(Name, ...)                                         \
  struct Name : IUnknown {                                                 \
    static const IID& iid();                                               \
    using InvokeSignature = HRESULT(__VA_ARGS__);                          \
    virtual HRESULT STDMETHODCALLTYPE Invoke(__VA_ARGS__) = 0;             \
  };

WEBVIEW_HANDLER(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*)
WEBVIEW_HANDLER(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*)
WEBVIEW_HANDLER(ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*)
WEBVIEW_HANDLER(ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*)
WEBVIEW_HANDLER(ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*)
WEBVIEW_HANDLER(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR)
WEBVIEW_HANDLER(ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR)
WEBVIEW_HANDLER(ICoreWebView2CapturePreviewCompletedHandler, HRESULT)

WEBVIEW_INTERFACE(ICoreWebView2EnvironmentOptions, IUnknown)
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
};

WEBVIEW_INTERFACE(ICoreWebView2Environment, IUnknown)
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
};

WEBVIEW_INTERFACE(ICoreWebView2Controller, IUnknown)
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

WEBVIEW_INTERFACE(ICoreWebView2Controller2, ICoreWebView2Controller)
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) = 0;
};

WEBVIEW_INTERFACE(ICoreWebView2Settings, IUnknown)
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;
};

WEBVIEW_INTERFACE(ICoreWebView2Settings9, ICoreWebView2Settings)
  virtual HRESULT STDMETHODCALLTYPE put_IsNonClientRegionSupportEnabled(BOOL enabled) = 0;
};

WEBVIEW_INTERFACE(ICoreWebView2WebMessageReceivedEventArgs, IUnknown)
  // The address of the document that posted the message.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  // Fails with E_INVALIDARG when the page posted something other than a string.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) = 0;
};

WEBVIEW_INTERFACE(ICoreWebView2NavigationCompletedEventArgs, IUnknown)
  virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) = 0;
};

WEBVIEW_INTERFACE(ICoreWebView2NavigationStartingEventArgs, IUnknown)
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};

WEBVIEW_INTERFACE(ICoreWebView2, IUnknown)
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                            EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT format, IStream* stream,
                                                   ICoreWebView2CapturePreviewCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) = 0;
};

#undef WEBVIEW_INTERFACE
#undef WEBVIEW_HANDLER

HRESULT CreateCoreWebView2EnvironmentWithOptions(LPCWSTR browserFolder, LPCWSTR userDataFolder,
                                                 ICoreWebView2EnvironmentOptions* options,
                                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// A new options object for CreateCoreWebView2EnvironmentWithOptions, held by the caller.
HRESULT CreateCoreWebView2EnvironmentOptions(ICoreWebView2EnvironmentOptions** options);
