#pragma once

#include "platform/webview/WebViewModule.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

// The module's dialogs: GTK's file-open dialog and message dialogs, modal over a page's window. GTK
// thread only.
namespace webkitgtk {

struct FileType {
  std::string name;
  std::string patterns;
};

struct OpenFileRequest {
  std::string title;
  std::vector<FileType> types;
  std::string folder;  // empty: the dialog's default
  bool localOnly = true;
};

// Shows the dialog and returns at once; done is called when it has closed.
void openFile(GtkWindow* parent, const OpenFileRequest& request, WebViewFileChosen done, void* context);
void showMessage(GtkWindow* parent, const std::string& caption, const std::string& text, WebViewMessageIcon icon,
                 WebViewMessageClosed done, void* context);

}  // namespace webkitgtk
