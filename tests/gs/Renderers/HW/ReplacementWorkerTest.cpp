#include "ReplacementFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

// The replacement worker: queue order, one thread however often it is started, and a stop that
// destroys what is still queued. Run again under ThreadSanitizer.

namespace GSR = GSTextureReplacements;

namespace {

// Counts the destruction of the jobs that hold it.
struct Token
{
  explicit Token(std::atomic<int>& counter) : destroyed(counter) {}
  ~Token() { destroyed++; }
  std::atomic<int>& destroyed;
};

using ReplacementWorker = ReplacementTest;

} // namespace

TEST_F(ReplacementWorker, HighPriorityJobsRunFirstInTheOrderQueued)
{
  std::mutex mutex;
  std::string order;
  const auto job = [&](char name) {
    return [&mutex, &order, name] {
      std::lock_guard lock(mutex);
      order += name;
    };
  };
  GSR::QueueLoaderWork(job('A'), false);
  GSR::QueueLoaderWork(job('B'), false);
  GSR::QueueLoaderWork(job('C'), true);
  GSR::QueueLoaderWork(job('D'), true);
  GSR::StartLoaderThread();
  FinishQueuedWork();
  EXPECT_EQ(order, "CDAB");
}

TEST_F(ReplacementWorker, StartingTwiceMakesOneThreadAndAStoppedWorkerStartsAgain)
{
  std::mutex mutex;
  std::set<std::thread::id> threads;
  for (int round = 0; round < 2; round++)
  {
    threads.clear();
    GSR::StartLoaderThread();
    GSR::StartLoaderThread();
    EXPECT_TRUE(GSR::LoaderThreadRunning());
    for (int i = 0; i < 8; i++)
    {
      GSR::QueueLoaderWork(
        [&] {
          std::lock_guard lock(mutex);
          threads.insert(std::this_thread::get_id());
        },
        i % 2 == 0);
    }
    FinishQueuedWork();
    EXPECT_FALSE(GSR::LoaderThreadRunning());
    std::lock_guard lock(mutex);
    EXPECT_EQ(threads.size(), 1u);
  }
}

TEST_F(ReplacementWorker, StoppingWithTenQueuedRunsOnlyTheJobInProgress)
{
  g_gs_active_options.LoadTextureReplacements = true;
  g_gs_active_options.LoadTextureReplacementsAsync = true;
  std::vector<uint8_t> pixels(16 * 16 * 4, 0x40);
  ASSERT_TRUE(GSR::SavePNGImage((GameFolder("replacements") / "1a2b-00001104.png").string(), 16, 16, pixels.data(),
                                64));
  GSR::StartUp();

  std::atomic<int> ran{0}, destroyed{0};
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  GSR::QueueLoaderWork(
    [&started, released, &ran, token = std::make_shared<Token>(destroyed)] {
      ran++;
      started.set_value();
      released.wait();
    },
    false);
  started.get_future().wait();
  for (int i = 0; i < 8; i++)
  {
    GSR::QueueLoaderWork([&ran, token = std::make_shared<Token>(destroyed)] { ran++; }, i % 2 == 0);
  }
  // The tenth job is a background load that a lookup waits for.
  GSR::TextureName name;
  name.TEX0_hash = 0x1a2b;
  name.bits = 0x1104;
  bool pending = false;
  uint8_t alpha[2];
  EXPECT_EQ(GSR::FindReplacementTexture(GSR::KeyFromTextureName(name), false, &pending, alpha), nullptr);
  EXPECT_TRUE(pending);

  std::thread stopper([] { GSR::StopLoaderThread(); });
  // The stop is under way while the first job still runs; then the job may finish.
  EXPECT_TRUE(WaitUntil(GSR::LoaderStopRequested));
  release.set_value();
  stopper.join();

  EXPECT_EQ(ran, 1);
  EXPECT_EQ(destroyed, 9);
  EXPECT_TRUE(GSR::LoaderQueueEmpty());
  EXPECT_EQ(GSR::ReplacementCount(), 0);
  GSR::CollectLoadedReplacements();
  EXPECT_TRUE(cache->hash_cache.empty());
}
