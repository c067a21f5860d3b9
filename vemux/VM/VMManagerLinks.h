// What the VM manager's run state, speed limiter and performance statistics reach outside
// themselves: the host's clock, timers and screen saver, and the machine's other threads and
// services. Most of those are built after the VM manager or not on this platform; the default
// implementation answers for the host and does nothing for parts of the machine that do not run.
// Tests install their own.
#pragma once

#include <cstdint>

enum class GSVSyncMode : uint8_t;

namespace Threading {
class OSThreadHandle;
}

class VMManagerLinks
{
public:
  virtual ~VMManagerLinks();

  // Host: the performance counter, the processor's nominal clock (0 when unknown), sleeping, the
  // 1 ms timer resolution held while the machine runs, and the screen saver.
  virtual uint64_t CurrentTicks();
  virtual uint64_t TicksPerSecond();
  virtual uint64_t CpuClockHz();
  virtual void SleepMs(int milliseconds);
  virtual bool RaiseTimerResolution();
  virtual void RestoreTimerResolution();
  virtual bool InhibitScreensaver(bool inhibit);

  // The machine's threads and services around a pause or resume.
  virtual void ExitExecution();
  virtual void WaitVU1ThreadIdle();
  virtual void WaitGS();
  virtual void StopVibration();
  virtual void SetAudioOutputPaused(bool paused);
  virtual void NotifyAchievementsPauseChange(bool paused);
  virtual void OnFullscreenUIResumed();

  // The speed limiter: the guest's vertical refresh rate, the fast-boot phase, the host display's
  // refresh rate (false when it cannot be determined), the GS thread's presentation mode, the
  // sound output's speed, and the achievements' hardcore mode.
  virtual float GuestVerticalRate();
  virtual bool InFastBootPhase();
  virtual bool HostRefreshRate(float* hz);
  virtual void SetGSVSyncMode(GSVSyncMode mode, bool allow_present_throttle);
  virtual void OnSpeedChanged();
  virtual bool InHardcoreMode();

  // The performance statistics: processor cycles used so far by a thread the statistics hold, by
  // the GS thread, the VU1 thread and the capture encoder thread, whether a capture runs, and the
  // host's tally of each closed window.
  virtual uint64_t ThreadCycles(const Threading::OSThreadHandle& thread);
  virtual uint64_t GSThreadCycles();
  virtual uint64_t VU1ThreadCycles();
  virtual uint64_t CaptureThreadCycles();
  virtual bool IsCaptureActive();
  virtual void TallyPerformanceMetrics();
};

namespace VMManager::Internal {

// Null restores the default links.
void SetLinks(VMManagerLinks* links);
VMManagerLinks& Links();

} // namespace VMManager::Internal
