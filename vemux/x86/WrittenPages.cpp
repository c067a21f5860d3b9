#include "vemux/x86/WrittenPages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace {

// Below this a clear is zeroed in place: cheaper than the system call and the faults after it.
constexpr size_t kReleaseBytes = size_t{256} << 10;

size_t RoundUpToPage(size_t bytes)
{
  return (bytes + WrittenPages::kPageSize - 1) & ~(WrittenPages::kPageSize - 1);
}

} // namespace

void ZeroReleasingPages(uint8_t* data, size_t bytes)
{
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = RoundUpToPage(start);
  const uintptr_t end = (start + bytes) & ~(WrittenPages::kPageSize - 1);
  if (bytes < kReleaseBytes || first >= end || madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED) != 0)
  {
    std::memset(data, 0, bytes);
    return;
  }
  std::memset(data, 0, first - start);
  std::memset(reinterpret_cast<void*>(end), 0, start + bytes - end);
}

void BlockEntryArray::Resize(size_t count)
{
  Deallocate();
  if (count == 0 || !m_memory.Allocate(count * sizeof(BASEBLOCK)))
    return;
  m_count = count;
  m_written.Resize(m_count * sizeof(BASEBLOCK));
  m_filledWith = 0;
}

void BlockEntryArray::Deallocate()
{
  m_memory.Release();
  m_count = 0;
  m_written.Resize(0);
  m_filledWith = 0;
}

void BlockEntryArray::Fill(BASEBLOCK stub)
{
  if (stub != m_filledWith)
  {
    m_filledWith = stub;
    if (m_memory.MapValue(stub))
    {
      // Every page reads the new stub now, and none holds a written entry.
      m_written.Resize(m_count * sizeof(BASEBLOCK));
      m_written.ClearNoted([](size_t, size_t) {});
      return;
    }
    m_written.NoteWhole();
  }
  BASEBLOCK* const entries = data();
  m_written.ClearNoted([entries, stub](size_t offset, size_t length) {
    std::fill_n(entries + offset / sizeof(BASEBLOCK), length / sizeof(BASEBLOCK), stub);
  });
}
