#include "FakeVMManagerLinks.h"

#include "common/LogRecorder.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using VMManager::Internal::CurrentPacingState;

struct SyncCase
{
  const char* name;
  float host;
  float nominal;
  bool skip_duplicates;
  bool can_sync;
  bool synced;
  bool use_vsync;
  const char* logged;
};

TEST(SpeedLimiter, HostRefreshWithinFivePercentBendsNominalSpeed)
{
  const SyncCase cases[] = {
    {"60 Hz host", 60.0f, 1.0f, false, true, true, true, "can sync and using vsync for pacing"},
    {"75 Hz host", 75.0f, 1.0f, false, false, false, false, "can't sync and using sleep for pacing"},
    {"nominal 1.01", 60.0f, 1.01f, false, true, false, false, "can sync and using sleep for pacing"},
    {"duplicates skipped", 60.0f, 1.0f, true, true, true, false, "can sync and using sleep for pacing"},
    {"edge 0.95", 59.94f * 0.95f, 1.0f, false, true, true, true, "can sync"},
  };
  for (const SyncCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    FakeVMManagerLinks links;
    g_emulator_config.Framerate.SyncToHostRefreshRate = true;
    g_emulator_config.Framerate.UseVSyncForTiming = true;
    g_emulator_config.Framerate.NominalScalar = c.nominal;
    g_emulator_config.GS.VsyncEnable = true;
    g_emulator_config.GS.SkipDuplicateFrames = c.skip_duplicates;
    links.host_rate = c.host;
    LogRecorder log;
    VMManager::Internal::InitializeSpeedLimiter(LimiterMode::Nominal);

    const auto state = CurrentPacingState();
    EXPECT_EQ(state.can_sync, c.can_sync);
    EXPECT_EQ(state.synced_to_host, c.synced);
    EXPECT_EQ(state.use_vsync_for_pacing, c.use_vsync);
    const float ratio = c.host / 59.94f;
    EXPECT_EQ(state.target_speed, c.synced ? ratio : c.nominal);
    EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    // Pacing by vsync leaves the EE thread alone.
    links.ticks_per_read = 1000;
    links.calls.clear();
    VMManager::Internal::ThrottleFrame();
    if (c.use_vsync)
    {
      EXPECT_TRUE(links.calls.empty());
    }
  }
}

TEST(SpeedLimiter, UnknownHostRefreshKeepsTheUnbentSpeed)
{
  FakeVMManagerLinks links;
  g_emulator_config.Framerate.SyncToHostRefreshRate = true;
  LogRecorder log;
  VMManager::Internal::InitializeSpeedLimiter(LimiterMode::Nominal);
  EXPECT_NE(log.Text().find("Failed to query host refresh rate."), std::string::npos);
  EXPECT_EQ(VMManager::CurrentTargetSpeed(), 1.0f);
  EXPECT_FALSE(CurrentPacingState().can_sync);
}

struct ModeCase
{
  LimiterMode mode;
  bool fast_boot;
  float speed;
};

TEST(SpeedLimiter, ModesPickTheirScalarAndFastBootRunsUnlimited)
{
  const ModeCase cases[] = {
    {LimiterMode::Nominal, false, 1.25f}, {LimiterMode::Turbo, false, 3.0f},
    {LimiterMode::Slomo, false, 0.25f},   {LimiterMode::Unlimited, false, 0.0f},
    {LimiterMode::Turbo, true, 0.0f},
  };
  for (const ModeCase& c : cases)
  {
    SCOPED_TRACE(static_cast<int>(c.mode));
    FakeVMManagerLinks links;
    g_emulator_config.Framerate.NominalScalar = 1.25f;
    g_emulator_config.Framerate.TurboScalar = 3.0f;
    g_emulator_config.Framerate.SlomoScalar = 0.25f;
    g_emulator_config.EnableFastBootFastForward = true;
    links.fast_boot = c.fast_boot;
    links.guest_rate = 50.0f;
    VMManager::ChangeLimiterMode(c.mode);
    EXPECT_EQ(VMManager::CurrentTargetSpeed(), c.speed);
    // Ticks per field at the target speed; unlimited gives one second per field.
    const double rate = std::max(1.0, static_cast<double>(c.speed * 50.0f));
    EXPECT_EQ(CurrentPacingState().ticks_per_frame, static_cast<int64_t>(1e9 / rate));
  }
}

