#pragma once

#include "common/Threading.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/Renderers/Common/GSVSyncMode.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMManagerLinks.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Records the VM manager's calls outside itself in order, with a clock that tests move (1 tick
// per nanosecond) and scripted thread cycle counts. Installed while it lives; the configuration
// and the run state are restored afterwards.
class FakeVMManagerLinks : public VMManagerLinks
{
public:
  FakeVMManagerLinks() : m_saved_config(g_emulator_config)
  {
    VMManager::Internal::SetLinks(this);
    Settle();
  }
  ~FakeVMManagerLinks() override
  {
    g_emulator_config = m_saved_config;
    Settle();
    VMManager::Internal::SetLinks(nullptr);
  }

  // No machine, no timer resolution or screen-saver wish held, no running time, and the limiter
  // unlimited with a target speed of 0.
  void Settle()
  {
    quiet = true;
    VMManager::ChangeVMState(VMRunState::None);
    VMManager::UpdateScreensaverInhibit(false);
    VMManager::Internal::TakeRunningTicks();
    VMManager::Internal::SetCPUProviderChangePending(false);
    VMManager::Internal::InitializeSpeedLimiter(LimiterMode::Unlimited);
    quiet = false;
    calls.clear();
  }

  uint64_t CurrentTicks() override
  {
    const uint64_t now = ticks;
    ticks += ticks_per_read;
    return now;
  }
  uint64_t TicksPerSecond() override { return 1000000000u; }
  uint64_t CpuClockHz() override { return cpu_hz; }
  void SleepMs(int milliseconds) override
  {
    Note("SleepMs " + std::to_string(milliseconds));
    ticks += static_cast<uint64_t>(milliseconds) * 1000000u;
  }
  bool RaiseTimerResolution() override
  {
    Note("RaiseTimerResolution");
    return true;
  }
  void RestoreTimerResolution() override { Note("RestoreTimerResolution"); }
  bool InhibitScreensaver(bool inhibit) override
  {
    Note(inhibit ? "InhibitScreensaver on" : "InhibitScreensaver off");
    return !inhibit || screensaver_can_inhibit;
  }
  void ExitExecution() override { Note("ExitExecution"); }
  void WaitVU1ThreadIdle() override { Note("WaitVU1ThreadIdle"); }
  void WaitGS() override { Note("WaitGS"); }
  void StopVibration() override { Note("StopVibration"); }
  void SetAudioOutputPaused(bool paused) override
  {
    Note(paused ? "AudioPaused on" : "AudioPaused off");
    next_frame_time_at_audio = VMManager::Internal::CurrentPacingState().next_frame_time;
  }
  void NotifyAchievementsPauseChange(bool paused) override
  {
    Note(paused ? "AchievementsPaused on" : "AchievementsPaused off");
  }
  void OnFullscreenUIResumed() override { Note("FullscreenUIResumed"); }
  float GuestVerticalRate() override { return guest_rate; }
  bool InFastBootPhase() override { return fast_boot; }
  bool HostRefreshRate(float* hz) override
  {
    *hz = host_rate;
    return host_rate > 0.0f;
  }
  void SetGSVSyncMode(GSVSyncMode mode, bool allow_present_throttle) override
  {
    Note("SetGSVSyncMode " + std::to_string(static_cast<int>(mode)) + (allow_present_throttle ? " throttle" : ""));
  }
  void OnSpeedChanged() override { Note("OnSpeedChanged"); }
  bool InHardcoreMode() override { return hardcore; }
  uint64_t ThreadCycles(const Threading::OSThreadHandle& thread) override
  {
    return thread.HasHandle() ? thread_cycles : 0;
  }
  uint64_t GSThreadCycles() override { return gs_cycles; }
  uint64_t VU1ThreadCycles() override { return vu_cycles; }
  uint64_t CaptureThreadCycles() override { return capture_cycles; }
  bool IsCaptureActive() override { return capture_active; }
  void TallyPerformanceMetrics() override { tallies++; }

  void Note(std::string call)
  {
    if (!quiet)
      calls.push_back(std::move(call));
  }

  uint64_t ticks = 1000000000000u;
  uint64_t ticks_per_read = 0;
  uint64_t cpu_hz = 2000000000u;
  bool screensaver_can_inhibit = true;
  float guest_rate = 59.94f;
  float host_rate = 0.0f;
  bool fast_boot = false;
  bool hardcore = false;
  uint64_t thread_cycles = 0;
  uint64_t gs_cycles = 0;
  uint64_t vu_cycles = 0;
  uint64_t capture_cycles = 0;
  bool capture_active = false;
  int tallies = 0;
  uint64_t next_frame_time_at_audio = 0;
  bool quiet = false;
  std::vector<std::string> calls;

private:
  VemuxConfig m_saved_config;
};
