#include "vemux/ImGui/FullscreenUIHotkeys.h"

#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIIcons.h"
#include "vemux/ImGui/FullscreenUIMachineControl.h"
#include "vemux/ImGui/FullscreenUIMemoryCardSettings.h"
#include "vemux/ImGui/FullscreenUIPauseMenu.h"
#include "vemux/ImGui/FullscreenUISettingsMessages.h"
#include "vemux/ImGui/SaveStateSelectorUI.h"

#include "common/Logger.h"
#include "vemux/Achievements/Achievements.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/Input/HotkeyEntry.h"
#include "vemux/Input/InputManager.h"
#include "vemux/Recording/InputRecordingHotkeys.h"
#include "vemux/VM/SaveStates/SaveStateSelectorTasks.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

// Named, so that the handlers' short names stay apart from the interface's in a combined build.
namespace {
namespace hotkey_handlers {

constexpr float kSpeedStep = 0.1f;
constexpr float kMessageSeconds = 2.5f;

std::string_view Tr(std::string_view text)
{
  return Host::LookupTranslationAsView("Hotkeys", text);
}

bool Released(int32_t pressed)
{
  return pressed == 0;
}

// The machine's hotkeys act when the key is let go, and only while a machine is live.
bool ActsOnMachine(int32_t pressed)
{
  return Released(pressed) && VMManager::IsVMLive();
}

void ToggleFullscreen(int32_t pressed)
{
  if (Released(pressed))
    FullscreenUI::DoToggleFullscreen();
}

void OpenPauseMenu(int32_t pressed)
{
  if (Released(pressed))
    FullscreenUI::OpenPauseMenu();
}

void OpenAchievementsList(int32_t pressed)
{
  if (Released(pressed))
    FullscreenUI::OpenAchievementsWindow();
}

void OpenLeaderboardsList(int32_t pressed)
{
  if (Released(pressed))
    FullscreenUI::OpenLeaderboardsWindow();
}

void TogglePause(int32_t pressed)
{
  if (ActsOnMachine(pressed))
    VMManager::PauseOrResume(VMManager::CurrentVMState() != VMRunState::Paused);
}

void FrameAdvance(int32_t pressed)
{
  if (ActsOnMachine(pressed))
    VMManager::AdvanceFrames(1);
}

void ToggleFrameLimit(int32_t pressed)
{
  if (Released(pressed))
    FullscreenUI::DoToggleFrameLimit();
}

// Switches to the limiter mode, or back to the nominal speed when it is in force already.
void ToggleLimiterMode(LimiterMode mode)
{
  VMManager::ChangeLimiterMode(VMManager::CurrentLimiterMode() == mode ? LimiterMode::Nominal : mode);
}

void ToggleTurbo(int32_t pressed)
{
  if (ActsOnMachine(pressed))
    ToggleLimiterMode(LimiterMode::Turbo);
}

void ToggleSlowMotion(int32_t pressed)
{
  if (ActsOnMachine(pressed))
    ToggleLimiterMode(LimiterMode::Slomo);
}

// Steps the nominal speed by a tenth, never below a tenth (the full speed in hardcore mode), and
// runs at it.
void StepTargetSpeed(float delta)
{
  float& nominal = g_emulator_config.Framerate.NominalScalar;
  const float lowest = Achievements::InHardcoreMode() ? 1.0f : kSpeedStep;
  nominal = std::max(lowest, std::round((nominal + delta) / kSpeedStep) * kSpeedStep);
  if (VMManager::CurrentLimiterMode() != LimiterMode::Nominal)
    VMManager::ChangeLimiterMode(LimiterMode::Nominal);
  else
    VMManager::Internal::RecomputeTargetSpeed();
  ImGuiManager::QueueIconOSDMessage("SpeedChanged", kIconClock,
                                    fmt::format(fmt::runtime(Tr("Target speed set to {:.0f}%.")), nominal * 100.0f),
                                    kMessageSeconds);
}

void IncreaseSpeed(int32_t pressed)
{
  if (ActsOnMachine(pressed))
    StepTargetSpeed(kSpeedStep);
}

void DecreaseSpeed(int32_t pressed)
{
  if (ActsOnMachine(pressed))
    StepTargetSpeed(-kSpeedStep);
}

// The interface's own request, which asks first while a memory card is being written: on the GS
// thread.
void ShutdownVM(int32_t pressed)
{
  if (!ActsOnMachine(pressed))
    return;
  const bool confirm = Host::ReadBaseBoolSetting("UI", "ConfirmShutdown", true);
  const bool save_state = g_emulator_config.SaveStateOnShutdown;
  MTGS::QueueGSThreadCall([confirm, save_state] {
    if (!confirm || !FullscreenUI::IsSetUp())
    {
      FullscreenUI::RequestShutdown(save_state);
      return;
    }
    FullscreenUI::ShowSettingsYesNo(fmt::format("{} {}", kIconWarning, Tr("Confirm Shutdown")),
                                    std::string(Tr("Are you sure you want to shut down the virtual machine?")),
                                    [save_state](bool yes) {
                                      if (yes)
                                        FullscreenUI::RequestShutdown(save_state);
                                    });
  });
}

// Refused, with a message, while a memory card is being written.
void ResetVM(int32_t pressed)
{
  if (ActsOnMachine(pressed))
    VMManager::TryResetMachine();
}

void ReloadPatches(int32_t pressed)
{
  if (ActsOnMachine(pressed))
    VMManager::RefreshPatches(true, false, true, true);
}

// The swap is made in the base settings, which the interface saves and applies at its next frame.
void SwapMemCards(int32_t pressed)
{
  if (!ActsOnMachine(pressed))
    return;
  MTGS::QueueGSThreadCall([] {
    const auto lock = Host::AcquireSettingsLock();
    FullscreenUI::SwapMemoryCards(Host::Internal::BaseSettingsLayer());
  });
}

void PreviousSaveStateSlot(int32_t pressed)
{
  if (ActsOnMachine(pressed))
    SaveStateSelectorUI::SelectPreviousSlot(g_emulator_config.UseSavestateSelector);
}

void NextSaveStateSlot(int32_t pressed)
{
  if (ActsOnMachine(pressed))
    SaveStateSelectorUI::SelectNextSlot(g_emulator_config.UseSavestateSelector);
}

void SaveStateToSelectedSlot(int32_t pressed)
{
  if (ActsOnMachine(pressed))
    SaveStateSelectorUI::SaveCurrentSlot();
}

void LoadStateFromSelectedSlot(int32_t pressed)
{
  if (ActsOnMachine(pressed))
    SaveStateSelectorUI::LoadCurrentSlot();
}

void LoadBackupStateFromSelectedSlot(int32_t pressed)
{
  if (ActsOnMachine(pressed))
    SaveStateSelectorUI::LoadCurrentBackupSlot();
}

void SaveStateAndSelectNextSlot(int32_t pressed)
{
  if (!ActsOnMachine(pressed))
    return;
  SaveStateSelectorUI::SaveCurrentSlot();
  SaveStateSelectorUI::SelectNextSlot(false);
}

void SelectNextSlotAndSaveState(int32_t pressed)
{
  if (!ActsOnMachine(pressed))
    return;
  SaveStateSelectorUI::SelectNextSlot(false);
  SaveStateSelectorUI::SaveCurrentSlot();
}

template <int32_t Slot>
void SaveStateToSlot(int32_t pressed)
{
  if (ActsOnMachine(pressed))
    SaveStateSelectorTasks::SaveSelectedSlot(Slot - 1);
}

template <int32_t Slot>
void LoadStateFromSlot(int32_t pressed)
{
  if (ActsOnMachine(pressed))
    SaveStateSelectorTasks::LoadSelectedSlot(Slot - 1, false);
}

template <int32_t... Slots>
void InstallSlotHandlers(std::integer_sequence<int32_t, Slots...>)
{
  (InputManager::SetHotkeyHandler(fmt::format("SaveStateToSlot{}", Slots + 1), SaveStateToSlot<Slots + 1>), ...);
  (InputManager::SetHotkeyHandler(fmt::format("LoadStateFromSlot{}", Slots + 1), LoadStateFromSlot<Slots + 1>), ...);
}

// Hotkeys with nothing to act on in this system say so in the log, once each.
void LogNothingToDo(std::atomic<bool>& logged, const char* hotkey, const char* reason)
{
  if (!logged.exchange(true))
    LogInfo("Hotkey \"%s\" does nothing here: %s", hotkey, reason);
}

constexpr const char* kNoSound = "the system emulates no sound.";

void Mute(int32_t pressed)
{
  static std::atomic<bool> logged{false};
  if (Released(pressed))
    LogNothingToDo(logged, "Toggle Mute", kNoSound);
}

void IncreaseVolume(int32_t pressed)
{
  static std::atomic<bool> logged{false};
  if (Released(pressed))
    LogNothingToDo(logged, "Increase Volume", kNoSound);
}

void DecreaseVolume(int32_t pressed)
{
  static std::atomic<bool> logged{false};
  if (Released(pressed))
    LogNothingToDo(logged, "Decrease Volume", kNoSound);
}

void ToggleMouseLock(int32_t pressed)
{
  static std::atomic<bool> logged{false};
  if (Released(pressed))
    LogNothingToDo(logged, "Toggle Mouse Lock", "the window host does not lock the mouse.");
}

struct Handler
{
  const char* name;
  void (*handler)(int32_t pressed);
};

constexpr Handler kHandlers[] = {
  {"ToggleFullscreen", ToggleFullscreen},
  {"OpenPauseMenu", OpenPauseMenu},
  {"OpenAchievementsList", OpenAchievementsList},
  {"OpenLeaderboardsList", OpenLeaderboardsList},
  {"TogglePause", TogglePause},
  {"FrameAdvance", FrameAdvance},
  {"ToggleFrameLimit", ToggleFrameLimit},
  {"ToggleTurbo", ToggleTurbo},
  {"ToggleSlowMotion", ToggleSlowMotion},
  {"IncreaseSpeed", IncreaseSpeed},
  {"DecreaseSpeed", DecreaseSpeed},
  {"ShutdownVM", ShutdownVM},
  {"ResetVM", ResetVM},
  {"ReloadPatches", ReloadPatches},
  {"SwapMemCards", SwapMemCards},
  {"PreviousSaveStateSlot", PreviousSaveStateSlot},
  {"NextSaveStateSlot", NextSaveStateSlot},
  {"SaveStateToSlot", SaveStateToSelectedSlot},
  {"LoadStateFromSlot", LoadStateFromSelectedSlot},
  {"LoadBackupStateFromSlot", LoadBackupStateFromSelectedSlot},
  {"SaveStateAndSelectNextSlot", SaveStateAndSelectNextSlot},
  {"SelectNextSlotAndSaveState", SelectNextSlotAndSaveState},
  {"Mute", Mute},
  {"IncreaseVolume", IncreaseVolume},
  {"DecreaseVolume", DecreaseVolume},
  {"ToggleMouseLock", ToggleMouseLock},
};

} // namespace hotkey_handlers
} // namespace

void FullscreenUI::InstallHotkeyHandlers()
{
  using namespace hotkey_handlers;
  for (const Handler& handler : kHandlers)
    InputManager::SetHotkeyHandler(handler.name, handler.handler);
  InstallSlotHandlers(std::make_integer_sequence<int32_t, 10>());
  // Input recording's mode switch is listed and bound from its own table.
  for (const HotkeyEntry* entry = g_input_recording_hotkeys; entry->name; entry++)
    InputManager::ListHotkeyInPlace(entry);
}
