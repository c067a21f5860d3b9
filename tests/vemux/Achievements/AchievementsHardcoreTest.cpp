#include "AchievementsFixture.h"
#include "LogRecorder.h"

#include "vemux/State/SaveState.h"
#include "vemux/ImGui/ImGuiFullscreen.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include "vemux/Achievements/RAIntegrationHooks.h"
#include "vemux/Host/AchievementsIntegration.h"
#include "vemux/VM/AchievementsHooks.h"

namespace {

// Hardcore mode recomputed at a boot or a reset, from the wanted mode, the log-in and the game.
TEST_F(AchievementsTest, HardcoreModeFollowsTheWantedModeTheUserAndTheGame)
{
  AchievementServer server;
  server.SetScenario(KnownGameScenario());
  UseServer(server);
  RunMachine();
  Enable();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }));

  // Not wanted: nothing changes.
  EXPECT_FALSE(Achievements::ResetHardcoreMode(true));
  EXPECT_FALSE(Achievements::InHardcoreMode());

  // Wanted, logged in, no game yet: a reset does not switch it on, a boot does (without a message,
  // as no game is loaded).
  g_emulator_config.Achievements.ChallengeMode = true;
  EXPECT_FALSE(Achievements::ResetHardcoreMode(false));
  EXPECT_FALSE(Achievements::InHardcoreMode());
  EXPECT_TRUE(Achievements::ResetHardcoreMode(true));
  EXPECT_TRUE(Achievements::InHardcoreMode());
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_EQ(OsdMessages().find("hardcore_status"), std::string::npos);

  // The same value again does nothing: no message, no summary.
  {
    const auto lock = Achievements::AcquireStateLock();
    Achievements::SetHardcoreMode(true, true);
  }
  EXPECT_TRUE(Notifications().empty());
  EXPECT_EQ(OsdMessages().find("hardcore_status"), std::string::npos);

  // A game loaded in hardcore mode shows it in the summary's title.
  LoadKnownGame();
  EXPECT_TRUE(Achievements::InHardcoreMode());
  const auto* summary = FindNotification("achievement_summary");
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->title, "Counting Game (Hardcore Mode)");

  // Switching the wanted mode off leaves at once, with the status message.
  auto previous = g_emulator_config.Achievements;
  g_emulator_config.Achievements.ChallengeMode = false;
  Achievements::UpdateSettings(previous);
  EXPECT_FALSE(Achievements::InHardcoreMode());
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_NE(OsdMessages().find("hardcore_status|\xe2\x8e\xb5  Hardcore mode is now disabled."), std::string::npos);

  // On again with a game loaded: only the deferred message, until the next reset switches it on.
  previous = g_emulator_config.Achievements;
  g_emulator_config.Achievements.ChallengeMode = true;
  Achievements::UpdateSettings(previous);
  EXPECT_FALSE(Achievements::InHardcoreMode());
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_NE(OsdMessages().find("hardcore_on_reset|\xe2\x8e\xb5  Hardcore mode will be enabled on system reset."), std::string::npos);
  EXPECT_TRUE(Achievements::ResetHardcoreMode(false));
  EXPECT_TRUE(Achievements::InHardcoreMode());
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_NE(OsdMessages().find("hardcore_status|\xe2\x8e\xb5  Hardcore mode is now enabled."), std::string::npos);

  // The machine asks through the hooks once they are registered.
  Achievements::RegisterMachineHooks();
  EXPECT_TRUE(VMManager::Internal::RegisteredAchievementsHooks().in_hardcore_mode());
  VMManager::Internal::SetAchievementsHooks(nullptr);
}

TEST_F(AchievementsTest, HardcoreModeIsLeftWithoutAUserOrWithAnUnknownGame)
{
  LogRecorder log;
  AchievementServer server;
  server.SetScenario(KnownGameScenario(R"(, "gameid": {"json": {"Success": true, "GameID": 0}})"));
  UseServer(server);
  g_emulator_config.Achievements.ChallengeMode = true;
  RunMachine();
  Enable();
  // Pending log-in counts as a user.
  EXPECT_TRUE(Achievements::ResetHardcoreMode(true));
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }));
  LoadKnownGame();
  EXPECT_FALSE(Achievements::InHardcoreMode());
  EXPECT_EQ(Achievements::CurrentGameId(), 0u);
  EXPECT_NE(log.Text().find(std::string("Achievements: Unknown game '") + kKnownHash + "', disabling achievements."),
            std::string::npos);
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_NE(OsdMessages().find("hardcore_status|\xe2\x8e\xb5  Hardcore mode is now disabled."), std::string::npos);
}

