#include "WindowInterfaceSettings.h"

#include "common/Logger.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/Input/InputDeviceNotices.h"
#include "vemux/VM/VMManager.h"

#include <string>

namespace {

// The machine was paused because the window lost the focus; only such a pause is undone when the
// focus returns. CPU thread only.
bool s_paused_for_focus = false;

bool UiSetting(const char* key, bool default_value)
{
  return Host::ReadBaseBoolSetting("UI", key, default_value);
}

// Pauses a running machine; false when it was not running (paused already, or none).
bool PauseIfRunning()
{
  if (VMManager::CurrentVMState() != VMRunState::Running)
    return false;
  VMManager::PauseOrResume(true);
  return true;
}

} // namespace

void ApplyGameStartSettings()
{
  s_paused_for_focus = false;
  // The boot switches the machine to running when it returns; the pause is queued behind it.
  if (UiSetting("StartPaused", false))
    VMManager::PostToCpuThread([] { PauseIfRunning(); }, false);
  if (UiSetting("StartFullscreen", false) && !Host::IsFullscreen())
    Host::SetFullscreen(true);
}

void ApplyFocusChange(bool focused)
{
  if (!focused)
  {
    if (UiSetting("PauseOnFocusLoss", false) && PauseIfRunning())
      s_paused_for_focus = true;
    return;
  }
  // A machine the person resumed meanwhile, or a new machine, is left as it is; so is one whose
  // pause menu the person opened meanwhile (a game pad works without the focus), which the
  // interface's thread knows.
  const bool resume = s_paused_for_focus && VMManager::CurrentVMState() == VMRunState::Paused;
  s_paused_for_focus = false;
  if (!resume)
    return;
  MTGS::QueueGSThreadCall([] {
    if (FullscreenUI::Internal::State().main_window == FullscreenUI::MainWindowPauseMenu)
      return;
    VMManager::PostToCpuThread(
      [] {
        if (VMManager::CurrentVMState() == VMRunState::Paused)
          VMManager::PauseOrResume(false);
      },
      false);
  });
}

void ApplyDoubleClick()
{
  // Over the running game's picture: the interface's own windows pause the machine, and a double
  // click there picks their items.
  if (UiSetting("DoubleClickTogglesFullscreen", true) && VMManager::CurrentVMState() == VMRunState::Running)
    Host::SetFullscreen(!Host::IsFullscreen());
}

void ApplyDeviceRemoved(std::string_view device)
{
  if (!UiSetting("PauseOnControllerDisconnection", false))
    return;
  bool bound;
  {
    const auto lock = Host::AcquireSettingsLock();
    bound = InputManager::DeviceHasPadBindings(*Host::Internal::BaseSettingsLayer(), device);
  }
  if (bound && PauseIfRunning())
    LogInfo("Paused: the controller %s with bindings was disconnected", std::string(device).c_str());
}

bool CursorHiddenInFullscreen()
{
  return UiSetting("HideMouseCursor", false);
}
