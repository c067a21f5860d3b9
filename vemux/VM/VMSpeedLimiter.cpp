#include "vemux/VM/VMSpeedLimiter.h"

#include "common/Logger.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/Common/GSVSyncMode.h"
#include "vemux/Host/Host.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMManagerLinks.h"

#include <algorithm>
#include <atomic>

namespace {

// Written on the EE thread and by whoever applies settings or handles hotkeys between fields;
// the GS thread, the overlays and the sound output read single values.
std::atomic<LimiterMode> s_limiter_mode{LimiterMode::Nominal};
std::atomic<float> s_target_speed{0.0f};
std::atomic<bool> s_can_sync{false};
std::atomic<bool> s_synced_to_host{false};
std::atomic<bool> s_use_vsync_for_pacing{false};
int64_t s_ticks_per_frame = 0;
uint64_t s_next_frame_time = 0;
uint32_t s_frame_advance_countdown = 0;

bool NoVM()
{
  const VMRunState state = VMManager::CurrentVMState();
  return state == VMRunState::None || state == VMRunState::Stopping;
}

float UnbentSpeed()
{
  const VemuxConfig::SpeedLimitOptions& framerate = g_emulator_config.Framerate;
  if (g_emulator_config.EnableFastBootFastForward && VMManager::Internal::Links().InFastBootPhase())
    return 0.0f;
  switch (s_limiter_mode.load(std::memory_order_relaxed))
  {
    case LimiterMode::Nominal:
      return framerate.NominalScalar;
    case LimiterMode::Turbo:
      return framerate.TurboScalar;
    case LimiterMode::Slomo:
      return framerate.SlomoScalar;
    case LimiterMode::Unlimited:
    default:
      return 0.0f;
  }
}

} // namespace

LimiterMode VMManager::CurrentLimiterMode()
{
  return s_limiter_mode.load(std::memory_order_relaxed);
}

void VMManager::ChangeLimiterMode(LimiterMode mode)
{
  if (mode == CurrentLimiterMode())
    return;
  s_limiter_mode.store(mode, std::memory_order_relaxed);
  Internal::RecomputeTargetSpeed();
}

float VMManager::CurrentTargetSpeed()
{
  return s_target_speed.load(std::memory_order_relaxed);
}

bool VMManager::IsSyncedToHostRefresh()
{
  return s_synced_to_host.load(std::memory_order_relaxed);
}

float VMManager::CurrentFrameRate()
{
  return Internal::Links().GuestVerticalRate();
}

void VMManager::Internal::RecomputeTargetSpeed()
{
  VMManagerLinks& links = Links();
  const VemuxConfig::GraphicsOptions& gs = g_emulator_config.GS;
  const VemuxConfig::SpeedLimitOptions& framerate = g_emulator_config.Framerate;
  const float guest = links.GuestVerticalRate();
  float speed = UnbentSpeed();
  bool can_sync = false;
  bool synced = false;
  bool use_vsync = false;

  if (framerate.SyncToHostRefreshRate)
  {
    float host = 0.0f;
    if (!links.HostRefreshRate(&host))
    {
      LogError("Failed to query host refresh rate.");
    }
    else
    {
      // Within 5 % the guest is bent to the host's rate, so fields line up with the display.
      const float ratio = host / guest;
      can_sync = ratio >= 0.95f && ratio <= 1.05f;
      synced = can_sync && speed == 1.0f;
      if (synced)
        speed = ratio;
      use_vsync = synced && !gs.SkipDuplicateFrames && gs.VsyncEnable && framerate.UseVSyncForTiming;
      LogInfo("Refresh rate: Host=%fhz Guest=%fhz Ratio=%f - %s %s", host, guest, ratio,
              can_sync ? "can sync" : "can't sync",
              use_vsync ? "and using vsync for pacing" : "and using sleep for pacing");
    }
  }
  s_can_sync.store(can_sync, std::memory_order_relaxed);
  s_synced_to_host.store(synced, std::memory_order_relaxed);
  s_use_vsync_for_pacing.store(use_vsync, std::memory_order_relaxed);

  // An unlimited speed gives one second per field; the value is not used then.
  const float target_frame_rate = speed * guest;
  s_ticks_per_frame = static_cast<int64_t>(static_cast<double>(links.TicksPerSecond()) /
                                           std::max(1.0, static_cast<double>(target_frame_rate)));
  Logger::FormatAndWrite(4, 0, "Frame rate: {}, target speed: {}, target frame rate: {}, ticks per frame: {}", guest,
                         speed, target_frame_rate, s_ticks_per_frame);

  if (speed == CurrentTargetSpeed())
    return;
  s_target_speed.store(speed, std::memory_order_relaxed);
  links.SetGSVSyncMode(EffectiveVSyncMode(), PresentThrottleAllowed());
  links.OnSpeedChanged();
  s_next_frame_time = links.CurrentTicks();
}

