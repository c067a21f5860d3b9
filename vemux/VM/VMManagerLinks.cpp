#include "vemux/VM/VMManagerLinks.h"

#include "common/HostPlatform.h"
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
  return true;
}

void VMManagerLinks::RestoreTimerResolution() {}

bool VMManagerLinks::InhibitScreensaver(bool inhibit)
{
  return HostPlatform::InhibitScreensaver(inhibit);
}

void VMManagerLinks::ExitExecution() {}
void VMManagerLinks::WaitVU1ThreadIdle() {}

void VMManagerLinks::WaitGS()
{
  MTGS::WaitGS(false, false, false);
}

void VMManagerLinks::StopVibration() {}
void VMManagerLinks::SetAudioOutputPaused(bool) {}
void VMManagerLinks::NotifyAchievementsPauseChange(bool) {}
void VMManagerLinks::OnFullscreenUIResumed() {}

// Without the EE's video timing the guest runs at the configured NTSC rate.
float VMManagerLinks::GuestVerticalRate()
{
  return g_emulator_config.GS.FramerateNTSC;
}

bool VMManagerLinks::InFastBootPhase()
{
  return VMManager::Internal::InFastBootPhase();
}

bool VMManagerLinks::HostRefreshRate(float*)
{
  return false;
}

void VMManagerLinks::SetGSVSyncMode(GSVSyncMode mode, bool allow_present_throttle)
{
  if (MTGS::IsGSThreadOpen())
    MTGS::SetVSyncMode(mode, allow_present_throttle);
}

void VMManagerLinks::OnSpeedChanged() {}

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

void VMManagerLinks::TallyPerformanceMetrics() {}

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
