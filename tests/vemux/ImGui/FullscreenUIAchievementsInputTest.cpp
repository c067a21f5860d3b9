// Leaderboard entries whose user names come from the service as anyone may register them: very
// long, right-to-left, with separators and parent-folder parts. They are drawn, and their avatars
// requested, without leaving the badge cache folder.
#include "FullscreenUIAchievementsFixture.h"

#include <filesystem>

namespace {

TEST_F(LeaderboardsUITest, HostileUserNamesAreDrawnAndTheirAvatarsStayInTheCache)
{
  const std::string long_name(300, 'n');
  OpenBoard(R"({"board": {"total": 8, "own": 8, "name": "Player One", "names": {"1": ")" + long_name +
            R"(", "2": "\u0645\u0631\u062d\u0628\u0627 \u05e9\u05dc\u05d5\u05dd", "3": "../x", "4": "a/b/../../c",
            "5": "..", "6": "", "7": "\u202e\u0000gnp.exe"}}})");
  ASSERT_TRUE(FramesUntil([] { return g_achievements_nearby_entries != nullptr; }));
  {
    const auto lock = Achievements::AcquireStateLock();
    g_achievements_show_best = true;
  }
  ASSERT_TRUE(FramesUntil([] { return g_achievements_best_complete; }));
  // The avatars' downloads finish while frames are drawn.
  for (int i = 0; i < 60; i++)
    RunFrame(screen);
  ASSERT_TRUE(Pump([&] { return !g_achievements_http_downloader->HasPending(); }));

  const std::filesystem::path cache = std::filesystem::path(EmuFolders::Cache) / "achievement_images";
  size_t avatars = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_scratch.path()))
  {
    if (!entry.is_regular_file())
      continue;
    EXPECT_EQ(entry.path().parent_path(), cache) << entry.path();
    avatars += entry.path().filename().string().starts_with("user_");
  }
  EXPECT_GE(avatars, 4u);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(EmuFolders::Cache) / "x.png"));
  EXPECT_EQ(Achievements::UserAvatarCachePath(".."), (cache / "user_._.png").string());
}

} // namespace
