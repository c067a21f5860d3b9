#include "common/SharedMemoryMappingArea.h"

#include "common/Assertions.h"
#include "common/Error.h"
#include "common/Linux/PageProtection.h"
#include "common/Logger.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace {

// Free ranges are reserved: inaccessible, backed by nothing, and never handed out by the system
// to other allocations.
constexpr int kReservationFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;

bool Reserve(void* address, size_t size)
{
  return mmap(address, size, PROT_NONE, kReservationFlags | MAP_FIXED, -1, 0) != MAP_FAILED;
}

// The offset of `address` in [base, base + size), or `size` when it lies outside.
size_t OffsetIn(const uint8_t* base, size_t size, const uint8_t* address)
{
  const uintptr_t start = reinterpret_cast<uintptr_t>(base), at = reinterpret_cast<uintptr_t>(address);
  return at >= start && at - start < size ? at - start : size;
}

bool IsPageMultiple(size_t value)
{
  return value % static_cast<size_t>(sysconf(_SC_PAGESIZE)) == 0;
}

} // namespace

std::unique_ptr<SharedMemoryMappingArea> SharedMemoryMappingArea::Create(size_t size, Error* error)
{
  if (size == 0 || !IsPageMultiple(size))
  {
    Error::ReportText(error, "The size of a shared memory area must be a non-zero multiple of the page size.");
    return nullptr;
  }
  void* base = mmap(nullptr, size, PROT_NONE, kReservationFlags, -1, 0);
  if (base == MAP_FAILED)
  {
    Error::ReportErrnoPrefixed(error, "mmap() failed: ", errno);
    return nullptr;
  }
  return std::unique_ptr<SharedMemoryMappingArea>(new SharedMemoryMappingArea(static_cast<uint8_t*>(base), size));
}

SharedMemoryMappingArea::SharedMemoryMappingArea(uint8_t* base, size_t size) : m_base(base), m_size(size)
{
  m_free.emplace(0, size);
}

SharedMemoryMappingArea::~SharedMemoryMappingArea()
{
  if (m_mapped_bytes != 0)
    ReportAssertionFailure(__FILE__, __LINE__, "SharedMemoryMappingArea::~SharedMemoryMappingArea", "No mappings left");
  if (munmap(m_base, m_size) != 0)
    ReportAssertionFailure(__FILE__, __LINE__, "SharedMemoryMappingArea::~SharedMemoryMappingArea",
                           "Failed to release shared memory area");
}

SharedMemoryMappingArea::FreeRanges::iterator SharedMemoryMappingArea::FindPlaceholder(size_t offset)
{
  auto it = m_free.upper_bound(offset);
  if (it == m_free.begin())
    return m_free.end();
  --it;
  return offset < it->second ? it : m_free.end();
}

uint8_t* SharedMemoryMappingArea::Map(int shared_memory_fd, size_t file_offset, uint8_t* target, size_t size,
                                      PageAccess access)
{
  // Checked before anything changes: the range must be whole pages inside one free range.
  const size_t offset = OffsetIn(m_base, m_size, target);
  const auto free_range = FindPlaceholder(offset);
  if (free_range == m_free.end() || size == 0 || size > free_range->second - offset || !IsPageMultiple(offset) ||
      !IsPageMultiple(size))
  {
    LogError("(SharedMemoryMappingArea) %zu bytes at offset %zu do not lie inside one free range", size, offset);
    return nullptr;
  }

  const int protection = PageProtectionFlags(access);
  void* mapped = shared_memory_fd >= 0 ?
                   mmap(target, size, protection, MAP_SHARED | MAP_FIXED, shared_memory_fd,
                        static_cast<off_t>(file_offset)) :
                   mmap(target, size, protection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  if (mapped == MAP_FAILED)
  {
    const int error = errno;
    // A failed fixed mapping may already have taken the reservation away: put it back.
    Reserve(target, size);
    LogError("(SharedMemoryMappingArea) mmap() failed: %d", error);
    return nullptr;
  }

  // Split the free range around the new mapping.
  const size_t start = free_range->first, end = free_range->second;
  if (offset == start)
    m_free.erase(free_range);
  else
    free_range->second = offset;
  if (offset + size != end)
    m_free.emplace(offset + size, end);
  m_mapped_bytes += size;
  return target;
}

// Both kinds of mapping go back to the reservation the same way here, so the view flag does not
// matter.
bool SharedMemoryMappingArea::ReleaseView(uint8_t* address, size_t size, bool)
{
  // A range that is not mapped would overlap free ranges and corrupt the bookkeeping.
  const size_t offset = OffsetIn(m_base, m_size, address);
  const size_t end = offset + size;
  const auto next_free = m_free.lower_bound(offset);
  if (offset >= m_size || size == 0 || size > m_size - offset ||
      FindPlaceholder(offset) != m_free.end() || (next_free != m_free.end() && next_free->first < end))
  {
    LogError("(SharedMemoryMappingArea) %zu bytes at offset %zu are not a mapping of the area", size, offset);
    return false;
  }
  if (!Reserve(address, size))
  {
    LogError("(SharedMemoryMappingArea) mmap() failed: %d", errno);
    return false;
  }

  // Merge with the free range on the left, then with the one on the right; the system joins
  // adjacent reservations itself.
  auto merged = offset > 0 ? FindPlaceholder(offset - 1) : m_free.end();
  if (merged != m_free.end())
    merged->second = end;
  else
    merged = m_free.emplace(offset, end).first;
  if (end < m_size)
  {
    const auto right = FindPlaceholder(end);
    if (right != m_free.end())
    {
      merged->second = right->second;
      m_free.erase(right);
    }
  }
  m_mapped_bytes -= size;
  return true;
}
