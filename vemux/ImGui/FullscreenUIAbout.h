// The About window and the interface's doors to the desktop: opening a web page and copying text to
// the clipboard.
#pragma once

#include <string>
#include <string_view>

namespace FullscreenUI {

// The modal About window, drawn every frame while its open flag is set. GS thread.
// Opens the About window, its first row taking the focus.
void OpenAboutWindow();
void DrawAboutWindow();
// Leaves full screen when the host is in it, then asks the host to open the page; both on the CPU
// thread, with the URL copied into the queued call.
void ExitFullscreenAndOpenURL(std::string_view url);
// Copies the text and shows `message` under the clipboard glyph, or the failure toast when the host
// could not copy. GS thread.
void CopyToClipboardWithToast(std::string message, std::string_view text);

} // namespace FullscreenUI