TEST(SpeedLimiter, OnlyAChangedSpeedIsPassedOn)
{
  FakeVMManagerLinks links;
  g_emulator_config.GS.VsyncEnable = true;
  links.ticks = 777;
  VMManager::ChangeLimiterMode(LimiterMode::Nominal);
  EXPECT_EQ(links.calls, (std::vector<std::string>{"SetGSVSyncMode 2 throttle", "OnSpeedChanged"}));
  EXPECT_EQ(CurrentPacingState().next_frame_time, 777u);

  // The same mode neither recomputes nor logs.
  links.calls.clear();
  {
    LogRecorder log;
    VMManager::ChangeLimiterMode(LimiterMode::Nominal);
    EXPECT_EQ(log.Text(), "");
  }
  // A recomputation that ends at the same speed passes nothing on.
  VMManager::Internal::VsyncRateChanged();
  EXPECT_TRUE(links.calls.empty());
}

struct ThrottleCase
{
  const char* name;
  int64_t now_minus_due; // in ticks (nanoseconds)
  std::vector<std::string> calls;
  int64_t next_minus_due;
};

TEST(SpeedLimiter, ThrottleSleepsAllButTheLastMillisecondAndSkipsMissedPeriods)
{
  // 50 fields per second: 20 ms per field.
  constexpr int64_t kPeriod = 20000000;
  const ThrottleCase cases[] = {
    {"10 ms early", -10000000, {"SleepMs 9"}, 0},
    {"2 ms early", -2000000, {"SleepMs 1"}, 0},
    {"exactly 1 ms early is spun", -1000000, {}, 0},
    {"half a period late", kPeriod / 2, {}, 0},
    {"3.5 periods late", kPeriod * 7 / 2, {}, 3 * kPeriod - kPeriod},
    {"one period late", kPeriod, {}, 0},
  };
  for (const ThrottleCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    FakeVMManagerLinks links;
    links.guest_rate = 50.0f;
    VMManager::ChangeLimiterMode(LimiterMode::Nominal);
    ASSERT_EQ(CurrentPacingState().ticks_per_frame, kPeriod);
    const uint64_t next = 1000000000000u;
    const uint64_t due = next + kPeriod;
    VMManager::Internal::SetNextFrameTimeForTests(next);
    links.ticks = due + c.now_minus_due;
    links.ticks_per_read = 1000;
    links.calls.clear();
    VMManager::Internal::ThrottleFrame();
    EXPECT_EQ(links.calls, c.calls);
    EXPECT_EQ(static_cast<int64_t>(CurrentPacingState().next_frame_time - due), c.next_minus_due);
    if (c.now_minus_due < kPeriod)
    {
      EXPECT_GE(links.ticks, due);
    }
  }
}

TEST(SpeedLimiter, AFieldFarBehindRunsTheNextFieldWithoutWaiting)
{
  FakeVMManagerLinks links;
  links.guest_rate = 50.0f;
  VMManager::ChangeLimiterMode(LimiterMode::Nominal);
  constexpr uint64_t kPeriod = 20000000;
  VMManager::Internal::SetNextFrameTimeForTests(0);
  links.ticks = kPeriod + kPeriod * 7 / 2;
  VMManager::Internal::ThrottleFrame();
  EXPECT_EQ(CurrentPacingState().next_frame_time, 3 * kPeriod);
  // The next deadline lies half a period in the past: no wait, and the schedule continues from it.
  links.calls.clear();
  VMManager::Internal::ThrottleFrame();
  EXPECT_TRUE(links.calls.empty());
  EXPECT_EQ(CurrentPacingState().next_frame_time, 4 * kPeriod);
}

TEST(SpeedLimiter, UnlimitedSpeedNeverWaits)
{
  FakeVMManagerLinks links;
  VMManager::Internal::SetNextFrameTimeForTests(links.ticks + 1000000000u);
  VMManager::Internal::ThrottleFrame();
  EXPECT_TRUE(links.calls.empty());
}

