#pragma once

#include <cstddef>

// The allocator of short-lived per-draw data: one thread allocates, any thread releases, in any
// order. Memory comes from pools used as rings; each pool is split into four quarters with a
// count of the live allocations touching each, so a quarter is reused as soon as everything in
// it is released. A pool is freed when the heap has moved on to a newer one and its last
// allocation is released. No lock is taken.
class GSRingHeap
{
public:
  GSRingHeap();
  // Pools with live allocations are freed by their last release.
  ~GSRingHeap();
  GSRingHeap(const GSRingHeap&) = delete;
  GSRingHeap& operator=(const GSRingHeap&) = delete;

  // Returns a pointer to `prefix` bytes for the caller, followed by `size` bytes aligned to
  // alignment_mask + 1 (a power of two). Null when the system has no memory for a pool (logged).
  // The allocating thread only.
  void* Allocate(size_t size, size_t alignment_mask, size_t prefix);

  // Releases an allocation: `total` is its size plus its prefix. Any thread.
  static void Release(void* prefix, size_t total);

private:
  struct Pool;

  static Pool* NewPool(unsigned shift);
  static void DropReference(Pool* pool, size_t amount);
  static void* TryPool(Pool* pool, size_t size, size_t alignment_mask, size_t prefix);

  Pool* m_pool;
};
