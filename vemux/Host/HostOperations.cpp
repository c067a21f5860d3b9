#include "vemux/Host/HostOperations.h"

namespace {

Host::HostOperations g_operations;

} // namespace

void Host::SetHostOperations(const HostOperations& operations)
{
  g_operations = operations;
}

bool Host::IsFullscreen()
{
  return g_operations.is_fullscreen && g_operations.is_fullscreen();
}

void Host::SetFullscreen(bool fullscreen)
{
  if (g_operations.set_fullscreen)
    g_operations.set_fullscreen(fullscreen);
}

void Host::RequestExitApplication(bool allow_confirm)
{
  if (g_operations.request_exit_application)
    g_operations.request_exit_application(allow_confirm);
}

void Host::RequestExitBigPicture()
{
  if (g_operations.request_exit_big_picture)
    g_operations.request_exit_big_picture();
}

void Host::PersistBaseSettings()
{
  if (g_operations.persist_base_settings)
    g_operations.persist_base_settings();
}

bool Host::LacksDesktopInterface()
{
  return !g_operations.lacks_desktop_interface || g_operations.lacks_desktop_interface();
}

void Host::OpenURL(std::string_view url)
{
  if (g_operations.open_url)
    g_operations.open_url(url);
}

bool Host::CopyTextToClipboard(std::string_view text)
{
  return g_operations.copy_text_to_clipboard && g_operations.copy_text_to_clipboard(text);
}

void Host::RequestGameListRefresh(bool invalidate_cache)
{
  if (g_operations.request_game_list_refresh)
    g_operations.request_game_list_refresh(invalidate_cache);
}

bool Host::ResetSettingsToDefaults(bool folders, bool core, bool controllers, bool hotkeys, bool ui)
{
  return g_operations.reset_settings_to_defaults &&
         g_operations.reset_settings_to_defaults(folders, core, controllers, hotkeys, ui);
}
