// A leaderboard page whose fetch fails while the CPU thread's frames poll the same downloader as
// the window: the failure reaches the screen through the GS thread and closes the leaderboard.
#include "FullscreenUIAchievementsFixture.h"

#include <atomic>
#include <thread>

namespace {

TEST_F(LeaderboardsUITest, AFailedPageFetchIsPostedOnTheGSThreadWhileFramesPoll)
{
  OpenBoard(R"({"board": {"total": 120, "own": 57, "name": "Player One"}})");
  ASSERT_TRUE(FramesUntil([] { return g_achievements_nearby_entries != nullptr; }));
  m_server.SetScenario(KnownGameScenario(R"(, "lbinfo": {"status": 503, "raw": "busy", "delay": 0.2})"));
  VMManager::Internal::StoreVMState(VMRunState::Running);

  std::atomic<bool> done{false};
  std::thread cpu([&] {
    while (!done.load())
    {
      Achievements::FrameUpdate();
      std::this_thread::yield();
    }
  });
  {
    const auto lock = Achievements::AcquireStateLock();
    g_achievements_show_best = true;
  }
  const bool closed = FramesUntil([] { return g_achievements_open_leaderboard == nullptr; });
  done = true;
  cpu.join();
  ASSERT_TRUE(closed);
  RunFrame(screen);
  bool reported = false;
  for (const auto& notification : ImGuiFullscreen::Internal::State().notifications)
    reported |= notification.key == "leaderboard_dl_fail" && notification.text == "busy";
  EXPECT_TRUE(reported);
  EXPECT_TRUE(g_achievements_best_entry_pages.empty());
  EXPECT_EQ(g_achievements_leaderboard_request, nullptr);
}

} // namespace
