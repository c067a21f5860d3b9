// The CPU-thread loop a host runs: work posted from several threads runs once each, in posting
// order per poster, on the loop's thread, with no machine and while the machine is paused; a
// blocking post from the loop itself runs inline; after the loop ends a post is refused with the
// library host's report.
#include "common/Eventually.h"
#include "vemux/Host/HostServices.h"
#include "vemux/IgnoredAssertions.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class CpuThreadLoopTest : public testing::Test
{
protected:
  CpuThreadLoopTest()
  {
    loop = std::thread([this] {
      loop_id = std::this_thread::get_id();
      VMManager::RunCpuThreadLoop();
    });
    // The loop takes posts once it has opened its queue.
    EXPECT_TRUE(Eventually([] { return VMManager::PostToCpuThread([] {}, false); }));
  }

  ~CpuThreadLoopTest() override
  {
    VMManager::Internal::StoreVMState(VMRunState::None);
    if (loop.joinable())
    {
      VMManager::StopCpuThreadLoop();
      loop.join();
    }
  }

  // Three posters, one of them blocking, each posting `count` numbered tasks.
  void PostFromThreeThreads(int count)
  {
    std::vector<std::thread> posters;
    for (int poster = 0; poster < 3; poster++)
    {
      posters.emplace_back([this, poster, count] {
        for (int i = 0; i < count; i++)
        {
          Host::RunOnCPUThread(
            [this, poster, i] {
              std::lock_guard lock(mutex);
              runs.push_back({poster, i, std::this_thread::get_id() == loop_id});
            },
            poster == 2);
        }
      });
    }
    for (std::thread& poster : posters)
      poster.join();
  }

  void ExpectEachRanOnceInOrder(int count)
  {
    ASSERT_TRUE(Eventually([&] {
      std::lock_guard lock(mutex);
      return runs.size() == static_cast<size_t>(3 * count);
    }));
    std::lock_guard lock(mutex);
    std::vector<int> next(3, 0);
    for (const Run& run : runs)
    {
      EXPECT_TRUE(run.on_loop_thread);
      EXPECT_EQ(run.index, next[run.poster]++) << "poster " << run.poster;
    }
    runs.clear();
  }

  struct Run
  {
    int poster;
    int index;
    bool on_loop_thread;
  };
  std::mutex mutex;
  std::vector<Run> runs;
  std::thread loop;
  std::thread::id loop_id;
};

TEST_F(CpuThreadLoopTest, PostsRunOnceInOrderWithNoMachineAndWhilePaused)
{
  PostFromThreeThreads(50);
  ExpectEachRanOnceInOrder(50);

  // A paused machine keeps the loop turning; posted work is drained between its turns.
  VMManager::Internal::StoreVMState(VMRunState::Paused);
  PostFromThreeThreads(50);
  ExpectEachRanOnceInOrder(50);
}

TEST_F(CpuThreadLoopTest, BlockingSelfPostRunsInline)
{
  std::atomic<int> order{0};
  int inner = -1, after = -1;
  Host::RunOnCPUThread(
    [&] {
      Host::RunOnCPUThread([&] { inner = order++; }, true);
      after = order++;
    },
    true);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(after, 1);
}

TEST_F(CpuThreadLoopTest, PostsAfterTheLoopEndedAreRefused)
{
  VMManager::StopCpuThreadLoop();
  loop.join();
  IgnoredAssertions assertions;
  bool ran = false;
  Host::RunOnCPUThread([&] { ran = true; });
  EXPECT_FALSE(ran);
  ASSERT_EQ(assertions.reports().size(), 1u);
  EXPECT_NE(assertions.reports()[0].find("Host::RunOnCPUThread"), std::string::npos);
  EXPECT_NE(assertions.reports()[0].find("Not implemented"), std::string::npos);
}

} // namespace
