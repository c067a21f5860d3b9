// The queue DEV9's threads hand owned records through: producers on one side, one consumer at a
// time on the other, no locks. A queue fed by several threads at once keeps each producer's order;
// one that a single thread feeds (`QueueProducers::One`) is plain first in, first out and cheaper.
// The values live in a lock-free queue library; the queue itself counts what producers have
// claimed and the consumer has taken, so that an owner can wait for an enqueue that is under way.
#pragma once

#include "common/Logger.h"

#include <concurrentqueue/concurrentqueue.h>
#include <readerwriterqueue/readerwriterqueue.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

enum class QueueProducers
{
  Many,
  One,
};

template <typename T, QueueProducers Producers = QueueProducers::Many>
class LockFreeQueue
{
public:
  LockFreeQueue() = default;

  LockFreeQueue(LockFreeQueue&& other) noexcept
    : m_values(std::move(other.m_values)), m_next(std::exchange(other.m_next, 0)), m_end(std::exchange(other.m_end, 0)),
      m_taken(std::exchange(other.m_taken, 0))
  {
    for (std::size_t i = m_next; i < m_end; i++)
      m_taking[i] = std::move(other.m_taking[i]);
    for (std::size_t i = 0; i < kShards; i++)
      m_claimed[i].count.store(other.m_claimed[i].count.exchange(0));
  }
  LockFreeQueue(const LockFreeQueue&) = delete;
  LockFreeQueue& operator=(const LockFreeQueue&) = delete;
  LockFreeQueue& operator=(LockFreeQueue&&) = delete;

  // Needs every producer to have finished. Values still queued are destroyed with the queue.
  ~LockFreeQueue()
  {
    if (!HasClaimedNodes())
      return;
    LogError("DEV9: Queue not empty");
    T value;
    while (HasClaimedNodes())
      TryDequeue(value);
  }

  // Any thread, or the one producer thread of a `QueueProducers::One` queue.
  void Enqueue(T value)
  {
    m_claimed[ProducerShard()].count.fetch_add(1, std::memory_order_relaxed);
    if (!m_values.enqueue(std::move(value)))
      throw std::bad_alloc();
  }

  // The consumer thread only. False when no finished enqueue is waiting.
  bool TryDequeue(T& out)
  {
    if constexpr (Producers == QueueProducers::One)
    {
      if (!m_values.try_dequeue(out))
        return false;
    }
    else
    {
      if (m_next == m_end)
      {
        m_next = 0;
        m_end = m_values.try_dequeue_bulk(m_taking, kTakeAtOnce);
        if (m_end == 0)
          return false;
      }
      out = std::move(m_taking[m_next++]);
    }
    m_taken++;
    return true;
  }

  // The consumer thread only: whether a producer has claimed a place that is not consumed yet,
  // its enqueue finished or not.
  bool HasClaimedNodes() const
  {
    std::size_t claimed = 0;
    for (const Shard& shard : m_claimed)
      claimed += shard.count.load(std::memory_order_acquire);
    return claimed != m_taken;
  }

private:
  using Values = std::conditional_t<Producers == QueueProducers::One, moodycamel::ReaderWriterQueue<T>,
                                    moodycamel::ConcurrentQueue<T>>;

  // The many-producer library finds the waiting values producer by producer, so the consumer
  // takes them in runs; the single-producer one needs no such help.
  static constexpr std::size_t kTakeAtOnce = Producers == QueueProducers::One ? 1 : 64;

  Values m_values;
  // Values the consumer took from the library at once and has not handed out yet.
  T m_taking[kTakeAtOnce];
  std::size_t m_next = 0, m_end = 0;
  // Producers count their claims in shards of their own, so that they do not contend for one line.
  static constexpr std::size_t kShards = Producers == QueueProducers::One ? 1 : 8;
  struct alignas(64) Shard
  {
    std::atomic<std::size_t> count{0};
  };

  static std::size_t ProducerShard()
  {
    if constexpr (kShards == 1)
      return 0;
    static std::atomic<std::size_t> s_nextShard{0};
    thread_local const std::size_t shard = s_nextShard.fetch_add(1, std::memory_order_relaxed) % kShards;
    return shard;
  }

  Shard m_claimed[kShards];
  alignas(64) std::size_t m_taken = 0;
};
