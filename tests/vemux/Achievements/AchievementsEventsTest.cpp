#include "AchievementsFixture.h"
#include "LogRecorder.h"

#include <cstring>

namespace {

// Events as the kit raises them, fed to the handler with a client that has no game loaded.
class AchievementEventsTest : public AchievementsTest
{
protected:
  AchievementEventsTest()
  {
    Enable();
    g_achievements_game_icon_path = "/icons/game.png";
    g_achievements_game_title = "Counting Game";
    std::strcpy(achievement.badge_name, "12345");
    achievement.title = "Forty-two";
    achievement.description = "Count to 42";
    achievement.id = 5;
    achievement.state = RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED;
    achievement.category = RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE;
    // The badge is cached already, so no download is asked of the kit.
    std::filesystem::create_directories(EmuFolders::Cache + "/achievement_images");
    std::ofstream(EmuFolders::Cache + "/achievement_images/achievement_12345.png") << "png";
    leaderboard.title = "Highest count";
    leaderboard.id = 9;
    leaderboard.format = RC_CLIENT_LEADERBOARD_FORMAT_SCORE;
    leaderboard.tracker_value = "1234";
  }

public:
  void Raise(uint32_t type, rc_client_achievement_t* about = nullptr)
  {
    rc_client_event_t event{};
    event.type = type;
    event.achievement = about ? about : &achievement;
    event.leaderboard = &leaderboard;
    event.leaderboard_tracker = &tracker;
    event.leaderboard_scoreboard = &scoreboard;
    event.server_error = &server_error;
    const auto lock = Achievements::AcquireStateLock();
    Achievements::ClientEventHandler(&event, g_achievements_client);
  }

  rc_client_achievement_t achievement{};
  rc_client_leaderboard_t leaderboard{};
  rc_client_leaderboard_tracker_t tracker{};
  rc_client_leaderboard_scoreboard_t scoreboard{};
  rc_client_server_error_t server_error{};
};

TEST_F(AchievementEventsTest, NotificationTextsFollowTheSettingsAndTheRecords)
{
  struct Case
  {
    const char* name;
    uint32_t type;
    void (*prepare)(AchievementEventsTest&);
    const char* key;    // null: nothing posted
    const char* title;
    const char* text;
    float duration;
  };
  const std::string badge = EmuFolders::Cache + "/achievement_images/achievement_12345.png";
  const Case cases[] = {
      {"unlock", RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED, [](auto&) { g_emulator_config.Achievements.NotificationsDuration = 7; },
       "achievement_unlock_5", "Forty-two", "Count to 42", 7.0f},
      {"unofficial unlock", RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED,
       [](auto& t) { t.achievement.category = RC_CLIENT_ACHIEVEMENT_CATEGORY_UNOFFICIAL; }, "achievement_unlock_5",
       "Forty-two (Unofficial)", "Count to 42", 5.0f},
      {"unlock without notifications", RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED,
       [](auto&) { g_emulator_config.Achievements.Notifications = false; }, nullptr, "", "", 0.0f},
      {"attempt started", RC_CLIENT_EVENT_LEADERBOARD_STARTED, [](auto&) {}, "leaderboard_9", "Highest count",
       "Leaderboard attempt started.", 3.0f},
      {"attempt failed", RC_CLIENT_EVENT_LEADERBOARD_FAILED, [](auto&) {}, "leaderboard_9", "Highest count",
       "Leaderboard attempt failed.", 3.0f},
      {"submitted", RC_CLIENT_EVENT_LEADERBOARD_SUBMITTED, [](auto&) {}, "leaderboard_9", "Highest count",
       "Your Score: 1234 (Submitting)", 10.0f},
      {"submitted as spectator", RC_CLIENT_EVENT_LEADERBOARD_SUBMITTED,
       [](auto&) { g_emulator_config.Achievements.SpectatorMode = true; }, "leaderboard_9", "Highest count",
       "Your Score: 1234", 10.0f},
      {"submitted time without a value", RC_CLIENT_EVENT_LEADERBOARD_SUBMITTED,
       [](auto& t) {
         t.leaderboard.format = RC_CLIENT_LEADERBOARD_FORMAT_TIME;
         t.leaderboard.tracker_value = nullptr;
       },
       "leaderboard_9", "Highest count", "Your Time: Unknown (Submitting)", 10.0f},
      {"submitted without leaderboard notifications", RC_CLIENT_EVENT_LEADERBOARD_SUBMITTED,
       [](auto&) { g_emulator_config.Achievements.LeaderboardNotifications = false; }, nullptr, "", "", 0.0f},
      {"scoreboard", RC_CLIENT_EVENT_LEADERBOARD_SCOREBOARD,
       [](auto& t) {
         t.leaderboard.format = RC_CLIENT_LEADERBOARD_FORMAT_VALUE;
         std::strcpy(t.scoreboard.submitted_score, "150");
         std::strcpy(t.scoreboard.best_score, "160");
         t.scoreboard.new_rank = 3;
         t.scoreboard.num_entries = 40;
       },
       "leaderboard_9", "Highest count", "Your Value: 150 (Best: 160)\nLeaderboard Position: 3 of 40", 10.0f},
      {"mastery", RC_CLIENT_EVENT_GAME_COMPLETED, [](auto&) {}, "achievement_mastery", "Mastered Counting Game",
       "0 achievements, 0 points", 20.0f},
      {"disconnected", RC_CLIENT_EVENT_DISCONNECTED, [](auto&) {}, "achievements_disconnect",
       "Achievements Disconnected",
       "An unlock request could not be completed. We will keep retrying to submit this request.", 15.0f},
      {"reconnected", RC_CLIENT_EVENT_RECONNECTED, [](auto&) {}, "achievements_reconnect", "Achievements Reconnected",
       "All pending unlock requests have completed.", 5.0f},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const auto saved_options = g_emulator_config.Achievements;
    const auto saved_achievement = achievement;
    const auto saved_leaderboard = leaderboard;
    c.prepare(*this);
    Raise(c.type);
    const auto posted = Notifications();
    ImGuiFullscreen::Internal::State().notifications.clear();
    g_emulator_config.Achievements = saved_options;
    achievement = saved_achievement;
    leaderboard = saved_leaderboard;
    if (!c.key)
    {
      EXPECT_TRUE(posted.empty());
      continue;
    }
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].key, c.key);
    EXPECT_EQ(posted[0].title, c.title);
    EXPECT_EQ(posted[0].text, c.text);
    EXPECT_EQ(posted[0].duration, c.duration);
    EXPECT_EQ(posted[0].image_path, c.type == RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED ? badge : "/icons/game.png");
  }
}

