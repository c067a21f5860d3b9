// The speed limiter: how fast the machine runs against real time, the pacing of the EE thread
// once per guest field, and the presentation choices the GS thread takes from it.
#pragma once

#include <cstdint>

enum class GSVSyncMode : uint8_t;

enum class LimiterMode : uint8_t
{
  Nominal = 0,
  Turbo = 1,
  Slomo = 2,
  Unlimited = 3,
};

namespace VMManager {

LimiterMode CurrentLimiterMode();
// A different mode is stored and the target speed recomputed; the current one changes nothing.
void ChangeLimiterMode(LimiterMode mode);
// The speed factor in force; 0 means unlimited.
float CurrentTargetSpeed();
bool IsSyncedToHostRefresh();
// The guest's vertical refresh rate.
float CurrentFrameRate();
// Runs a live machine for `fields` fields, then pauses it again.
void AdvanceFrames(uint32_t fields);
GSVSyncMode EffectiveVSyncMode();
bool PresentThrottleAllowed();

namespace Internal {
void RecomputeTargetSpeed();
void VsyncRateChanged();
// Once per guest field on the EE thread: waits until the field is due at the target speed.
void ThrottleFrame();
// The next field is due one period from now (after a resume or a reset).
void ResetFrameLimiterReference();
// Fields left before a frame advance pauses the machine again; the per-vsync housekeeping takes
// them.
uint32_t& FrameAdvanceCountdown();
// The VM's start: the limiter mode from the boot parameters, pacing by vsync cleared.
void InitializeSpeedLimiter(LimiterMode mode);

// For tests and the overlays: what the last recomputation found.
struct PacingState
{
  LimiterMode mode;
  float target_speed;
  bool can_sync;
  bool synced_to_host;
  bool use_vsync_for_pacing;
  int64_t ticks_per_frame;
  uint64_t next_frame_time;
};
PacingState CurrentPacingState();
void SetNextFrameTimeForTests(uint64_t ticks);
} // namespace Internal

} // namespace VMManager
