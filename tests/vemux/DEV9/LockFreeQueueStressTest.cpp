// The lock-free queue in the shapes its users feed it: a single producer against the consumer
// (frames, DHCP replies, disk writes), two producers (a TCP session's send and receive threads)
// and a pool of look-up threads (DNS replies).
#include "vemux/DEV9/LockFreeQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kItems = 20000;

struct Item
{
  int producer = 0;
  int sequence = 0;
};

// Runs `producers` threads of kItems owned items each into the queue and takes them on this
// thread; returns how often a producer's items came out of order, and checks each came once.
template <QueueProducers Shape>
int HandOver(int producers)
{
  LockFreeQueue<std::unique_ptr<Item>, Shape> queue;
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; p++)
    threads.emplace_back([&queue, p] {
      for (int i = 0; i < kItems; i++)
        queue.Enqueue(std::make_unique<Item>(Item{p, i}));
    });
  std::vector<int> next(producers, 0);
  int outOfOrder = 0;
  int received = 0;
  std::unique_ptr<Item> out;
  while (received < producers * kItems)
  {
    if (!queue.TryDequeue(out))
    {
      std::this_thread::yield();
      continue;
    }
    outOfOrder += out->sequence != next[out->producer];
    next[out->producer] = out->sequence + 1;
    received++;
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_FALSE(queue.TryDequeue(out));
  EXPECT_FALSE(queue.HasClaimedNodes());
  EXPECT_EQ(next, std::vector<int>(producers, kItems));
  return outOfOrder;
}

TEST(LockFreeQueueStress, EachUsersShapeReceivesEveryItemOnceInEachProducersOrder)
{
  EXPECT_EQ(HandOver<QueueProducers::One>(1), 0);
  EXPECT_EQ(HandOver<QueueProducers::Many>(2), 0);
  EXPECT_EQ(HandOver<QueueProducers::Many>(6), 0);
}

} // namespace
