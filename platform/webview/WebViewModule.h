#pragma once

// The plain C interface of the web view module libtalvoro-webview.so, which shows pages with
// WebKitGTK on a GTK thread of its own. The program and the module each carry their own C++
// runtime, so only C types cross between them and no exception does.
//
// Every call returns at once; what it asks for is done on the GTK thread, in the order of the
// calls. What happens there comes back as events, which the module reports on the GTK thread.

#include <cstddef>
#include <cstdint>

extern "C" {

struct WebViewModulePage;  // one page view in a window of its own

enum WebViewEventKind {
  // The window and its view exist.
  kWebViewCreated,
  // A frame of the page is about to load text (an address); answer with decideNavigation and the
  // number. The load waits for the answer.
  kWebViewNavigationStarting,
  // The top frame's load ended: number 1 when it succeeded, 0 when it failed.
  kWebViewNavigationCompleted,
  // The page posted a message: text the string, or null for a value that is not a string.
  kWebViewMessage,
  // A script of executeScript with a request number ended: text its result as JSON, or null when
  // it failed.
  kWebViewScriptDone,
  // A capture ended: data and size the PNG bytes, or null when there is no picture.
  kWebViewCaptureDone,
  // The window's content area was placed: x, y, width and height in screen pixels.
  kWebViewWindowPlaced,
  // The window's state changed through the window manager: number 0 normal, 1 maximized,
  // 2 minimized.
  kWebViewWindowState,
  // The window was asked to close (its close button, or the window manager's delete request). It
  // stays open until closePage.
  kWebViewWindowCloseRequest,
  // The page is closed; no event of it follows.
  kWebViewClosed,
};

struct WebViewEvent {
  WebViewEventKind kind;
  std::int64_t number;
  const char* text;    // UTF-8
  const char* source;  // the address the view shows, UTF-8
  const unsigned char* data;
  std::size_t size;
  int x, y, width, height;
};

// Called on the GTK thread with the context given to createPage; the event's texts and bytes are
// valid only during the call.
using WebViewEventSink = void (*)(void* context, const WebViewEvent* event) noexcept;

// The place and state of the window that the page's window stands for.
struct WebViewWindowShape {
  int x, y;                   // the window's position
  int width, height;          // its client area, which the page fills
  bool visible, maximized, minimized;
};

struct WebViewPageOptions {
  const char* title;           // the window's title, UTF-8
  const char* userDataFolder;  // the base of the page's stored data and cache
  bool autoplay;               // media may play without a user gesture
  WebViewWindowShape shape;
};

// A file type of the file-open dialog: its name and its patterns as the system's dialogs take
// them, separated by semicolons ("*.iso;*.bin"), matched regardless of case, "*.*" matching every
// name.
struct WebViewFileType {
  const char* name;
  const char* patterns;
};

struct WebViewOpenFileRequest {
  const char* title;  // UTF-8
  const WebViewFileType* types;
  std::size_t typeCount;
  const char* folder;  // the folder it opens in, or null for the dialog's default
  bool localOnly;      // only files of the local file system may be chosen
};

// Called on the GTK thread once the dialog has closed: path the chosen file, or null when the
// player cancelled.
using WebViewFileChosen = void (*)(void* context, const char* path) noexcept;

enum WebViewMessageIcon {
  kWebViewMessageNoIcon,
  kWebViewMessageError,
  kWebViewMessageInformation,
};

// Called on the GTK thread once the message dialog has closed.
using WebViewMessageClosed = void (*)(void* context) noexcept;

struct WebViewModuleTable {
  // Starts the GTK thread and opens the display, once for the process; false with the reason
  // (written into reason, cut to its size) when GTK cannot open the display.
  bool (*start)(char* reason, std::size_t reasonSize) noexcept;
  // Creates a page in a window of its own; events go to the sink until kWebViewClosed.
  WebViewModulePage* (*createPage)(const WebViewPageOptions* options, WebViewEventSink sink, void* context) noexcept;
  // Closes the window and its view; the page may not be used after this call.
  void (*closePage)(WebViewModulePage* page) noexcept;
  // A script that runs in the top frame at the start of every document, after the module's own.
  void (*addStartScript)(WebViewModulePage* page, const char* script) noexcept;
  void (*navigate)(WebViewModulePage* page, const char* address) noexcept;
  void (*decideNavigation)(WebViewModulePage* page, std::int64_t decision, bool allow) noexcept;
  // Runs the script in the top frame; a request other than 0 reports kWebViewScriptDone.
  void (*executeScript)(WebViewModulePage* page, const char* script, std::int64_t request) noexcept;
  // Hands the text to the page's message listeners.
  void (*postMessage)(WebViewModulePage* page, const char* text) noexcept;
  // A PNG picture of the visible page, reported by kWebViewCaptureDone with the request.
  void (*capture)(WebViewModulePage* page, std::int64_t request) noexcept;
  void (*setZoom)(WebViewModulePage* page, double zoom) noexcept;
  void (*setBackground)(WebViewModulePage* page, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                        std::uint8_t alpha) noexcept;
  void (*setContextMenus)(WebViewModulePage* page, bool enabled) noexcept;
  void (*setDevTools)(WebViewModulePage* page, bool enabled) noexcept;
  // The window that the page's window stands for was placed, shown, hidden, maximized, minimized
  // or restored.
  void (*placeWindow)(WebViewModulePage* page, const WebViewWindowShape* shape) noexcept;
  // GTK's file-open dialog for an existing file, modal over the page's window, or standing alone
  // when page is null; done reports the choice. The page may be closed while the dialog is open.
  void (*openFile)(WebViewModulePage* page, const WebViewOpenFileRequest* request, WebViewFileChosen done,
                   void* context) noexcept;
  // A message dialog with an OK button, titled with the caption, modal over the page's window or
  // standing alone when page is null; done reports its closing. The text's first line is its
  // headline, the rest its body.
  void (*showMessage)(WebViewModulePage* page, const char* caption, const char* text, WebViewMessageIcon icon,
                      WebViewMessageClosed done, void* context) noexcept;
};

// The module's one export returns its table.
using WebViewModuleEntry = const WebViewModuleTable* (*)() noexcept;

}  // extern "C"

inline constexpr char kWebViewModuleName[] = "libtalvoro-webview.so";
inline constexpr char kWebViewModuleEntry[] = "talvoro_webview_module";
