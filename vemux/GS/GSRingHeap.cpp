#include "vemux/GS/GSRingHeap.h"

#include "common/Logger.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

// A pool is 4 x 2^shift bytes, starting with this 64-byte header. An allocation
// is an 8-byte slot holding the pool's address, the caller's prefix and the data.
struct GSRingHeap::Pool
{
  // 1 while the pool is the heap's current one, plus the bytes of its live allocations (slot,
  // prefix and data).
  std::atomic<uint64_t> references;
  // Four 16-bit counts: bits 16q .. 16q + 15 count the live allocations touching quarter q.
  std::atomic<uint64_t> quarter_use;
  uint64_t size;
  // The first free byte after the last allocation.
  uint64_t position;
  uint32_t shift;
  uint8_t unused[28];
};

namespace {

constexpr unsigned kFirstShift = 14;
constexpr unsigned kLargestShift = 24;
constexpr size_t kSlot = 8;
// Pools start on 64 bytes, the largest alignment the renderers ask for, so that offsets in a pool
// and addresses agree on it.
constexpr size_t kPoolAlignment = 64;
// Larger requests cannot be given a pool whose size fits in 64 bits.
constexpr uint64_t kLargestRequest = uint64_t{1} << 60;

// One count in each quarter from `first` to `last`.
uint64_t QuarterCounts(uint64_t first, uint64_t last)
{
  uint64_t counts = 0;
  for (uint64_t q = first; q <= last; q++)
    counts += uint64_t{1} << (16 * q);
  return counts;
}

} // namespace

GSRingHeap::GSRingHeap()
  : m_pool(NewPool(kFirstShift))
{
}

GSRingHeap::~GSRingHeap()
{
  DropReference(m_pool, 1);
}

GSRingHeap::Pool* GSRingHeap::NewPool(unsigned shift)
{
  static_assert(sizeof(Pool) == 64);
  const uint64_t size = uint64_t{4} << shift;
  void* memory = std::aligned_alloc(kPoolAlignment, size);
  if (!memory)
  {
    LogError("GSRingHeap: failed to allocate a pool of %llu bytes.", static_cast<unsigned long long>(size));
    return nullptr;
  }
  Pool* pool = new (memory) Pool;
  pool->references.store(1, std::memory_order_relaxed);
  pool->quarter_use.store(0, std::memory_order_relaxed);
  pool->size = size;
  pool->position = sizeof(Pool);
  pool->shift = shift;
  return pool;
}

void GSRingHeap::DropReference(Pool* pool, size_t amount)
{
  if (pool && pool->references.fetch_sub(amount) == amount)
  {
    std::atomic_thread_fence(std::memory_order_acquire);
    pool->~Pool();
    std::free(pool);
  }
}

void* GSRingHeap::TryPool(Pool* pool, size_t size, size_t alignment_mask, size_t prefix)
{
  const uint64_t a = size, b = alignment_mask, c = prefix + kSlot, s = pool->shift, d = pool->position;
  // The data is aligned in the address space, whatever alignment the pool itself has.
  const uint64_t base = reinterpret_cast<uintptr_t>(pool);
  const auto aligned_from = [&](uint64_t offset) { return ((base + offset + c + b) & ~b) - base; };
  uint64_t data = aligned_from(d);
  uint64_t last = (data + a - 1) >> s;
  const bool wrap = last >= 4;
  if (wrap)
  {
    data = aligned_from(sizeof(Pool));
    last = (data + a - 1) >> s;
  }
  const uint64_t slot = data - c;
  const uint64_t open_quarter = (d - 1) >> s;
  // Quarters the ring enters anew must hold nothing live.
  if (wrap || last != open_quarter)
  {
    const uint64_t use = pool->quarter_use.load(std::memory_order_acquire);
    for (uint64_t q = wrap ? 0 : open_quarter + 1; q <= last; q++)
    {
      if ((use >> (16 * q)) & 0xFFFF)
        return nullptr;
    }
  }
  // One count in every quarter the allocation touches, as a release takes them back.
  pool->position = data + a;
  pool->quarter_use.fetch_add(QuarterCounts(slot >> s, last));
  pool->references.fetch_add(a + c);
  uint8_t* at = reinterpret_cast<uint8_t*>(pool) + slot;
  *reinterpret_cast<Pool**>(at) = pool;
  return at + kSlot;
}

void* GSRingHeap::Allocate(size_t size, size_t alignment_mask, size_t prefix)
{
  const uint64_t need = uint64_t{size} + prefix + kSlot;
  if (need > kLargestRequest)
  {
    LogError("GSRingHeap: refusing a request of %zu bytes.", size);
    return nullptr;
  }
  if (m_pool && need <= m_pool->size / 2)
  {
    if (void* p = TryPool(m_pool, size, alignment_mask, prefix))
      return p;
  }

  // A new pool at least twice the current one and twice the request, up to 64 MiB while the
  // request fits half of that.
  unsigned e = m_pool ? m_pool->shift : kFirstShift - 1;
  while ((uint64_t{4} << e) < need)
    e++;
  unsigned shift = e + 1;
  if (shift > kLargestShift && (uint64_t{2} << e) >= need)
  {
    std::fprintf(stderr, "GSRingHeap: Refusing to grow to %umb\n", 4u << (e - 19));
    shift = e;
  }
  Pool* pool = NewPool(shift);
  if (!pool)
    return nullptr;
  DropReference(m_pool, 1);
  m_pool = pool;
  return TryPool(m_pool, size, alignment_mask, prefix);
}

void GSRingHeap::Release(void* prefix, size_t total)
{
  uint8_t* slot = static_cast<uint8_t*>(prefix) - kSlot;
  Pool* pool = *reinterpret_cast<Pool**>(slot);
  const uint64_t o = static_cast<uint64_t>(slot - reinterpret_cast<uint8_t*>(pool)), s = pool->shift;
  // The allocation spans at most three quarters: those of its first, middle and last bytes.
  const uint64_t quarters =
    uint64_t{1} << (o >> s) | uint64_t{1} << ((o + (total + kSlot) / 2) >> s) | uint64_t{1} << ((o + total + 7) >> s);
  uint64_t counts = 0;
  for (uint64_t q = 0; q < 4; q++)
  {
    if (quarters & (uint64_t{1} << q))
      counts += uint64_t{1} << (16 * q);
  }
  pool->quarter_use.fetch_sub(counts);
  DropReference(pool, total + kSlot);
}
