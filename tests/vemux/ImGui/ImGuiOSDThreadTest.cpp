#include "ImGuiFixture.h"

#include <thread>

namespace {

using ImGuiManager::Internal::ActiveOSDMessages;

TEST_F(ImGuiTest, MessagesPostedFromSeveralThreadsWhileFramesAreDrawnAreAllShown)
{
  ASSERT_TRUE(ImGuiManager::Initialize());
  constexpr int kThreads = 4;
  constexpr int kPerThread = 60; // at most 480 waiting, below the cap
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
  {
    threads.emplace_back([t] {
      for (int i = 0; i < kPerThread; i++)
      {
        ImGuiManager::QueueOSDMessage("thread " + std::to_string(t) + " message " + std::to_string(i), 60.0f);
        ImGuiManager::QueueKeyedOSDMessage("shared", "from thread " + std::to_string(t), 60.0f);
      }
    });
  }
  // The GS thread draws meanwhile.
  for (int frame = 0; frame < 50; frame++)
  {
    ImGuiManager::DrawOnScreenDisplay();
    NextFrame(0.001);
  }
  for (std::thread& thread : threads)
    thread.join();
  ImGuiManager::DrawOnScreenDisplay();

  size_t keyed = 0;
  size_t unkeyed = 0;
  for (const auto& entry : ActiveOSDMessages())
    (entry.key == "shared" ? keyed : unkeyed)++;
  EXPECT_EQ(keyed, 1u);
  EXPECT_EQ(unkeyed, static_cast<size_t>(kThreads * kPerThread));
  EXPECT_EQ(ImGuiManager::Internal::PostedOSDMessageCount(), 0u);
}

} // namespace
