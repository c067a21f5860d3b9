// The host's side of the module's dialogs: the request goes to the GTK thread, and the calling
// thread waits for the answer the module's callback hands back.

#include "platform/webview/GtkDialogs.h"

#include "platform/webview/GtkPageLink.h"
#include "platform/webview/GtkRuntime.h"
#include "platform/win32/MessageBoxScreen.h"
#include "platform/win32/Utf8Text.h"

#include <future>

namespace webview {
namespace {

using FileAnswer = std::promise<std::string>;

void onFileChosen(void* context, const char* path) noexcept
{
  static_cast<FileAnswer*>(context)->set_value(path ? path : "");
}

void onMessageClosed(void* context) noexcept
{
  static_cast<std::promise<void>*>(context)->set_value();
}

WebViewMessageIcon iconOf(UINT type)
{
  switch (type & 0xF0) {
  case MB_ICONERROR: return kWebViewMessageError;
  case MB_ICONINFORMATION: return kWebViewMessageInformation;
  default: return kWebViewMessageNoIcon;
  }
}

// Shows the box and waits until it is closed; nullopt when GTK cannot be had. Every box has the one
// OK button.
std::optional<int> showMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)
{
  const WebViewModuleTable* module = webview_internal::gtkModule();
  if (!module)
    return std::nullopt;
  std::promise<void> closed;
  std::future<void> wait = closed.get_future();
  const std::string captionText = win32_internal::narrow(caption);
  const std::string messageText = win32_internal::narrow(text);
  webview_internal::withPageOf(owner, [&](WebViewModulePage* page) {
    module->showMessage(page, captionText.c_str(), messageText.c_str(), iconOf(type), onMessageClosed, &closed);
  });
  wait.wait();
  return IDOK;
}

}  // namespace

std::optional<std::string> chooseFileToOpen(HWND owner, const OpenFileRequest& request)
{
  const WebViewModuleTable* module = webview_internal::gtkModule();
  if (!module)
    return std::nullopt;
  std::vector<WebViewFileType> types;
  for (const FileType& type : request.types)
    types.push_back({type.name.c_str(), type.patterns.c_str()});
  const WebViewOpenFileRequest moduleRequest{request.title.c_str(), types.data(), types.size(),
                                             request.folder.empty() ? nullptr : request.folder.c_str(),
                                             request.localOnly};
  FileAnswer answer;
  std::future<std::string> chosen = answer.get_future();
  webview_internal::withPageOf(
      owner, [&](WebViewModulePage* page) { module->openFile(page, &moduleRequest, onFileChosen, &answer); });
  return chosen.get();
}

void showMessageBoxesWithGtk()
{
  win32_internal::setMessageBoxScreen(showMessageBox);
}

}  // namespace webview
