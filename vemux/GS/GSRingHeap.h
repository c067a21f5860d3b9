#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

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

  template <typename T>
  class SharedPtr;

private:
  struct Pool;
  // The prefix of a SharedPtr block.
  struct SharedHeader
  {
    uint32_t size;
    std::atomic<uint32_t> references;
  };
  static_assert(sizeof(SharedHeader) == 8);

  static Pool* NewPool(unsigned shift);
  static void DropReference(Pool* pool, size_t amount);
  static void* TryPool(Pool* pool, size_t size, size_t alignment_mask, size_t prefix);

  Pool* m_pool;
};

// A reference-counted object in a ring-heap block: the block starts with its size (u32, the
// 8-byte header included) and the count (atomic u32), followed by the object. Copies add a
// reference; whoever drops the last one runs the object's destructor (not the deleting form) and
// releases the block, on whatever thread that happens.
template <typename T>
class GSRingHeap::SharedPtr
{
public:
  SharedPtr() = default;
  SharedPtr(const SharedPtr& other)
    : header(other.header)
    , object(other.object)
  {
    AddReference();
  }
  SharedPtr(SharedPtr&& other) noexcept
    : header(std::exchange(other.header, nullptr))
    , object(std::exchange(other.object, nullptr))
  {
  }
  // A pointer to a base of the object shares its block.
  template <typename U>
    requires std::is_convertible_v<U*, T*>
  SharedPtr(const SharedPtr<U>& other)
    : header(other.header)
    , object(other.object)
  {
    AddReference();
  }
  template <typename U>
    requires std::is_convertible_v<U*, T*>
  SharedPtr(SharedPtr<U>&& other) noexcept
    : header(std::exchange(other.header, nullptr))
    , object(std::exchange(other.object, nullptr))
  {
  }
  SharedPtr& operator=(SharedPtr other) noexcept
  {
    std::swap(header, other.header);
    std::swap(object, other.object);
    return *this;
  }
  ~SharedPtr() { reset(); }

  void reset()
  {
    SharedHeader* h = std::exchange(header, nullptr);
    T* o = std::exchange(object, nullptr);
    // Acquire and release: the destroying thread sees every write the other holders made.
    if (h && h->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
      const uint32_t size = h->size;
      if (o)
        o->~T();
      h->~SharedHeader();
      GSRingHeap::Release(h, size);
    }
  }

  T* get() const { return object; }
  T* operator->() const { return object; }
  T& operator*() const { return *object; }
  explicit operator bool() const { return object != nullptr; }

  // Constructs a T in a new block of `heap` with one reference; empty when the heap has no memory.
  template <typename... Args>
  static SharedPtr Make(GSRingHeap& heap, Args&&... args)
  {
    static_assert(sizeof(T) + sizeof(SharedHeader) <= UINT32_MAX);
    constexpr size_t alignment = alignof(T) > alignof(SharedHeader) ? alignof(T) : alignof(SharedHeader);
    SharedPtr p;
    void* prefix = heap.Allocate(sizeof(T), alignment - 1, sizeof(SharedHeader));
    if (!prefix)
      return p;
    p.header = new (prefix) SharedHeader{static_cast<uint32_t>(sizeof(T) + sizeof(SharedHeader)), {1}};
    p.object = new (static_cast<uint8_t*>(prefix) + sizeof(SharedHeader)) T(std::forward<Args>(args)...);
    return p;
  }

private:
  template <typename U>
  friend class SharedPtr;

  void AddReference()
  {
    if (header)
      header->references.fetch_add(1, std::memory_order_relaxed);
  }

  SharedHeader* header = nullptr;
  T* object = nullptr;
};
