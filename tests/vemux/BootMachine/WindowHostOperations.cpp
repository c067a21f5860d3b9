#include "WindowHostOperations.h"

#include "WindowFullscreen.h"
#include "WindowSettings.h"

#include "vemux/Config/HostSettings.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"

namespace {

// On the CPU thread: the chosen groups' defaults into the base layer, saved and applied as a
// settings page's change is.
bool ResetSettingsToDefaults(bool folders, bool core, bool controllers, bool hotkeys, bool ui)
{
  {
    const auto lock = Host::AcquireSettingsLock();
    VMManager::WriteDefaultSettings(*Host::Internal::BaseSettingsLayer(), folders, core, controllers, hotkeys, ui);
  }
  Host::PersistBaseSettings();
  VMManager::ReapplySettings();
  return true;
}

} // namespace

void AddWindowHostOperations(Host::HostOperations* operations)
{
  operations->is_fullscreen = WindowIsFullscreen;
  operations->set_fullscreen = RequestWindowFullscreen;
  operations->reset_settings_to_defaults = ResetSettingsToDefaults;
  operations->persist_base_settings = PersistWindowSettings;
}
