#include "FakeVMManagerLinks.h"

#include "common/LogRecorder.h"
#include "vemux/VM/VMManager.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

struct QueryCase
{
  VMRunState state;
  bool live;
  bool should_stop;
};
constexpr QueryCase kQueryCases[] = {
  {VMRunState::None, false, true},     {VMRunState::Starting, false, true}, {VMRunState::Running, true, false},
  {VMRunState::Paused, true, true},    {VMRunState::Resetting, true, true}, {VMRunState::Stopping, false, true},
};

TEST(VMRunState, EveryStateAnswersTheQueriesAndPauseRequestsOnlyWhenLive)
{
  FakeVMManagerLinks links;
  for (const QueryCase& c : kQueryCases)
  {
    SCOPED_TRACE(static_cast<int>(c.state));
    VMManager::Internal::StoreVMState(c.state);
    EXPECT_EQ(VMManager::CurrentVMState(), c.state);
    EXPECT_EQ(VMManager::IsVMLive(), c.live);
    EXPECT_EQ(VMManager::Internal::ShouldStopExecution(), c.should_stop);
    VMManager::Internal::SetCPUProviderChangePending(true);
    EXPECT_TRUE(VMManager::Internal::ShouldStopExecution());
    VMManager::Internal::SetCPUProviderChangePending(false);

    LogRecorder log;
    links.calls.clear();
    VMManager::PauseOrResume(true);
    if (c.live)
    {
      EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
      EXPECT_NE(log.Text().find("(VMManager) Pausing..."), std::string::npos);
    }
    else
    {
      EXPECT_EQ(VMManager::CurrentVMState(), c.state);
      EXPECT_EQ(log.Text(), "");
      EXPECT_TRUE(links.calls.empty());
    }
  }
}

TEST(VMRunState, PauseWaitsForTheWorkerThreadsBeforeSilencingTheMachine)
{
  FakeVMManagerLinks links;
  g_emulator_config.Cpu.Recompiler.EnableVU1 = true;
  g_emulator_config.Speedhacks.vuThread = true;
  g_emulator_config.InhibitScreensaver = true;
  VMManager::Internal::StoreVMState(VMRunState::Paused);
  VMManager::ChangeVMState(VMRunState::Running);
  links.calls.clear();

  VMManager::ChangeVMState(VMRunState::Paused);
  EXPECT_EQ(links.calls, (Calls{"RestoreTimerResolution", "WaitVU1ThreadIdle", "WaitGS", "StopVibration",
                                "AudioPaused on", "AchievementsPaused on", "InhibitScreensaver off"}));

  // Without the VU1 thread only the GS thread is waited for.
  g_emulator_config.Speedhacks.vuThread = false;
  VMManager::ChangeVMState(VMRunState::Running);
  links.calls.clear();
  VMManager::ChangeVMState(VMRunState::Paused);
  EXPECT_EQ(links.calls.at(1), "WaitGS");
}

TEST(VMRunState, ResumeRestartsStatisticsAndPacingBeforeTheSoundComesBack)
{
  FakeVMManagerLinks links;
  g_emulator_config.InhibitScreensaver = true;
  VMManager::Internal::StoreVMState(VMRunState::Paused);
  links.ticks = 5000000000u;
  VMManager::ChangeVMState(VMRunState::Running);
  EXPECT_EQ(links.calls, (Calls{"RaiseTimerResolution", "AudioPaused off", "AchievementsPaused off",
                                "InhibitScreensaver on", "FullscreenUIResumed"}));
  EXPECT_EQ(links.next_frame_time_at_audio, 5000000000u);
}

TEST(VMRunState, ScreensaverIsAskedOnlyWhenTheWishChanges)
{
  FakeVMManagerLinks links;
  // With the option off, a resume asks nothing of a screen saver that is not inhibited.
  g_emulator_config.InhibitScreensaver = false;
  VMManager::Internal::StoreVMState(VMRunState::Paused);
  VMManager::ChangeVMState(VMRunState::Running);
  for (const std::string& call : links.calls)
    EXPECT_EQ(call.find("InhibitScreensaver"), std::string::npos) << call;

  // A refused inhibition is logged and tried again at the next wish.
  links.screensaver_can_inhibit = false;
  {
    LogRecorder log;
    VMManager::UpdateScreensaverInhibit(true);
    EXPECT_NE(log.Text().find("Failed to inhibit screen saver."), std::string::npos);
  }
  links.calls.clear();
  links.screensaver_can_inhibit = true;
  VMManager::UpdateScreensaverInhibit(true);
  VMManager::UpdateScreensaverInhibit(true);
  VMManager::UpdateScreensaverInhibit(false);
  EXPECT_EQ(links.calls, (Calls{"InhibitScreensaver on", "InhibitScreensaver off"}));
}

struct StopCase
{
  VMRunState from;
  Calls calls;
};

TEST(VMRunState, StoppingLeavesGuestCodeOnlyWhenRunning)
{
  const StopCase cases[] = {
    {VMRunState::Running, {"RestoreTimerResolution", "ExitExecution"}},
    {VMRunState::Paused, {}},
    {VMRunState::None, {}},
    {VMRunState::Resetting, {}},
  };
  for (const StopCase& c : cases)
  {
    SCOPED_TRACE(static_cast<int>(c.from));
    FakeVMManagerLinks links;
    if (c.from == VMRunState::Running)
    {
      VMManager::Internal::StoreVMState(VMRunState::Paused);
      VMManager::ChangeVMState(VMRunState::Running);
    }
    else
    {
      VMManager::Internal::StoreVMState(c.from);
    }
    links.calls.clear();
    VMManager::ChangeVMState(VMRunState::Stopping);
    EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Stopping);
    EXPECT_EQ(links.calls, c.calls);
  }
}

TEST(VMRunState, ResettingMachineCanBePaused)
{
  FakeVMManagerLinks links;
  VMManager::Internal::StoreVMState(VMRunState::Resetting);
  VMManager::PauseOrResume(true);
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
}

TEST(VMRunState, RunningSecondsCountFinishedStretchesRoundedHalfAway)
{
  struct Case
  {
    uint64_t run_ns;
    uint64_t seconds;
  };
  constexpr Case cases[] = {{1500000000u, 2}, {1490000000u, 1}, {400000000u, 0}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.run_ns);
    FakeVMManagerLinks links;
    VMManager::Internal::StoreVMState(VMRunState::Paused);
    VMManager::ChangeVMState(VMRunState::Running);
    links.ticks += c.run_ns;
    // The stretch in progress does not count.
    EXPECT_EQ(VMManager::Internal::RunningSeconds(), 0u);
    VMManager::ChangeVMState(VMRunState::Paused);
    EXPECT_EQ(VMManager::Internal::RunningSeconds(), c.seconds);
  }
}

} // namespace
