#include "vemux/x86/WrittenPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace {

// The pattern mapped over a block-entry array, again and again: one file of this many bytes.
constexpr size_t kPatternBytes = size_t{2} << 20;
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
  if (count == 0)
    return;
  const size_t bytes = RoundUpToPage(count * sizeof(BASEBLOCK));
  void* entries = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (entries == MAP_FAILED)
    return;
  m_entries = static_cast<BASEBLOCK*>(entries);
  m_count = count;
  m_bytes = bytes;
  m_written.Resize(m_count * sizeof(BASEBLOCK));
  m_filledWith = 0;
}

void BlockEntryArray::Deallocate()
{
  if (m_entries)
    munmap(m_entries, m_bytes);
  m_entries = nullptr;
  m_count = 0;
  m_bytes = 0;
  m_written.Resize(0);
  m_filledWith = 0;
}

void BlockEntryArray::Fill(BASEBLOCK stub)
{
  if (stub != m_filledWith)
  {
    m_filledWith = stub;
    if (MapPattern(stub))
    {
      // Every page reads the new pattern now, and none holds a written entry.
      m_written.Resize(m_count * sizeof(BASEBLOCK));
      m_written.ClearNoted([](size_t, size_t) {});
      return;
    }
    m_written.NoteWhole();
  }
  BASEBLOCK* const entries = m_entries;
  m_written.ClearNoted([entries, stub](size_t offset, size_t length) {
    std::fill_n(entries + offset / sizeof(BASEBLOCK), length / sizeof(BASEBLOCK), stub);
  });
}

bool BlockEntryArray::MapPattern(BASEBLOCK stub)
{
  if (!m_entries)
    return false;
  const int fd = memfd_create("block-entries", MFD_CLOEXEC);
  if (fd < 0)
    return false;
  bool mapped = ftruncate(fd, static_cast<off_t>(kPatternBytes)) == 0;
  void* pattern = mapped ? mmap(nullptr, kPatternBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  mapped = pattern != MAP_FAILED;
  if (mapped)
  {
    std::fill_n(static_cast<BASEBLOCK*>(pattern), kPatternBytes / sizeof(BASEBLOCK), stub);
    munmap(pattern, kPatternBytes);
  }
  // Private mappings of the file over the array: reads share the file's pages, a store copies one.
  uint8_t* const base = reinterpret_cast<uint8_t*>(m_entries);
  for (size_t offset = 0; mapped && offset < m_bytes; offset += kPatternBytes)
  {
    const size_t length = std::min(kPatternBytes, m_bytes - offset);
    mapped = mmap(base + offset, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) != MAP_FAILED;
  }
  close(fd);
  if (!mapped)
  {
    // A part may be mapped already: the array is made plain memory again for the caller's fill.
    mmap(base, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  }
  return mapped;
}
