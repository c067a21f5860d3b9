// Tearing a machine down, and resetting a live one in place.
#include "vemux/VM/SaveStates/VMSaveStates.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMLifecycleLinks.h"
#include "vemux/VM/VMManagerInternal.h"

#include "common/HostPlatform.h"
#include "common/Logger.h"
#include "common/PerfTimer.h"
#include "common/ScopedFPControl.h"
#include "common/Threading.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/ImGui/SaveStateSelectorUI.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/VtlbFastmem.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/Recording/InputRecording.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include <xmmintrin.h>

#include <cmath>
#include <ctime>
#include <mutex>

void VMManager::Shutdown(bool save_resume_state)
{
  VMLifecycleLinks& links = Internal::LifecycleLinks();
  // 1. Through ChangeVMState for its timer-resolution release; the machine has left guest code.
  ChangeVMState(VMRunState::Stopping);

  // 2.
  if (Internal::VU1ThreadInUse())
    links.WaitVU1ThreadIdle();
  links.WaitGS(true);

  const bool dump = links.IsDumpLoaded();
  // 3.
  if (save_resume_state && !dump)
  {
    // The serial and CRC are read together; the state is saved outside the lock, as its screenshot
    // waits for the GS thread, which reads them under the same lock.
    std::string serial;
    uint32_t crc = 0;
    {
      std::lock_guard lock(Internal::InfoMutex());
      serial = CurrentDiscSerial();
      crc = CurrentDiscCRC();
    }
    if (!BuildSaveStateFileName(serial, crc, -1, false).empty())
      links.SaveResumeState(serial, crc);
  }

  // 4.
  if (g_input_recording_state.RecordingActive())
    g_input_recording_state.stop();

  // 5.
  if (!dump)
    Internal::BookPlayTime(CurrentDiscSerial());

  // 6-9.
  cdvdClearSourcePaths();
  {
    std::lock_guard lock(Internal::InfoMutex());
    Internal::ForgetGame();
  }
  SaveStateSelectorUI::Clear();

  // 10.
  Internal::SetFastBootRequested(false);
  Internal::LoadGameSettingsLayers();

  // 11.
  _mm_setcsr(ScopedDefaultFPControl::kDefaultMxcsr);

  // 12.
  links.UnloadPatches();
  links.CloseHostHandles();
  vtlbFastmemShutdown();
  links.UsbCloseHost();
  links.Spu2DestroyOutputStream();
  links.PadDestroyAll();
  links.Sio2Shutdown();
  links.Sio0Shutdown();
  links.ClearMemoryCardBusy();
  links.Dev9Close();
  cdvdCloseSource();
  links.FireWireClose();
  links.CloseMemoryCardFiles();

  // 13.
  if (Internal::GSOpenBeforeBoot())
  {
    links.WaitGS(false);
    links.QueueGSReset();
    links.GSGameChanged();
  }
  else
  {
    // A close drops whatever the GS thread has not yet served: what was queued for it above (the
    // interface's notice that the game is gone among it) runs first.
    links.WaitGS(false);
    links.CloseGSThread();
  }
  links.Dev9Shutdown();

  // 14-15.
  if (dump)
    links.UnloadGSDump();
  else
    links.SaveNvram();
  cdvdUnlockSystem();

  // A resume state written on a zip thread is complete on disk before the shutdown returns.
  Internal::WaitForSaveStateThreads();

  // 16-18.
  Internal::StoreVMState(VMRunState::None);
  links.OnVMDestroyed();
  UpdateScreensaverInhibit(false);
  ApplyThreadPlacement();
  Internal::SetCPUThread({});

  // The CPU thread gets back the control register it had before the boot.
  Internal::RestoreCallerFPControl();

  // 19.
  LoadSettings();
}

void VMManager::ResetMachine()
{
  VMLifecycleLinks& links = Internal::LifecycleLinks();
  const VMRunState state = CurrentVMState();
  if (state == VMRunState::Running)
  {
    Internal::StoreVMState(VMRunState::Resetting);
    return;
  }

  if (!links.ConfirmSystemReset())
  {
    // Refused on the CPU thread: the machine goes on running without the reset rather than
    // staying in Resetting, where it would never run again.
    if (state == VMRunState::Resetting)
      Internal::StoreVMState(VMRunState::Running);
    return;
  }

  if (!links.IsDumpLoaded() && links.ResetHardcoreMode(false))
    ReapplySettings();

  links.WaitVU1ThreadIdle();
  links.ResetVU1ThreadQueue();
  links.WaitGS(true);

  const uint32_t previous_crc = Internal::CurrentRunningElf().crc;
  Internal::ClearRunningElf();
  if (previous_crc != 0)
    HandleElfChange(false);

  links.ResetAchievementsRuntime();

  Internal::ResetMachineState();
  eeResetHardware();

  if (g_input_recording_state.RecordingActive())
  {
    g_input_recording_state.onMachineReset();
    links.GSPresentCurrentFrame();
  }

  Internal::ResetFrameLimiterReference();

  if (CurrentVMState() == VMRunState::Resetting)
    Internal::StoreVMState(VMRunState::Running);
}

bool VMManager::TryResetMachine()
{
  if (Internal::LifecycleLinks().IsMemoryCardBusy())
  {
    ImGuiManager::QueueIconOSDMessage(
      "RequestReset", "\xef\x81\xb1",
      Internal::Tr("The memory card is busy, so the reset operation has been cancelled to prevent data loss."), 10.0f);
    return false;
  }
  ResetMachine();
  return true;
}
