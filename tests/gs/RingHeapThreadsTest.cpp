#include "vemux/GS/GSRingHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Block
{
  void* prefix;
  size_t size, prefix_size;
  uint32_t tag;
};

// One worker's queue of blocks to check and release; an empty block ends the worker.
class BlockQueue
{
public:
  void Push(const Block& b)
  {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_blocks.push_back(b);
    }
    m_ready.notify_one();
  }
  Block Pop()
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait(lock, [this] { return !m_blocks.empty(); });
    const Block b = m_blocks.front();
    m_blocks.pop_front();
    return b;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<Block> m_blocks;
};

uint8_t PatternByte(uint32_t tag, size_t i)
{
  return static_cast<uint8_t>(tag * 31 + i * 7 + (i >> 8));
}

} // namespace

// One thread allocates and fills blocks of mixed sizes, including some that make the heap grow;
// several threads check that nothing overwrote them while they were live and release them in
// whatever order they get to them.
TEST(RingHeapThreads, BlocksReleasedFromManyThreadsStayIntactWhileLive)
{
  constexpr int kWorkers = 4;
  constexpr uint32_t kBlocks = 20000;
  GSRingHeap heap;
  BlockQueue queues[kWorkers];
  std::atomic<uint32_t> checked{0}, damaged{0};
  std::vector<std::thread> workers;
  for (BlockQueue& queue : queues)
  {
    workers.emplace_back([&queue, &checked, &damaged] {
      std::mt19937 rng(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&queue)));
      std::vector<Block> held;
      for (;;)
      {
        const Block b = queue.Pop();
        if (b.prefix)
          held.push_back(b);
        // Release in a shuffled order, keeping a few blocks for a while.
        while (!held.empty() && (!b.prefix || held.size() > 8 || rng() % 2))
        {
          const size_t k = rng() % held.size();
          const Block h = held[k];
          held.erase(held.begin() + static_cast<std::ptrdiff_t>(k));
          const uint8_t* data = static_cast<uint8_t*>(h.prefix) + h.prefix_size;
          bool intact = std::memcmp(h.prefix, &h.tag, 4) == 0;
          for (size_t i = 0; i < h.size && intact; i++)
            intact = data[i] == PatternByte(h.tag, i);
          if (!intact)
            damaged++;
          checked++;
          GSRingHeap::Release(h.prefix, h.size + h.prefix_size);
        }
        if (!b.prefix)
          return;
      }
    });
  }

  std::mt19937 rng(1);
  uint32_t allocated = 0, misaligned = 0;
  for (uint32_t tag = 1; tag <= kBlocks; tag++)
  {
    const size_t size = tag % 1000 == 0 ? 60000 + rng() % 100000 : 16 + rng() % 3000;
    const size_t mask = rng() % 2 ? 31 : 63;
    void* prefix = heap.Allocate(size, mask, 8);
    if (!prefix)
      break;
    allocated++;
    uint8_t* data = static_cast<uint8_t*>(prefix) + 8;
    if (reinterpret_cast<uintptr_t>(data) & mask)
      misaligned++;
    std::memcpy(prefix, &tag, 4);
    for (size_t i = 0; i < size; i++)
      data[i] = PatternByte(tag, i);
    queues[rng() % kWorkers].Push({prefix, size, 8, tag});
  }
  for (BlockQueue& queue : queues)
    queue.Push({nullptr, 0, 0, 0});
  for (std::thread& w : workers)
    w.join();
  EXPECT_EQ(allocated, kBlocks);
  EXPECT_EQ(misaligned, 0u);
  EXPECT_EQ(checked.load(), allocated);
  EXPECT_EQ(damaged.load(), 0u);
}

namespace {

struct Shared
{
  explicit Shared(std::atomic<int>* destroyed_count) : destroyed(destroyed_count) {}
  virtual ~Shared()
  {
    // Every holder's write is visible to whoever destroys the object.
    if (written.load(std::memory_order_relaxed) == 4)
      destroyed->fetch_add(1);
  }
  std::atomic<int>* destroyed;
  std::atomic<int> written{0};
  int values[4] = {};
};

} // namespace

// Objects shared between threads die exactly once, on whichever thread drops the last
// reference, and their blocks go back to the heap.
TEST(RingHeapThreads, SharedObjectsDieOnceOnTheLastHoldersThread)
{
  constexpr int kHolders = 4;
  constexpr int kObjects = 5000;
  GSRingHeap heap;
  std::atomic<int> destroyed{0};
  std::vector<GSRingHeap::SharedPtr<Shared>> handed[kHolders];
  for (int i = 0; i < kObjects; i++)
  {
    GSRingHeap::SharedPtr<Shared> p = GSRingHeap::SharedPtr<Shared>::Make(heap, &destroyed);
    ASSERT_TRUE(p);
    for (auto& list : handed)
      list.push_back(p);
  }
  std::vector<std::thread> holders;
  for (int h = 0; h < kHolders; h++)
  {
    holders.emplace_back([&list = handed[h], h] {
      for (auto& p : list)
      {
        p->values[h] = h + 1;
        p->written.fetch_add(1, std::memory_order_relaxed);
        p.reset();
      }
    });
  }
  for (std::thread& t : holders)
    t.join();
  EXPECT_EQ(destroyed.load(), kObjects);
}
