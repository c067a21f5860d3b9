#include "vemux/VM/VMManager.h"

#include "common/Logger.h"
#include "vemux/Config/Config.h"
#include "vemux/VM/PerformanceMetrics.h"
#include "vemux/VM/VMManagerLinks.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include <atomic>
#include <cmath>

namespace {

std::atomic<VMRunState> g_vm_run_state{VMRunState::None};

// Written by the thread that changes the state; the CPU thread reads the pending flag in its loop.
bool s_timer_resolution_raised = false;
bool s_screensaver_inhibited = false;
std::atomic<bool> s_cpu_provider_change_pending{false};
// In counter ticks (the links' clock): when the machine last resumed, and the finished running
// stretches (the interface reads those on the GS thread while the CPU thread adds to them).
uint64_t s_resume_ticks = 0;
std::atomic<uint64_t> s_running_ticks{0};

} // namespace

bool VMManager::Internal::VU1ThreadInUse()
{
  return g_emulator_config.Cpu.Recompiler.EnableVU1 && g_emulator_config.Speedhacks.vuThread;
}

VMRunState VMManager::CurrentVMState()
{
  return g_vm_run_state.load(std::memory_order_acquire);
}

VMState VMManager::GetState()
{
  return CurrentVMState();
}

bool VMManager::IsVMLive()
{
  const VMRunState state = CurrentVMState();
  return state == VMRunState::Running || state == VMRunState::Paused || state == VMRunState::Resetting;
}

bool VMManager::Internal::ShouldStopExecution()
{
  return g_vm_run_state.load(std::memory_order_relaxed) != VMRunState::Running ||
         s_cpu_provider_change_pending.load(std::memory_order_relaxed);
}

void VMManager::Internal::SetCPUProviderChangePending(bool pending)
{
  s_cpu_provider_change_pending.store(pending, std::memory_order_relaxed);
}

bool VMManager::Internal::CPUProviderChangePending()
{
  return s_cpu_provider_change_pending.load(std::memory_order_relaxed);
}

void VMManager::Internal::StoreVMState(VMRunState state)
{
  g_vm_run_state.store(state, std::memory_order_release);
}

uint64_t VMManager::Internal::RunningSeconds()
{
  const double seconds =
    static_cast<double>(s_running_ticks.load(std::memory_order_relaxed)) / static_cast<double>(Links().TicksPerSecond());
  return static_cast<uint64_t>(std::llround(seconds));
}

uint64_t VMManager::Internal::TakeRunningTicks()
{
  return s_running_ticks.exchange(0, std::memory_order_relaxed);
}

void VMManager::UpdateScreensaverInhibit(bool inhibit)
{
  if (inhibit == s_screensaver_inhibited)
    return;
  if (Internal::Links().InhibitScreensaver(inhibit))
    s_screensaver_inhibited = inhibit;
  else if (inhibit)
    LogWarning("Failed to inhibit screen saver.");
}

void VMManager::ChangeVMState(VMState state)
{
  VMManagerLinks& links = Internal::Links();
  const VMRunState old_state = CurrentVMState();

  if (state == VMRunState::Running && !s_timer_resolution_raised)
  {
    s_timer_resolution_raised = links.RaiseTimerResolution();
  }
  else if (state != VMRunState::Running && s_timer_resolution_raised)
  {
    links.RestoreTimerResolution();
    s_timer_resolution_raised = false;
  }

  g_vm_run_state.store(state, std::memory_order_release);

  if (state == VMRunState::Stopping)
  {
    // The CPU thread leaves guest code at once rather than at its next poll.
    if (old_state == VMRunState::Running)
      links.ExitExecution();
    return;
  }

  if (state != VMRunState::Paused && old_state != VMRunState::Paused)
    return;

  const bool paused = state == VMRunState::Paused;
  if (paused)
  {
    // The VU1 and GS threads must be idle before the machine counts as paused; neither of them
    // may therefore ask for a pause.
    if (Internal::VU1ThreadInUse())
      links.WaitVU1ThreadIdle();
    links.WaitGS();
    links.StopVibration();
  }
  else
  {
    // The first statistics window and the first paced field must not carry the pause.
    PerformanceStats::Reset();
    Internal::ResetFrameLimiterReference();
  }

  links.SetAudioOutputPaused(paused);
  links.NotifyAchievementsPauseChange(paused);
  UpdateScreensaverInhibit(!paused && g_emulator_config.InhibitScreensaver);

  if (paused)
  {
    s_running_ticks.fetch_add(links.CurrentTicks() - s_resume_ticks, std::memory_order_relaxed);
  }
  else
  {
    links.OnFullscreenUIResumed();
    s_resume_ticks = links.CurrentTicks();
  }
}

void VMManager::PauseOrResume(bool pause)
{
  if (!IsVMLive())
    return;
  LogInfo(pause ? "(VMManager) Pausing..." : "(VMManager) Resuming...");
  ChangeVMState(pause ? VMRunState::Paused : VMRunState::Running);
}
