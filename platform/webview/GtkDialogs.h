#pragma once

// GTK's file-open dialog and message dialogs, shown by the web view module on its GTK thread, modal
// over the page that shows the owner window when there is one. The calling thread waits until the
// dialog has closed; messages posted to it meanwhile are handled afterwards.

#include "platform/win32/Win32.h"

#include <optional>
#include <string>
#include <vector>

namespace webview {

struct FileType {
  std::string name;      // UTF-8
  std::string patterns;  // "*.iso;*.bin": matched regardless of case, "*.*"
                         // matching every name
};

struct OpenFileRequest {
  std::string title;  // UTF-8
  std::vector<FileType> types;
  std::string folder;  // the folder it opens in; empty: the dialog's default
  bool localOnly = true;
};

// The chosen file's path, empty when the player cancelled; nullopt when the module or a display
// cannot be had.
std::optional<std::string> chooseFileToOpen(HWND owner, const OpenFileRequest& request);

// From now on message boxes show as GTK message dialogs, and where the module or a display cannot
// be had, as the line on standard error.
void showMessageBoxesWithGtk();

}  // namespace webview