TEST(AchievementsTexts, ConfirmationNamesTheActionTwice)
{
  EXPECT_STREQ(Achievements::HardcoreConfirmTitle(), "Confirm Hardcore Mode");
  EXPECT_EQ(Achievements::HardcoreConfirmMessage("Loading state"),
            "Loading state cannot be performed while hardcore mode is active. Do you want to disable hardcore mode? "
            "Loading state will be cancelled if you select No.");
  EXPECT_TRUE(Achievements::ConfirmSystemReset());
}

// The kit's progress travels through a state and back; a state without it resets the kit.
TEST_F(AchievementsTest, SavedProgressReloadsAndAMissingOrForeignMemberResets)
{
  LogRecorder log;
  AchievementServer server;
  server.SetScenario(KnownGameScenario());
  UseServer(server);
  RunMachine();

  // Active without a game: no bytes, and loading nothing resets.
  Enable();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }));
  std::vector<uint8_t> empty;
  {
    memSavingState state(empty);
    Achievements::SaveState(state);
  }
  EXPECT_TRUE(empty.empty());

  LoadKnownGame();
  std::vector<uint8_t> saved;
  {
    memSavingState state(saved);
    Achievements::SaveState(state);
    EXPECT_FALSE(state.HasError());
  }
  ASSERT_FALSE(saved.empty());

  Achievements::LoadState(saved);
  EXPECT_EQ(log.Text().find("State is missing cheevos data"), std::string::npos);
  EXPECT_EQ(log.Text().find("Failed to deserialize"), std::string::npos);

  Achievements::LoadState({});
  EXPECT_NE(log.Text().find("State is missing cheevos data, resetting runtime"), std::string::npos);
  const std::vector<uint8_t> foreign(saved.size(), 0x5A);
  Achievements::LoadState(foreign);
  EXPECT_NE(log.Text().find("Failed to deserialize cheevos state ("), std::string::npos);
}

// A load while the game's data is still on its way waits for it behind a progress dialog.
TEST_F(AchievementsTest, LoadingDuringTheGameDownloadWaitsForIt)
{
  AchievementServer server;
  server.SetScenario(KnownGameScenario(R"(, "patch": {"delay": 0.5, "json": {"Success": false, "Error": "later"}})"));
  UseServer(server);
  RunMachine();
  Enable();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }));
  {
    const auto lock = Achievements::AcquireStateLock();
    g_achievements_game_hash = kKnownHash;
    g_achievements_game_crc = 0x12345678;
    Achievements::BeginLoadGame();
  }
  // The dialog is up while the load waits.
  std::atomic<bool> shown{false};
  std::thread watcher([&] {
    shown = Eventually([] {
      const auto ids = ImGuiFullscreen::ProgressDialogIds();
      return std::find(ids.begin(), ids.end(), ImGuiFullscreen::ProgressDialogId("achievements_loading")) != ids.end();
    });
  });
  Achievements::LoadState({});
  watcher.join();
  EXPECT_TRUE(shown);
  EXPECT_EQ(g_achievements_load_game_request, nullptr);
  EXPECT_FALSE(server.RequestsFor("patch").empty());
  EXPECT_TRUE(ImGuiFullscreen::ProgressDialogIds().empty());
  EXPECT_NE(OsdMessages().find("Loading game failed: later"), std::string::npos);
}

} // namespace

namespace {

// External-integration mode lasts for the process, so it is checked in a child of its own: with
// no outside tool installed every call-through answers as a tool that refuses nothing.
TEST(AchievementsExternalIntegration, WithoutAToolTheCallsAnswerAsNoneWereThere)
{
  EXPECT_EXIT(
      {
        Achievements::EnableExternalIntegration();
        VMManager::Internal::StoreVMState(VMRunState::Running);
        std::vector<uint8_t> data;
        memSavingState state(data);
        Achievements::SaveState(state);
        const bool ok = Achievements::ServiceActive() && Achievements::Initialize() &&
                        Achievements::Shutdown(true) && !Achievements::InHardcoreMode() &&
                        Achievements::ConfirmSystemReset() && !Achievements::ResetHardcoreMode(true) &&
                        data.empty();
        Achievements::RAIntegration::RACallbackCausePause();
        const bool paused = VMManager::CurrentVMState() == VMRunState::Paused;
        std::_Exit(ok && paused ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

} // namespace
