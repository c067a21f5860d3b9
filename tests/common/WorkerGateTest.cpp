#include "common/WorkerGate.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using Threading::WorkerGate;

namespace {

// Yields until the gate's state satisfies `ready`.
void AwaitState(const WorkerGate& gate, const std::function<bool(int32_t)>& ready)
{
  while (!ready(gate.State()))
    sched_yield();
}

bool WaitsForIdle(int32_t state)
{
  return state >= 0 && (state & WorkerGate::kWaitingForIdleBit) != 0;
}

// Restores the process-wide spin budget after a test changes it.
class SpinBudgetScope
{
public:
  explicit SpinBudgetScope(uint32_t budget_ns) : m_saved(Threading::SpinBudgetNs) { Threading::SpinBudgetNs = budget_ns; }
  ~SpinBudgetScope() { Threading::SpinBudgetNs = m_saved; }

private:
  uint32_t m_saved;
};

} // namespace

TEST(WorkerGate, WorkAnnouncedTwiceIsConsumedOnce)
{
  WorkerGate gate;
  EXPECT_EQ(gate.State(), 0);
  gate.NotifyOfWork();
  gate.NotifyOfWork();
  EXPECT_EQ(gate.State(), 4);
  EXPECT_TRUE(gate.ConsumeWork());
  EXPECT_FALSE(gate.ConsumeWork());
  EXPECT_EQ(gate.State(), 0);
  gate.NotifyOfWork();
  gate.WaitForWork(); // pending work: returns at once
  EXPECT_EQ(gate.State(), 0);
}

TEST(WorkerGate, SleepingWorkerIsIdleAndWakesOnWork)
{
  for (bool spin_first : {false, true})
  {
    SCOPED_TRACE(spin_first ? "spin then wait" : "wait");
    SpinBudgetScope budget(0);
    WorkerGate gate;
    std::atomic<int> wakes{0};
    std::thread worker([&] {
      spin_first ? gate.SpinThenWaitForWork() : gate.WaitForWork();
      wakes++;
    });
    // With no spin budget the spinning worker also ends up asleep on the semaphore.
    AwaitState(gate, [](int32_t s) { return s == WorkerGate::kStateSleeping; });
    EXPECT_TRUE(gate.WaitUntilIdle());
    EXPECT_TRUE(gate.SpinThenWaitUntilIdle());
    EXPECT_EQ(wakes.load(), 0);
    gate.NotifyOfWork();
    worker.join();
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(gate.State(), 0) << "waking clears the announced work";
  }
}

// A producer waiting for idle sleeps on the idle semaphore until the worker, on any of its ways
// of running out of work, wakes it.
TEST(WorkerGate, WaitingProducerWakesWhenTheWorkerRunsOutOfWork)
{
  struct Case
  {
    const char* name;
    void (*go_idle)(WorkerGate&);
    bool idle_result;
  };
  const Case cases[] = {
    {"consume finds nothing", [](WorkerGate& g) { EXPECT_FALSE(g.ConsumeWork()); }, true},
    {"worker sleeps", [](WorkerGate& g) { g.WaitForWork(); }, true},
    {"worker spins", [](WorkerGate& g) { g.SpinThenWaitForWork(); }, true},
    {"worker shuts the gate", [](WorkerGate& g) { g.Shutdown(); }, false},
  };
  for (const Case& c : cases)
  {
    for (bool producer_spins : {false, true})
    {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(producer_spins ? "producer spins first" : "producer waits");
      SpinBudgetScope budget(producer_spins ? 2000 : 0);
      WorkerGate gate;
      std::atomic<int> result{-1};
      std::thread producer([&] { result = producer_spins ? gate.SpinThenWaitUntilIdle() : gate.WaitUntilIdle(); });
      AwaitState(gate, WaitsForIdle);
      EXPECT_EQ(result.load(), -1);

      // This thread plays the worker; a worker that goes to sleep is woken again afterwards.
      std::thread worker([&] { c.go_idle(gate); });
      producer.join();
      EXPECT_EQ(result.load(), c.idle_result ? 1 : 0);
      if (gate.State() < 0 && gate.State() >= WorkerGate::kStateSpinning)
        gate.NotifyOfWork();
      worker.join();
    }
  }
}

