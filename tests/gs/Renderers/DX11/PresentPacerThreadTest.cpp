// Presents queued to the pacing thread on real time, with scripted ready checks and present
// actions: where and how often they run, the slot, the ready-check limit, hurry, and two queueing
// threads.
#include "vemux/GS/Renderers/DX11/GSPresentClock.h"
#include "vemux/GS/Renderers/DX11/GSPresentPacer.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

// A pacer on the system clock. Its pacing thread, once started, serves it until the process
// ends, so the pacer is never destroyed.
GSPresentPacer& LastingPacer(const GSPresentPacerOptions& options)
{
  GSPresentPacer* pacer = new GSPresentPacer(MakeSystemPresentClock());
  pacer->Configure(options);
  return *pacer;
}

GSPresentPacerOptions Traced(GSPresentPacerOptions options = {})
{
  options.trace_path = "never-written";
  return options;
}

std::string CurrentThreadName()
{
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

} // namespace

TEST(PresentPacerThread, AQueuedPresentRunsOnceOnThePacingThreadAndTheSlotWaitsForIt)
{
  GSPresentPacer& pacer = LastingPacer(Traced());
  std::atomic<int> runs{0};
  std::atomic<bool> done{false};
  std::string thread_name;
  uint64_t index = 99;
  pacer.QueuePresent([] { return true; },
                     [&](uint64_t i) {
                       thread_name = CurrentThreadName();
                       index = i;
                       runs++;
                       std::this_thread::sleep_for(std::chrono::milliseconds(20));
                       done = true;
                     });
  pacer.WaitForFreeSlot(false);
  EXPECT_TRUE(done) << "the slot was free before the present ran";
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(thread_name, "zelt-present");
  EXPECT_EQ(index, 0u);

  // A second present waits for nothing and gets the next index; it was paced to a target.
  pacer.QueuePresent({}, [&](uint64_t i) { index = i; });
  pacer.WaitForFreeSlot(false);
  EXPECT_EQ(index, 1u);
  EXPECT_GT(pacer.TraceRecord(1)->target, 0.0);
  const GSPresentPacerStatistics stats = pacer.Statistics();
  EXPECT_EQ(stats.presents, 2u);
  EXPECT_EQ(stats.threaded, 2u);
  EXPECT_EQ(runs, 1);
}

TEST(PresentPacerThread, AReadyCheckThatNeverHoldsIsAbandonedFiftyMillisecondsAfterTheRequest)
{
  GSPresentPacer& pacer = LastingPacer(Traced());
  std::atomic<int> checks{0};
  std::atomic<bool> ran{false};
  pacer.QueuePresent(
    [&] {
      checks++;
      return false;
    },
    [&](uint64_t) { ran = true; });
  pacer.WaitForFreeSlot(false);
  EXPECT_TRUE(ran);
  EXPECT_GE(checks, 1);
  const GSPresentTraceRecord& r = *pacer.TraceRecord(0);
  EXPECT_GE(r.pacing_start - r.request_time, 0.05);
  EXPECT_GE(pacer.Statistics().gpu_wait_total, 0.05);
}

TEST(PresentPacerThread, HurryCutsTheTargetWaitShortAndCountsItUntilTheNextQueue)
{
  // A margin of a minute puts every target far away.
  GSPresentPacerOptions far = Traced();
  far.margin = 60.0;
  GSPresentPacer& pacer = LastingPacer(far);
  std::atomic<int> runs{0};
  pacer.QueuePresent([] { return true; }, [&](uint64_t) { runs++; });
  pacer.WaitForFreeSlot(true);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(pacer.Statistics().hurried, 1u);
  EXPECT_LT(pacer.TraceRecord(0)->wait_end, pacer.TraceRecord(0)->target);

  // The next queue clears the hurry: its present waits for its own target again.
  pacer.QueuePresent([] { return true; }, [&](uint64_t) { runs++; });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(runs, 1);
  pacer.WaitForFreeSlot(true);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(pacer.Statistics().hurried, 2u);
}

TEST(PresentPacerThread, TwoThreadsQueueingNeverHaveTwoPresentsInFlight)
{
  GSPresentPacerOptions unpaced;
  unpaced.pacing = false;
  GSPresentPacer& pacer = LastingPacer(unpaced);
  constexpr int kPerThread = 300;
  std::atomic<int> in_flight{0};
  std::atomic<int> overlaps{0};
  std::mutex indexes_mutex;
  std::set<uint64_t> indexes;
  const auto queue = [&] {
    for (int i = 0; i < kPerThread; i++)
    {
      pacer.QueuePresent([] { return true; },
                         [&](uint64_t index) {
                           if (in_flight.fetch_add(1) != 0)
                             overlaps++;
                           std::this_thread::yield();
                           in_flight.fetch_sub(1);
                           std::lock_guard lock(indexes_mutex);
                           indexes.insert(index);
                         });
    }
  };
  std::thread a(queue), b(queue);
  a.join();
  b.join();
  pacer.WaitForFreeSlot(false);
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(indexes.size(), 2u * kPerThread) << "every present ran once, none overwritten";
  EXPECT_EQ(*indexes.rbegin(), 2u * kPerThread - 1);
  EXPECT_EQ(pacer.Statistics().threaded, 2u * kPerThread);
}
