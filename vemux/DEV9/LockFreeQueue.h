// The queue DEV9's threads hand owned records through: any number of producers, one consumer at
// a time, no locks. The chain always ends in one empty node that the next producer claims by
// swapping the producer end; its `ready` flag is the only hand-over between the two sides.
#pragma once

#include "common/Logger.h"

#include <atomic>
#include <optional>
#include <utility>

template <typename T>
class LockFreeQueue
{
public:
  LockFreeQueue() : m_consumerEnd(new Node()) { m_producerEnd.store(m_consumerEnd); }

  LockFreeQueue(LockFreeQueue&& other) noexcept
    : m_producerEnd(other.m_producerEnd.exchange(nullptr)), m_consumerEnd(std::exchange(other.m_consumerEnd, nullptr))
  {
  }
  LockFreeQueue(const LockFreeQueue&) = delete;
  LockFreeQueue& operator=(const LockFreeQueue&) = delete;
  LockFreeQueue& operator=(LockFreeQueue&&) = delete;

  // Needs every producer to have finished. Values still queued are destroyed with the queue.
  ~LockFreeQueue()
  {
    Node* end = m_producerEnd.load();
    if (!end)
      return;
    if (end != m_consumerEnd)
      LogError("DEV9: Queue not empty");
    while (m_consumerEnd != end)
    {
      // A producer between its swap and its ready store would still be writing the node.
      if (!m_consumerEnd->ready.load(std::memory_order_acquire))
        continue;
      delete std::exchange(m_consumerEnd, m_consumerEnd->next);
    }
    delete end;
    m_producerEnd.store(nullptr);
  }

  // Any thread.
  void Enqueue(T value)
  {
    Node* fresh = new Node();
    Node* claimed = m_producerEnd.exchange(fresh, std::memory_order_acq_rel);
    claimed->value.emplace(std::move(value));
    claimed->next = fresh;
    claimed->ready.store(true, std::memory_order_seq_cst);
  }

  // The consumer thread only. False when the oldest node is not ready yet.
  bool TryDequeue(T& out)
  {
    Node* oldest = m_consumerEnd;
    if (!oldest->ready.load(std::memory_order_acquire))
      return false;
    m_consumerEnd = oldest->next;
    out = std::move(*oldest->value);
    delete oldest;
    return true;
  }

  // The consumer thread only: whether a producer has claimed a node that is not consumed yet,
  // finished or not.
  bool HasClaimedNodes() const { return m_producerEnd.load() != m_consumerEnd; }

private:
  struct Node
  {
    std::atomic<bool> ready{false};
    Node* next = nullptr;
    std::optional<T> value;
  };

  std::atomic<Node*> m_producerEnd;
  Node* m_consumerEnd;
};