TEST(WorkerGate, ShutDownGateIsNeverIdle)
{
  WorkerGate gate;
  gate.Shutdown();
  EXPECT_EQ(gate.State(), WorkerGate::kStateShutdown);
  EXPECT_FALSE(gate.WaitUntilIdle());
  EXPECT_FALSE(gate.SpinThenWaitUntilIdle());
  gate.NotifyOfWork();
  EXPECT_FALSE(gate.WaitUntilIdle()) << "work announced after shut-down does not revive the gate";
  gate.Reset();
  EXPECT_EQ(gate.State(), 0);
}

// Several producers feed one worker through a queue; one of them also waits for idle after each
// item and must then find its item handled. Every worker and producer variant is exercised.
TEST(WorkerGate, StressedGateLosesNoWakeUpAndNoItem)
{
  constexpr int kNotifiers = 3;
  constexpr int kItemsPerNotifier = 20000;
  constexpr int kIdleRounds = 3000;
  struct Case { bool worker_spins; bool producer_spins; uint32_t budget_ns; };
  const Case cases[] = {
    {false, false, 50000}, {true, false, 50000}, {false, true, 50000}, {true, true, 50000},
    {true, true, 0}, {true, true, 2000},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "worker spins " << c.worker_spins << ", producer spins "
                                    << c.producer_spins << ", budget " << c.budget_ns);
    SpinBudgetScope budget(c.budget_ns);
    WorkerGate gate;
    std::mutex queue_mutex;
    std::deque<int> queue; // producer index of each item
    std::atomic<int> handled[kNotifiers + 1] = {};
    std::atomic<bool> stop{false};

    std::thread worker([&] {
      for (;;)
      {
        c.worker_spins ? gate.SpinThenWaitForWork() : gate.WaitForWork();
        do
        {
          std::unique_lock lock(queue_mutex);
          while (!queue.empty())
          {
            const int producer = queue.front();
            queue.pop_front();
            handled[producer].fetch_add(1, std::memory_order_relaxed);
          }
        } while (gate.ConsumeWork());
        // Read only after the work ran out: the stop announcement may have been consumed above,
        // and then no further wake-up comes.
        if (stop.load())
          break;
      }
      gate.Shutdown();
    });

    auto push = [&](int producer) {
      {
        std::lock_guard lock(queue_mutex);
        queue.push_back(producer);
      }
      gate.NotifyOfWork();
    };
    std::vector<std::thread> notifiers;
    for (int p = 0; p < kNotifiers; p++)
      notifiers.emplace_back([&, p] {
        for (int i = 0; i < kItemsPerNotifier; i++)
          push(p);
      });
    int idle_failures = 0;
    for (int i = 1; i <= kIdleRounds; i++)
    {
      push(kNotifiers);
      const bool idle = c.producer_spins ? gate.SpinThenWaitUntilIdle() : gate.WaitUntilIdle();
      idle_failures += !idle || handled[kNotifiers].load() != i;
    }
    for (std::thread& t : notifiers)
      t.join();
    stop = true;
    gate.NotifyOfWork();
    worker.join();

    EXPECT_EQ(idle_failures, 0);
    for (int p = 0; p < kNotifiers; p++)
      EXPECT_EQ(handled[p].load(), kItemsPerNotifier) << "producer " << p;
    EXPECT_FALSE(gate.WaitUntilIdle());
  }
}

TEST(CountingSemaphore, WaiterBlocksUntilPosted)
{
  Threading::CountingSemaphore semaphore;
  semaphore.Post();
  semaphore.Wait(); // a post already made: no blocking
  std::atomic<bool> passed{false};
  std::thread waiter([&] {
    semaphore.Wait();
    passed = true;
  });
  sched_yield();
  EXPECT_FALSE(passed.load());
  semaphore.Post();
  waiter.join();
  EXPECT_TRUE(passed.load());
}

TEST(CountingSemaphore, StressedPostsAndWaitsBalance)
{
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  Threading::CountingSemaphore semaphore;
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
  {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; i++)
        semaphore.Post();
    });
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; i++)
      {
        semaphore.Wait();
        taken.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(taken.load(), kThreads * kRounds);
  // The count is back to zero: one more post is taken by one more wait without blocking.
  semaphore.Post();
  semaphore.Wait();
}
