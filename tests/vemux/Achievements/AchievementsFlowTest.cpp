#include "AchievementsFixture.h"
#include "LogRecorder.h"

#include "common/Image.h"
#include "vemux/ImGui/ImGuiManager.h"

namespace {

// Counts the guest's byte up to `value`, one step per frame, as the guest program does.
void CountTo(uint8_t* memory, uint8_t value)
{
  for (uint8_t count = 0; count <= value; count++)
  {
    memory[kCounterAddress] = count;
    Achievements::FrameUpdate();
  }
}

TEST_F(AchievementsTest, UnlockTravelsFromGuestMemoryToTheServiceAndTheScreen)
{
  LogRecorder log(4);
  AchievementServer server;
  server.SetScenario(KnownGameScenario());
  UseServer(server);
  RunMachine();

  Enable();
  ASSERT_TRUE(Achievements::ServiceActive());
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }));
  ASSERT_EQ(server.RequestsFor("login2").size(), 1u);
  EXPECT_NE(server.RequestsFor("login2")[0].find("\"t\": \"secret-token-1\""), std::string::npos);

  LoadKnownGame();
  EXPECT_EQ(Achievements::CurrentGameId(), 7001u);
  EXPECT_EQ(Achievements::CurrentGameTitle(), "Counting Game");
  EXPECT_TRUE(Achievements::HasAchievements());
  EXPECT_TRUE(Achievements::HasLeaderboards());
  EXPECT_TRUE(Achievements::HasRichPresence());
  ASSERT_FALSE(server.RequestsFor("gameid").empty());
  EXPECT_NE(server.RequestsFor("gameid")[0].find(kKnownHash), std::string::npos);

  const auto* summary = FindNotification("achievement_summary");
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->title, "Counting Game");
  EXPECT_EQ(summary->text, "You have unlocked 0 of 2 achievements, and earned 0 of 35 points.");
  const std::string icon = EmuFolders::Cache + "/achievement_images/game_000777.png";
  EXPECT_EQ(summary->image_path, icon);

  ASSERT_TRUE(PumpUntil([] { return !g_achievements_http_downloader->HasPending(); }));
  CountTo(m_memory.get(), 42);
  ASSERT_TRUE(PumpUntil([&] { return !server.RequestsFor("awardachievement").empty(); }));
  EXPECT_NE(server.RequestsFor("awardachievement")[0].find("\"a\": \"101\""), std::string::npos);

  const auto* unlock = FindNotification("achievement_unlock_101");
  ASSERT_NE(unlock, nullptr);
  EXPECT_EQ(unlock->title, "Forty-two");
  EXPECT_EQ(unlock->text, "Count to 42");
  EXPECT_EQ(unlock->duration, 5.0f);
  const std::string badge = EmuFolders::Cache + "/achievement_images/achievement_00101.png";
  EXPECT_EQ(unlock->image_path, badge);

  // The badge and the icon arrive in the cache in the colours the service serves.
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(badge) && std::filesystem::exists(icon); }));
  RGBA8Image image;
  ASSERT_TRUE(image.LoadFile(badge.c_str()));
  EXPECT_EQ(image.GetPixels()[0] & 0xFFFFFFu, 0x0000FFu);

  ASSERT_TRUE(PumpUntil([] { return g_achievements_game_summary.num_unlocked_achievements == 1; }));
  EXPECT_EQ(log.Text().find("secret-token-1"), std::string::npos);
  EXPECT_NE(log.Text().find("Achievement Forty-two (101) for game 7001 unlocked"), std::string::npos);
}

} // namespace
