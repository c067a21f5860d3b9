#include "vemux/VM/VMManagerLinks.h"

#include "common/HostPlatform.h"
#include "common/LinkDefaultReached.h"
#include "common/Threading.h"
#include "vemux/Config/Config.h"
#include "vemux/VM/VMManager.h"
#include "vemux/GS/Renderers/Common/GSCapture.h"
#include "vemux/GS/Renderers/Common/MTGS.h"

#include <atomic>

VMManagerLinks::~VMManagerLinks() = default;

uint64_t VMManagerLinks::CurrentTicks()
{
  return HostPlatform::CurrentTicks();
}

uint64_t VMManagerLinks::TicksPerSecond()
{
  return HostPlatform::TicksPerSecond();
}

uint64_t VMManagerLinks::CpuClockHz()
{
  return HostPlatform::CpuClockHz();
}

void VMManagerLinks::SleepMs(int milliseconds)
{
  Threading::SleepMs(milliseconds);
}

// The host's sleeps already wake within a fraction of a millisecond: there is nothing to raise,
// and holding it always succeeds.
bool VMManagerLinks::RaiseTimerResolution()
{
  LinkDefaultReached("VMManagerLinks::RaiseTimerResolution");
  return true;
}

// Nothing was raised (above).
void VMManagerLinks::RestoreTimerResolution()
{
  LinkDefaultReached("VMManagerLinks::RestoreTimerResolution");
}

bool VMManagerLinks::InhibitScreensaver(bool inhibit)
{
  return HostPlatform::InhibitScreensaver(inhibit);
}

// The EE providers and the VU1 thread sit above this layer; the machine's links reach them
// (VMMachineManagerLinks).
void VMManagerLinks::ExitExecution() {}
void VMManagerLinks::WaitVU1ThreadIdle() {}

void VMManagerLinks::WaitGS()
{
  MTGS::WaitGS(false, false, false);
}

// No input source here drives a pad's motors, so none vibrates.
void VMManagerLinks::StopVibration()
{
  LinkDefaultReached("VMManagerLinks::StopVibration");
}
// The system has no sound output stream to pause.
void VMManagerLinks::SetAudioOutputPaused(bool)
{
  LinkDefaultReached("VMManagerLinks::SetAudioOutputPaused");
}
// The achievements glue and the full-screen interface register their hooks, which the machine's
// links call (VMMachineManagerLinks).
void VMManagerLinks::NotifyAchievementsPauseChange(bool) {}
void VMManagerLinks::OnFullscreenUIResumed() {}

// Without the EE's video timing the guest runs at the configured NTSC rate; the machine's links
// take the video mode's rate.
float VMManagerLinks::GuestVerticalRate()
{
  return g_emulator_config.GS.FramerateNTSC;
}

bool VMManagerLinks::InFastBootPhase()
{
  return VMManager::Internal::InFastBootPhase();
}

// The GS device that knows its window's display sits above this layer; the machine's links ask it.
bool VMManagerLinks::HostRefreshRate(float*)
{
  return false;
}

void VMManagerLinks::SetGSVSyncMode(GSVSyncMode mode, bool allow_present_throttle)
{
  if (MTGS::IsGSThreadOpen())
    MTGS::SetVSyncMode(mode, allow_present_throttle);
}

// The system has no sound output stream to follow the speed.
void VMManagerLinks::OnSpeedChanged()
{
  LinkDefaultReached("VMManagerLinks::OnSpeedChanged");
}

// Hardcore mode is the achievements glue's, which the machine's links ask.
bool VMManagerLinks::InHardcoreMode()
{
  return false;
}

uint64_t VMManagerLinks::ThreadCycles(const Threading::OSThreadHandle& thread)
{
  return thread.CpuCycleCount();
}

uint64_t VMManagerLinks::GSThreadCycles()
{
  return MTGS::GetGSThread().CpuCycleCount();
}

// The VU1 thread sits above this layer; the machine's links count its cycles.
uint64_t VMManagerLinks::VU1ThreadCycles()
{
  return 0;
}

uint64_t VMManagerLinks::CaptureThreadCycles()
{
  return GSCapture::GetEncoderThread().CpuCycleCount();
}

bool VMManagerLinks::IsCaptureActive()
{
  return GSCapture::IsCaptureActive();
}

// The host's tally of closed windows does nothing here: no one switches the collection on.
void VMManagerLinks::TallyPerformanceMetrics()
{
  LinkDefaultReached("VMManagerLinks::TallyPerformanceMetrics");
}

namespace {

VMManagerLinks s_default_links;
std::atomic<VMManagerLinks*> s_links{&s_default_links};

} // namespace

void VMManager::Internal::SetLinks(VMManagerLinks* links)
{
  s_links.store(links ? links : &s_default_links, std::memory_order_release);
}

VMManagerLinks& VMManager::Internal::Links()
{
  return *s_links.load(std::memory_order_acquire);
}