struct VSyncCase
{
  const char* name;
  bool vsync;
  bool mailbox_off;
  bool sync_to_host;
  float host;
  VMRunState state;
  GSVSyncMode mode;
};

TEST(SpeedLimiter, VSyncModeFollowsTheOptionsAndTheSync)
{
  const VSyncCase cases[] = {
    {"vsync off wins", false, false, true, 60.0f, VMRunState::Running, GSVSyncMode::Off},
    {"can sync", true, false, true, 60.0f, VMRunState::Running, GSVSyncMode::FIFO},
    {"no VM and sync wanted", true, false, true, 0.0f, VMRunState::None, GSVSyncMode::FIFO},
    {"stopping counts as no VM", true, false, true, 0.0f, VMRunState::Stopping, GSVSyncMode::FIFO},
    {"running, no sync", true, false, true, 0.0f, VMRunState::Running, GSVSyncMode::Mailbox},
    {"mailbox disabled", true, true, false, 0.0f, VMRunState::Paused, GSVSyncMode::FIFO},
    {"mailbox", true, false, false, 0.0f, VMRunState::Paused, GSVSyncMode::Mailbox},
  };
  for (const VSyncCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    FakeVMManagerLinks links;
    g_emulator_config.GS.VsyncEnable = c.vsync;
    g_emulator_config.GS.DisableMailboxPresentation = c.mailbox_off;
    g_emulator_config.Framerate.SyncToHostRefreshRate = c.sync_to_host;
    links.host_rate = c.host;
    VMManager::Internal::InitializeSpeedLimiter(LimiterMode::Nominal);
    VMManager::Internal::StoreVMState(c.state);
    EXPECT_EQ(VMManager::EffectiveVSyncMode(), c.mode);
  }
}

TEST(SpeedLimiter, PresentThrottleOnlyWithoutVMOrAwayFromNormalSpeed)
{
  struct Case
  {
    VMRunState state;
    LimiterMode mode;
    float host;
    bool allowed;
  };
  const Case cases[] = {
    {VMRunState::None, LimiterMode::Nominal, 60.0f, true},
    {VMRunState::Running, LimiterMode::Nominal, 0.0f, false},
    {VMRunState::Running, LimiterMode::Nominal, 60.0f, false},
    {VMRunState::Running, LimiterMode::Turbo, 0.0f, true},
    {VMRunState::Paused, LimiterMode::Unlimited, 0.0f, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(static_cast<int>(c.mode));
    FakeVMManagerLinks links;
    g_emulator_config.Framerate.SyncToHostRefreshRate = c.host > 0.0f;
    links.host_rate = c.host;
    VMManager::Internal::InitializeSpeedLimiter(c.mode);
    VMManager::Internal::StoreVMState(c.state);
    EXPECT_EQ(VMManager::PresentThrottleAllowed(), c.allowed);
  }
}

std::vector<std::string> s_messages;

TEST(SpeedLimiter, FrameAdvanceRunsALiveMachineUnlessHardcore)
{
  FakeVMManagerLinks links;
  GSMessages::SetSink([](std::string_view key, std::string_view, std::string_view message, float seconds) {
    s_messages.push_back(std::string(key) + ": " + std::string(message) + " " + std::to_string(seconds));
  });
  VMManager::AdvanceFrames(3);
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::None);

  VMManager::Internal::StoreVMState(VMRunState::Paused);
  links.hardcore = true;
  VMManager::AdvanceFrames(3);
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
  EXPECT_EQ(s_messages, (std::vector<std::string>{
                          "FrameAdvanceHardcoreBlocked: Cannot frame advance while RetroAchievements Hardcore Mode "
                          "is active. 10.000000"}));

  links.hardcore = false;
  VMManager::AdvanceFrames(3);
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Running);
  EXPECT_EQ(VMManager::Internal::FrameAdvanceCountdown(), 3u);
  GSMessages::SetSink(nullptr);
}

} // namespace
