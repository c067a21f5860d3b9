// The lock-free queue: order, ownership of what it holds, and many producers against one
// consumer.
#include "common/LogRecorder.h"

#include "vemux/DEV9/LockFreeQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Counts the objects alive, moved-from ones included, so that a node that is never freed shows.
struct Counted
{
  static inline std::atomic<int> alive{0};

  explicit Counted(int v = 0) : value(v) { alive++; }
  Counted(Counted&& other) noexcept : value(other.value) { alive++; }
  Counted& operator=(Counted&& other) noexcept
  {
    value = other.value;
    return *this;
  }
  ~Counted() { alive--; }

  int value;
};

TEST(LockFreeQueue, ValuesComeOutInTheOrderTheyWentIn)
{
  LockFreeQueue<int> queue;
  int out = -1;
  EXPECT_FALSE(queue.TryDequeue(out));
  EXPECT_FALSE(queue.HasClaimedNodes());
  queue.Enqueue(1);
  EXPECT_TRUE(queue.HasClaimedNodes());
  queue.Enqueue(2);
  ASSERT_TRUE(queue.TryDequeue(out));
  EXPECT_EQ(out, 1);
  ASSERT_TRUE(queue.TryDequeue(out));
  EXPECT_EQ(out, 2);
  EXPECT_FALSE(queue.TryDequeue(out));
  EXPECT_FALSE(queue.HasClaimedNodes());
}

TEST(LockFreeQueue, DestroyingItFreesWhatItStillHoldsAndSaysSoOnce)
{
  {
    LogRecorder errors;
    {
      LockFreeQueue<std::unique_ptr<Counted>> queue;
      for (int i = 0; i < 5; i++)
        queue.Enqueue(std::make_unique<Counted>(i));
      std::unique_ptr<Counted> out;
      ASSERT_TRUE(queue.TryDequeue(out));
      EXPECT_EQ(out->value, 0);
    }
    EXPECT_EQ(Counted::alive, 0);
    const std::string text = errors.Text();
    EXPECT_EQ(text.find("DEV9: Queue not empty"), text.rfind("DEV9: Queue not empty"));
    EXPECT_NE(text.find("DEV9: Queue not empty"), std::string::npos);
  }
  LogRecorder errors;
  {
    LockFreeQueue<Counted> queue;
    queue.Enqueue(Counted(1));
    Counted out;
    ASSERT_TRUE(queue.TryDequeue(out));
    // Moved from: the moved-from queue's destruction does nothing.
    LockFreeQueue<Counted> moved(std::move(queue));
  }
  EXPECT_EQ(Counted::alive, 0);
  EXPECT_EQ(errors.Text(), "");
}

TEST(LockFreeQueue, FourProducersAndOneConsumerLoseNothingAndKeepEachProducersOrder)
{
  constexpr int kProducers = 4;
  constexpr int kItems = 1000000;
  {
    LockFreeQueue<Counted> queue;
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; p++)
      producers.emplace_back([&, p] {
        while (!go.load())
          std::this_thread::yield();
        for (int i = 0; i < kItems; i++)
          queue.Enqueue(Counted(p * kItems + i));
      });
    go = true;
    std::vector<int> next(kProducers, 0);
    int received = 0;
    int outOfOrder = 0;
    Counted out;
    while (received < kProducers * kItems)
    {
      if (!queue.TryDequeue(out))
        continue;
      const int producer = out.value / kItems;
      outOfOrder += out.value % kItems != next[producer];
      next[producer] = out.value % kItems + 1;
      received++;
    }
    for (std::thread& producer : producers)
      producer.join();
    EXPECT_FALSE(queue.TryDequeue(out));
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(next, std::vector<int>(kProducers, kItems));
  }
  EXPECT_EQ(Counted::alive, 0);
}

} // namespace
