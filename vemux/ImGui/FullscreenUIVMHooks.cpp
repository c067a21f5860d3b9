#include "vemux/ImGui/FullscreenUI.h"

#include "vemux/ImGui/FullscreenUISaveStateReports.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/FullscreenUITheme.h"

#include "vemux/Config/Config.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/HostServices.h"
#include "vemux/VM/FullscreenUIHooks.h"
#include "vemux/VM/VMManager.h"

using FullscreenUI::Internal::State;
using FullscreenUI::Internal::SwitchMainWindow;

namespace {

bool IsSetUp()
{
  return State().initialized.load();
}

// Runs `work` on the GS thread when the interface is still set up by then.
template <typename Work>
void QueueWhileSetUp(Work&& work)
{
  MTGS::QueueGSThreadCall([work = std::forward<Work>(work)]() mutable {
    if (IsSetUp())
      work();
  });
}

void PauseVMCallback()
{
  VMManager::PauseOrResume(true);
}

// Leaves an achievements window that achievements being switched off took away.
void LeaveAchievementsWindows()
{
  auto& state = State();
  if (state.main_window != FullscreenUI::MainWindowAchievements &&
      state.main_window != FullscreenUI::MainWindowLeaderboards)
    return;
  if (VMManager::IsVMLive() && state.pause_menu_was_open)
    SwitchMainWindow(FullscreenUI::MainWindowPauseMenu);
  else
    FullscreenUI::ResetToMainWindow();
}

const FullscreenUIHooks kHooks = [] {
  FullscreenUIHooks hooks;
  hooks.vm_started = FullscreenUI::OnVMStarted;
  hooks.vm_destroyed = FullscreenUI::OnVMDestroyed;
  hooks.vm_resumed = FullscreenUI::OnVMResumed;
  hooks.game_changed = FullscreenUI::GameChanged;
  hooks.config_changed = FullscreenUI::CheckForConfigChanges;
  hooks.any_window_open = FullscreenUI::AnyWindowOpen;
  hooks.report_state_load_error = [](const std::string& message, int32_t slot, bool backup) {
    FullscreenUI::ReportStateLoadError(message, slot, backup);
  };
  hooks.report_state_save_error = [](const std::string& message, int32_t slot) {
    FullscreenUI::ReportStateSaveError(message, slot);
  };
  return hooks;
}();

} // namespace

void FullscreenUI::Internal::RegisterVMHooks(bool registered)
{
  VMManager::Internal::SetFullscreenUIHooks(registered ? &kHooks : nullptr);
}

void FullscreenUI::CheckForConfigChanges(const VemuxConfig& previous)
{
  if (!IsSetUp())
    return;
  // The GS thread draws with the theme colours, so they change between its frames.
  QueueWhileSetUp(ApplyThemeSetting);
  QueueWhileSetUp(LoadCustomBackground);
  if (previous.Achievements.Enabled && !g_emulator_config.Achievements.Enabled)
  {
    MTGS::QueueGSThreadCall(LeaveAchievementsWindows);
    MTGS::WaitGS(false, false, false);
  }
  if (previous.FullBiosPath() != g_emulator_config.FullBiosPath())
    QueueWhileSetUp(RefreshControllerLayout);
}

void FullscreenUI::OnVMStarted()
{
  if (!IsSetUp())
    return;
  QueueWhileSetUp([] {
    SwitchMainWindow(MainWindowNone);
    // The game may have been named while its notice could not reach this thread.
    TakeMachineGameInfo();
  });
}

void FullscreenUI::OnVMDestroyed()
{
  if (!IsSetUp())
    return;
  QueueWhileSetUp([] {
    auto& state = State();
    state.pause_menu_was_open = false;
    state.was_paused_on_menu_open = false;
    state.pause_submenu = 0;
    ResetToMainWindow();
  });
}

void FullscreenUI::OnVMResumed()
{
  if (!IsSetUp())
    return;
  QueueWhileSetUp([] {
    auto& state = State();
    if (state.main_window < MainWindowSettings || state.main_window > MainWindowLeaderboards)
      return;
    state.pause_submenu = 0;
    state.pause_menu_was_open = false;
    SwitchMainWindow(MainWindowNone);
  });
}

void FullscreenUI::GameChanged(std::string path, std::string serial, std::string title, uint32_t disc_crc,
                               uint32_t crc)
{
  if (!IsSetUp())
    return;
  QueueWhileSetUp([path = std::move(path), serial = std::move(serial), title = std::move(title), disc_crc,
                   crc]() mutable {
    SetCurrentGameInfo(std::move(path), std::move(serial), std::move(title), disc_crc, crc);
  });
}

void FullscreenUI::PauseForMenuOpen()
{
  auto& state = State();
  state.was_paused_on_menu_open = VMManager::CurrentVMState() == VMRunState::Paused;
  if (Host::ReadBoolSetting("UI", "PauseOnMenu", true) && !state.was_paused_on_menu_open)
    Host::RunOnCPUThread(PauseVMCallback);
}