void VMManager::Internal::VsyncRateChanged()
{
  RecomputeTargetSpeed();
}

void VMManager::Internal::ThrottleFrame()
{
  if (CurrentTargetSpeed() == 0.0f || s_use_vsync_for_pacing.load(std::memory_order_relaxed))
    return;
  VMManagerLinks& links = Links();
  const uint64_t due = s_next_frame_time + static_cast<uint64_t>(s_ticks_per_frame);
  const int64_t late = static_cast<int64_t>(links.CurrentTicks() - due);
  if (late < s_ticks_per_frame)
  {
    // Sleep all but the last millisecond, then spin to the deadline: sleeps are too coarse to
    // meet it on their own.
    const int64_t wait_ms = (-late * 1000) / static_cast<int64_t>(links.TicksPerSecond());
    if (wait_ms >= 2)
      links.SleepMs(static_cast<int>(wait_ms - 1));
    while (links.CurrentTicks() < due)
    {
    }
    s_next_frame_time = due;
  }
  else
  {
    // Skip the whole periods missed and keep the schedule's phase.
    s_next_frame_time += static_cast<uint64_t>(late - late % s_ticks_per_frame);
  }
}

void VMManager::Internal::ResetFrameLimiterReference()
{
  s_next_frame_time = Links().CurrentTicks();
}

uint32_t& VMManager::Internal::FrameAdvanceCountdown()
{
  return s_frame_advance_countdown;
}

void VMManager::Internal::InitializeSpeedLimiter(LimiterMode mode)
{
  s_limiter_mode.store(mode, std::memory_order_relaxed);
  s_use_vsync_for_pacing.store(false, std::memory_order_relaxed);
  RecomputeTargetSpeed();
}

void VMManager::AdvanceFrames(uint32_t fields)
{
  if (!IsVMLive())
    return;
  if (Internal::Links().InHardcoreMode())
  {
    GSMessages::QueueIconOSDMessage(
      "FrameAdvanceHardcoreBlocked", "\xef\x81\xb1",
      Host::LookupTranslationAsView("VMManager", "Cannot frame advance while RetroAchievements Hardcore Mode is active."),
      10.0f);
    return;
  }
  s_frame_advance_countdown = fields;
  ChangeVMState(VMRunState::Running);
}

GSVSyncMode VMManager::EffectiveVSyncMode()
{
  const VemuxConfig::GraphicsOptions& gs = g_emulator_config.GS;
  if (!gs.VsyncEnable)
    return GSVSyncMode::Off;
  if (s_can_sync.load(std::memory_order_relaxed))
    return GSVSyncMode::FIFO;
  if (NoVM() && g_emulator_config.Framerate.SyncToHostRefreshRate)
    return GSVSyncMode::FIFO;
  return gs.DisableMailboxPresentation ? GSVSyncMode::FIFO : GSVSyncMode::Mailbox;
}

bool VMManager::PresentThrottleAllowed()
{
  if (NoVM())
    return true;
  return !IsSyncedToHostRefresh() && CurrentTargetSpeed() != 1.0f;
}

VMManager::Internal::PacingState VMManager::Internal::CurrentPacingState()
{
  return {CurrentLimiterMode(),
          CurrentTargetSpeed(),
          s_can_sync.load(std::memory_order_relaxed),
          IsSyncedToHostRefresh(),
          s_use_vsync_for_pacing.load(std::memory_order_relaxed),
          s_ticks_per_frame,
          s_next_frame_time};
}

void VMManager::Internal::SetNextFrameTimeForTests(uint64_t ticks)
{
  s_next_frame_time = ticks;
}
