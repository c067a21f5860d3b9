#include "common/Logger.h"
#include "vemux/GS/GSRingHeap.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Where an allocation lies: its pool and the offset of its 8-byte slot in it. The slot holds the
// pool's address; the pool starts with its header (references, quarter counts, size, ...).
struct Placement
{
  const uint8_t* pool;
  size_t slot;
};

Placement Where(void* prefix)
{
  const uint8_t* slot = static_cast<uint8_t*>(prefix) - 8;
  const uint8_t* pool;
  std::memcpy(&pool, slot, 8);
  return {pool, static_cast<size_t>(slot - pool)};
}

uint64_t HeaderField(const uint8_t* pool, int index)
{
  uint64_t v;
  std::memcpy(&v, pool + 8 * index, 8);
  return v;
}

uint64_t PoolSize(const uint8_t* pool)
{
  return HeaderField(pool, 2);
}

// Bytes the C library has handed out, in its heap and as mappings.
size_t AllocatedBytes()
{
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

constexpr size_t kMiB = size_t{1} << 20;

} // namespace

TEST(RingHeap, AllocationsFollowOneAnotherInTheFirstPool)
{
  GSRingHeap heap;
  void* a = heap.Allocate(1024, 31, 8);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Where(a).slot, 80u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(static_cast<uint8_t*>(a) + 8) % 32, 0u) << "data aligned to 32";
  EXPECT_EQ(PoolSize(Where(a).pool), 64u * 1024);
  // The next allocation starts where the first one's 1024 bytes of data end, at 1120.
  void* b = heap.Allocate(16, 0, 8);
  EXPECT_EQ(Where(b).pool, Where(a).pool);
  EXPECT_EQ(Where(b).slot, 1120u);
  GSRingHeap::Release(a, 1024 + 8);
  GSRingHeap::Release(b, 16 + 8);
}

// An allocation that does not fit before the end of the pool starts again after the header when
// the quarters it needs there are free; otherwise the heap moves to a pool twice the size.
TEST(RingHeap, TheRingWrapsOnlyOverReleasedQuarters)
{
  for (bool release_first : {true, false})
  {
    SCOPED_TRACE(release_first);
    GSRingHeap heap;
    void* p[6];
    for (void*& q : p)
      q = heap.Allocate(10000, 31, 8);
    const uint8_t* pool = Where(p[0]).pool;
    // p[0] and p[1] are the allocations in quarter 0 (p[1] reaches into quarter 1).
    if (release_first)
    {
      GSRingHeap::Release(p[0], 10008);
      GSRingHeap::Release(p[1], 10008);
    }
    void* next = heap.Allocate(10000, 31, 8);
    if (release_first)
    {
      EXPECT_EQ(Where(next).pool, pool);
      EXPECT_EQ(Where(next).slot, 80u);
    }
    else
    {
      EXPECT_NE(Where(next).pool, pool);
      EXPECT_EQ(PoolSize(Where(next).pool), 128u * 1024);
      GSRingHeap::Release(p[0], 10008);
      GSRingHeap::Release(p[1], 10008);
    }
    for (int i = 2; i < 6; i++)
      GSRingHeap::Release(p[i], 10008);
    GSRingHeap::Release(next, 10008);
  }
}

TEST(RingHeap, ALargeRequestGetsAPoolTwiceItsSize)
{
  GSRingHeap heap;
  void* p = heap.Allocate(100000, 63, 8);
  ASSERT_NE(p, nullptr);
  EXPECT_GE(PoolSize(Where(p).pool), 2u * 100016);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(static_cast<uint8_t*>(p) + 8) % 64, 0u);
  GSRingHeap::Release(p, 100008);
}

// Pools grow to 64 MiB; past that the heap starts another pool of 64 MiB while the request fits
// half of one, and only a larger request gets a larger pool.
TEST(RingHeap, GrowthStopsAt64MiBForRequestsThatFitHalfOfIt)
{
  GSRingHeap heap;
  const size_t size = 17 * kMiB;
  void* p[3];
  for (void*& q : p)
    q = heap.Allocate(size, 31, 8);
  ASSERT_EQ(PoolSize(Where(p[0]).pool), 64 * kMiB);
  ASSERT_EQ(Where(p[2]).pool, Where(p[0]).pool);

  testing::internal::CaptureStderr();
  void* refused = heap.Allocate(size, 31, 8);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "GSRingHeap: Refusing to grow to 128mb\n");
  EXPECT_NE(Where(refused).pool, Where(p[0]).pool);
  EXPECT_EQ(PoolSize(Where(refused).pool), 64 * kMiB);

  void* big = heap.Allocate(33 * kMiB, 31, 8);
  EXPECT_EQ(PoolSize(Where(big).pool), 128 * kMiB);

  for (void* q : p)
    GSRingHeap::Release(q, size + 8);
  GSRingHeap::Release(refused, size + 8);
  GSRingHeap::Release(big, 33 * kMiB + 8);
}

