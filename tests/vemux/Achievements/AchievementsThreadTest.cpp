#include "AchievementsFixture.h"

#include <atomic>
#include <thread>

namespace {

// The CPU thread runs frames and switches the service off and on as settings changes do, while the
// GS thread keeps the requests flowing and posts the queued notifications.
TEST_F(AchievementsTest, FramesIdleProcessingAndNotificationsRunSideBySide)
{
  AchievementServer server;
  server.SetScenario(KnownGameScenario());
  UseServer(server);
  RunMachine();
  Enable();
  ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }));
  LoadKnownGame();

  std::atomic<bool> done{false};
  std::atomic<int> hardcore_answers{0};
  std::thread gs([&] {
    while (!done.load())
    {
      Achievements::IdleUpdate();
      MTGS::RunQueuedGSThreadCalls();
      hardcore_answers += Achievements::InHardcoreMode() ? 0 : 1;
      std::this_thread::yield();
    }
  });

  for (int round = 0; round < 4; round++)
  {
    for (int frame = 0; frame < 200; frame++)
    {
      m_memory[kCounterAddress] = static_cast<uint8_t>(frame);
      Achievements::FrameUpdate();
    }
    Disable();
    Enable();
  }
  done = true;
  gs.join();
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_GT(hardcore_answers.load(), 0);
  EXPECT_TRUE(Achievements::ServiceActive());
  EXPECT_FALSE(server.RequestsFor("awardachievement").empty());
}

} // namespace
