// GTK's file-open dialog and message dialogs. Each is modal over its parent window and reports its
// answer through the caller's callback once it has closed; a dialog outlives a parent that is
// closed meanwhile.

#include "platform/webview/webkitgtk/Dialogs.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace webkitgtk {
namespace {

// The GTK glob that matches what a pattern of the system's dialogs matches: letters of either case,
// and every name for "*.*".
std::string caseFreeGlob(const std::string& pattern)
{
  if (pattern == "*.*")
    return "*";
  std::string glob;
  for (const char c : pattern) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u))
      glob += std::string("[") + static_cast<char>(std::tolower(u)) + static_cast<char>(std::toupper(u)) + "]";
    else
      glob += c;
  }
  return glob;
}

GtkFileFilter* makeFilter(const FileType& type)
{
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, type.name.c_str());
  std::size_t start = 0;
  while (start <= type.patterns.size()) {
    std::size_t end = type.patterns.find(';', start);
    if (end == std::string::npos)
      end = type.patterns.size();
    std::string pattern = type.patterns.substr(start, end - start);
    pattern.erase(0, pattern.find_first_not_of(' '));
    pattern.erase(pattern.find_last_not_of(' ') + 1);
    if (!pattern.empty())
      gtk_file_filter_add_pattern(filter, caseFreeGlob(pattern).c_str());
    start = end + 1;
  }
  return filter;
}

// The work area of the screen the window is on, or of the primary one.
GdkRectangle workArea(GtkWidget* widget)
{
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkMonitor* monitor =
      window ? gdk_display_get_monitor_at_window(display, window) : gdk_display_get_primary_monitor(display);
  if (!monitor)
    monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 0, 0};
  if (monitor)
    gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// GTK's file chooser grows to a size of its own once shown, which may be more than a small screen
// holds: a dialog is kept within nine tenths of its screen's work area, in the middle of it.
gboolean onDialogPlaced(GtkWidget* dialog, GdkEventConfigure* event, gpointer)
{
  const GdkRectangle area = workArea(dialog);
  const int width = std::min(event->width, area.width * 9 / 10);
  const int height = std::min(event->height, area.height * 9 / 10);
  if (area.width > 0 && (width != event->width || height != event->height)) {
    gtk_window_resize(GTK_WINDOW(dialog), width, height);
    gtk_window_move(GTK_WINDOW(dialog), area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  }
  return FALSE;
}

// Modal over the parent, centred on it, or on the screen when there is none; focused when it
// appears, as a dialog the program has just opened.
void present(GtkWidget* dialog, GtkWindow* parent)
{
  GtkWindow* window = GTK_WINDOW(dialog);
  gtk_window_set_modal(window, TRUE);
  if (parent)
    gtk_window_set_transient_for(window, parent);
  gtk_window_set_position(window, parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  g_signal_connect(dialog, "configure-event", G_CALLBACK(onDialogPlaced), nullptr);
  // A dialog without a parent is what a program shows before it has a window; GTK's notice about it
  // would only reach the terminal.
  const guint quiet = parent ? 0
                             : g_log_set_handler(
                                   "Gtk", G_LOG_LEVEL_MESSAGE,
                                   [](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
                                     if (!std::strstr(message, "without a transient parent"))
                                       g_log_default_handler(domain, level, message, nullptr);
                                   },
                                   nullptr);
  gtk_window_present(window);
  if (quiet)
    g_log_remove_handler("Gtk", quiet);
}

struct FileAnswer {
  WebViewFileChosen done;
  void* context;
};

void onFileResponse(GtkDialog* dialog, gint response, gpointer data)
{
  const FileAnswer answer = *static_cast<FileAnswer*>(data);
  delete static_cast<FileAnswer*>(data);
  gchar* path = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  answer.done(answer.context, path);
  g_free(path);
}

struct MessageAnswer {
  WebViewMessageClosed done;
  void* context;
};

void onMessageResponse(GtkDialog* dialog, gint, gpointer data)
{
  const MessageAnswer answer = *static_cast<MessageAnswer*>(data);
  delete static_cast<MessageAnswer*>(data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  answer.done(answer.context);
}

GtkMessageType messageType(WebViewMessageIcon icon)
{
  switch (icon) {
  case kWebViewMessageError: return GTK_MESSAGE_ERROR;
  case kWebViewMessageInformation: return GTK_MESSAGE_INFO;
  case kWebViewMessageNoIcon: break;
  }
  return GTK_MESSAGE_OTHER;
}

const char* iconName(WebViewMessageIcon icon)
{
  switch (icon) {
  case kWebViewMessageError: return "dialog-error";
  case kWebViewMessageInformation: return "dialog-information";
  case kWebViewMessageNoIcon: break;
  }
  return nullptr;
}

// GTK 3 message dialogs no longer draw their type's icon themselves; the image is still theirs to
// show beside the text.
void setIcon(GtkWidget* dialog, WebViewMessageIcon icon)
{
  const char* name = iconName(icon);
  if (!name)
    return;
  GtkWidget* image = gtk_image_new_from_icon_name(name, GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(image, GTK_ALIGN_START);
  gtk_widget_show(image);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace

void openFile(GtkWindow* parent, const OpenFileRequest& request, WebViewFileChosen done, void* context)
{
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(request.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                  GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, request.localOnly);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  for (const FileType& type : request.types)
    gtk_file_chooser_add_filter(chooser, makeFilter(type));
  if (!request.folder.empty())
    gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());
  // Every close, the window manager's included, is a response: cancel unless a file was accepted.
  auto* answer = new FileAnswer{done, context};
  g_signal_connect(dialog, "response", G_CALLBACK(onFileResponse), answer);
  present(dialog, parent);
}

void showMessage(GtkWindow* parent, const std::string& caption, const std::string& text, WebViewMessageIcon icon,
                 WebViewMessageClosed done, void* context)
{
  const std::size_t lineEnd = text.find('\n');
  const std::string headline = text.substr(0, lineEnd);
  std::string body = lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
  body.erase(0, body.find_first_not_of('\n'));
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, messageType(icon), GTK_BUTTONS_OK, "%s", headline.c_str());
  if (!body.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", body.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  setIcon(dialog, icon);
  auto* answer = new MessageAnswer{done, context};
  g_signal_connect(dialog, "response", G_CALLBACK(onMessageResponse), answer);
  present(dialog, parent);
}

}  // namespace webkitgtk
