#pragma once

#include <string>

// The web view that shows the launcher page in the launcher window: its creation, its place and
// zoom, the page's messages, and the screenshot mode. Window thread only.
namespace launcher {

// The maximized state last reported to the page; -1 before the first report.
extern int lastMaximized;

// Starts creating the view; the rest happens in completion handlers on the window thread.
void createWebView();
// Fits the view to the window's client area and reports a change of the maximized state.
void layoutWebView();
// Closes the view's controller (the window is being destroyed).
void closeWebView();
// Lets go of the view and its controller.
void releaseWebView();
bool hasWebView();
// Hands the text to the page at once; nothing without a view.
void sendToPage(const std::wstring& text);
// The end of screenshot mode: the picture of the page into shotPath, then the window closes.
void saveShotAndQuit();

}  // namespace launcher
