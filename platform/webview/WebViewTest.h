#pragma once

// Test controls of the web view stand-in: install a scripted runtime, read what the code under
// test asked of the view, and make the page act. Page actions are carried out on the window's
// thread when its message loop dispatches them, as the runtime's events are.

#include "platform/webview/WebView2.h"

#include <optional>
#include <string>
#include <vector>

namespace webview_test {

struct Runtime {
  enum class Failure { None, EnvironmentAtOnce, EnvironmentCompletion, Controller };
  Failure failure = Failure::None;
  bool offerController2 = true;
  bool offerSettings9 = true;
  HRESULT captureResult = S_OK;
  std::string capturePicture = "picture of the page";  // the bytes CapturePreview writes
};

// From now on environments are created by this scripted runtime; forgets earlier records.
void install(const Runtime& runtime);
// Back to no runtime, as in the shipped program; forgets the records and the view.
void uninstall();

struct Record {
  int environmentRequests = 0;
  bool browserFolderGiven = false;
  std::wstring userDataFolder;
  std::wstring additionalArguments;
  HWND parent = nullptr;
  bool controllerCreated = false;
  std::optional<COREWEBVIEW2_COLOR> background;
  std::optional<bool> contextMenus, statusBar, zoomControl, devTools, nonClientRegion;
  std::vector<std::wstring> initScripts;
  std::vector<std::wstring> navigations;  // Navigate calls of the host
  std::wstring source;                    // the document shown, its address as the engine parsed it
  std::vector<std::wstring> posted;       // PostWebMessageAsString while the view was open
  std::vector<std::wstring> executedScripts;
  std::vector<RECT> bounds;               // every put_Bounds
  std::vector<double> zooms;              // every put_ZoomFactor
  int captures = 0;
  bool closed = false;
};
Record record();

// The page posts a string, or a value that is not a string. A source names another document as
// the sender (a frame of another address, say); empty: the document shown.
bool deliverWebMessage(const std::wstring& text, const std::wstring& source = {});
bool deliverNonStringMessage();
// The pending navigation finishes, successfully or not.
bool completeNavigation(bool success);
// The page itself starts a navigation to the address (a link or a script); unless a handler
// cancels it, the address becomes the document shown.
bool pageNavigates(const std::wstring& uri);

}  // namespace webview_test