// An old pool goes with its last allocation; the current pool stays, holding only the heap's
// reference.
TEST(RingHeap, APoolIsFreedWhenTheHeapHasMovedOnAndItsLastAllocationGoes)
{
  GSRingHeap heap;
  void* old_pool = heap.Allocate(1000, 31, 8);
  void* current = heap.Allocate(200000, 31, 8);  // moves the heap to a 512 KiB pool
  ASSERT_NE(Where(current).pool, Where(old_pool).pool);
  const size_t before = AllocatedBytes();
  GSRingHeap::Release(old_pool, 1008);
  EXPECT_GE(before - AllocatedBytes(), 64u * 1024) << "the old pool was freed";

  const uint8_t* pool = Where(current).pool;
  GSRingHeap::Release(current, 200008);
  EXPECT_EQ(HeaderField(pool, 0), 1u) << "references: the heap's own";
  EXPECT_EQ(HeaderField(pool, 1), 0u) << "no quarter in use";
}

// A pool the system cannot provide is reported; the heap goes on with the pool it has.
TEST(RingHeap, AFailedPoolIsReportedNotUsed)
{
  GSRingHeap heap;
  Logger::SetConsoleSinkLevel(5);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(heap.Allocate(size_t{1} << 59, 31, 8), nullptr);
  EXPECT_EQ(heap.Allocate(size_t{1} << 62, 31, 8), nullptr);
  const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  Logger::SetConsoleSinkLevel(0);
  EXPECT_NE(log.find("GSRingHeap: failed to allocate a pool of 2305843009213693952 bytes."), std::string::npos) << log;
  EXPECT_NE(log.find("GSRingHeap: refusing a request of 4611686018427387904 bytes."), std::string::npos) << log;
  void* p = heap.Allocate(64, 31, 8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Where(p).slot, 80u);
  GSRingHeap::Release(p, 72);
}

namespace {

// An object that counts its destructions and whether its last holder saw it intact.
struct Counted
{
  explicit Counted(int* destroyed_count, uint64_t value) : destroyed(destroyed_count), payload(value) {}
  virtual ~Counted() { ++*destroyed; }
  int* destroyed;
  uint64_t payload;
};

struct alignas(64) WideCounted : Counted
{
  using Counted::Counted;
  ~WideCounted() override { ++*destroyed; }
  uint8_t extra[100] = {};
};

} // namespace

TEST(RingHeapSharedPtr, TheObjectFollowsItsSizeAndCountAndDiesWithTheLastReference)
{
  GSRingHeap heap;
  int destroyed = 0;
  GSRingHeap::SharedPtr<WideCounted> a = GSRingHeap::SharedPtr<WideCounted>::Make(heap, &destroyed, 42);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->payload, 42u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a.get()) % 64, 0u);
  const uint8_t* object = reinterpret_cast<const uint8_t*>(a.get());
  uint32_t size, count;
  std::memcpy(&size, object - 8, 4);
  std::memcpy(&count, object - 4, 4);
  EXPECT_EQ(size, sizeof(WideCounted) + 8);
  EXPECT_EQ(count, 1u);
  const Placement p = Where(const_cast<uint8_t*>(object) - 8);
  EXPECT_EQ(HeaderField(p.pool, 0), 1 + sizeof(WideCounted) + 8 + 8);

  {
    GSRingHeap::SharedPtr<Counted> base = a;  // shares the block through a base
    GSRingHeap::SharedPtr<WideCounted> copy = a;
    std::memcpy(&count, object - 4, 4);
    EXPECT_EQ(count, 3u);
    a.reset();
    EXPECT_FALSE(a);
    EXPECT_EQ(destroyed, 0);
    GSRingHeap::SharedPtr<Counted> moved = std::move(base);
    EXPECT_FALSE(base);
  }
  // The derived destructor ran once, and the block went back to its pool.
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(HeaderField(p.pool, 0), 1u);
}