TEST_F(AchievementEventsTest, StartedThenSubmittedLeaderboardShowsOneNotification)
{
  Raise(RC_CLIENT_EVENT_LEADERBOARD_STARTED);
  Raise(RC_CLIENT_EVENT_LEADERBOARD_SUBMITTED);
  const auto posted = Notifications();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].text, "Your Score: 1234 (Submitting)");
  EXPECT_EQ(posted[0].duration, 10.0f);
}

TEST_F(AchievementEventsTest, ServerErrorsAndUnknownEventsAreReported)
{
  LogRecorder log;
  Raise(RC_CLIENT_EVENT_SERVER_ERROR);
  server_error.api = "awardachievement";
  server_error.error_message = "Achievement not found";
  Raise(RC_CLIENT_EVENT_SERVER_ERROR);
  Raise(20);
  EXPECT_NE(OsdMessages().find("|Server error in UNKNOWN:\nUNKNOWN\n|Server error in awardachievement:\nAchievement not found"),
            std::string::npos);
  EXPECT_NE(log.Text().find("Unhandled event: 20"), std::string::npos);
  EXPECT_TRUE(Notifications().empty());
}

TEST_F(AchievementEventsTest, IndicatorsAppearOnceAndIgnoreWhatIsNotShown)
{
  LogRecorder log(4);
  rc_client_achievement_t other = achievement;
  other.id = 6;

  Raise(RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_SHOW);
  Raise(RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_SHOW);
  ASSERT_EQ(g_achievements_active_challenges.size(), 1u);
  EXPECT_TRUE(g_achievements_active_challenges[0].active);
  EXPECT_EQ(g_achievements_active_challenges[0].badge_path,
            EmuFolders::Cache + "/achievement_images/achievement_12345.png");
  Raise(RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_HIDE, &other);
  EXPECT_TRUE(g_achievements_active_challenges[0].active);
  Raise(RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_HIDE);
  EXPECT_FALSE(g_achievements_active_challenges[0].active);

  Raise(RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_HIDE);
  Raise(RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_UPDATE);
  EXPECT_FALSE(g_achievements_progress_indicator.has_value());
  Raise(RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_SHOW);
  ASSERT_TRUE(g_achievements_progress_indicator.has_value());
  EXPECT_TRUE(g_achievements_progress_indicator->active);
  Raise(RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_HIDE);
  EXPECT_FALSE(g_achievements_progress_indicator->active);

  tracker.id = 77;
  std::strcpy(tracker.display, "12");
  Raise(RC_CLIENT_EVENT_LEADERBOARD_TRACKER_SHOW);
  Raise(RC_CLIENT_EVENT_LEADERBOARD_TRACKER_SHOW);
  EXPECT_EQ(g_achievements_leaderboard_trackers.size(), 2u);
  std::strcpy(tracker.display, "13");
  Raise(RC_CLIENT_EVENT_LEADERBOARD_TRACKER_UPDATE);
  EXPECT_EQ(g_achievements_leaderboard_trackers[0].text, "13");
  tracker.id = 78;
  Raise(RC_CLIENT_EVENT_LEADERBOARD_TRACKER_HIDE);
  EXPECT_TRUE(g_achievements_leaderboard_trackers[0].active);

  const std::string text = log.Text();
  EXPECT_EQ(text.find("Show challenge indicator for 5"), text.rfind("Show challenge indicator for 5"));
  EXPECT_EQ(text.find("Hide challenge indicator for 6"), std::string::npos);
  EXPECT_EQ(text.find("Hiding leaderboard tracker: 78"), std::string::npos);
}

} // namespace
