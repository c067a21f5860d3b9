// Window and application operations a host program may offer the full-screen interface. The
// library's own host has no window of its own to change, so the defaults answer false or do
// nothing; a host that does (and a test) installs its own table.
#pragma once

#include <string_view>

namespace Host {

struct HostOperations
{
  // Null entries: the library's own host has no window, desktop or settings file to act on.
  bool (*is_fullscreen)() = nullptr;
  void (*set_fullscreen)(bool fullscreen) = nullptr;
  void (*request_exit_application)(bool allow_confirm) = nullptr;
  void (*request_exit_big_picture)() = nullptr;
  // Writes the base settings layer wherever the host keeps it.
  void (*persist_base_settings)() = nullptr;
  // False when the host has a desktop interface to return to.
  bool (*lacks_desktop_interface)() = nullptr;
  // Opens a web page in the desktop's browser.
  void (*open_url)(std::string_view url) = nullptr;
  // Puts text on the desktop clipboard; false when it could not.
  bool (*copy_text_to_clipboard)(std::string_view text) = nullptr;
  // Asks for a new scan of the game list's folders.
  void (*request_game_list_refresh)(bool invalidate_cache) = nullptr;
  // Writes the defaults of the chosen groups into the host's settings and reloads them; false when
  // nothing was reset.
  bool (*reset_settings_to_defaults)(bool folders, bool core, bool controllers, bool hotkeys, bool ui) = nullptr;
};

// Replaces the table; a null entry falls back to the default answer.
void SetHostOperations(const HostOperations& operations);

bool IsFullscreen();
void SetFullscreen(bool fullscreen);
void RequestExitApplication(bool allow_confirm);
void RequestExitBigPicture();
void PersistBaseSettings();
// True unless the host says otherwise: neither the library nor its test window has a desktop
// interface.
bool LacksDesktopInterface();
// Without a host entry the URL is ignored and the copy fails.
void OpenURL(std::string_view url);
bool CopyTextToClipboard(std::string_view text);
// Without a host entry nothing scans the folders, so the request does nothing.
void RequestGameListRefresh(bool invalidate_cache);
// Without a host entry nothing is reset and the answer is false.
bool ResetSettingsToDefaults(bool folders, bool core, bool controllers, bool hotkeys, bool ui);

} // namespace Host
