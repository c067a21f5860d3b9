// The 4 KiB pages of a large array written since it was last cleared, so that a recompiler reset
// puts back only those rather than tens of megabytes each time.
#pragma once

#include "vemux/x86/BlockIndex.h"

#include "common/RepeatedValueMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class WrittenPages
{
public:
  static constexpr size_t kPageSize = 0x1000;

  // Tracks a region of `bytes`; the next clear covers all of it.
  void Resize(size_t bytes)
  {
    m_bytes = bytes;
    m_marked.assign((bytes + kPageSize - 1) / kPageSize, 0);
    m_pages.clear();
    m_whole = true;
  }

  // The next clear covers the whole region.
  void NoteWhole() { m_whole = true; }

  void Note(size_t offset, size_t length)
  {
    if (m_whole || length == 0 || offset >= m_bytes)
      return;
    const size_t last = (std::min(offset + length, m_bytes) - 1) / kPageSize;
    for (size_t page = offset / kPageSize; page <= last; page++)
    {
      if (m_marked[page])
        continue;
      m_marked[page] = 1;
      m_pages.push_back(static_cast<uint32_t>(page));
    }
  }

  // Calls `clear(offset, length)` for every page noted since the last call (one call for the
  // whole region when it was noted whole), then forgets them.
  template <typename Clear>
  void ClearNoted(Clear&& clear)
  {
    if (m_whole || m_pages.size() * 2 > m_marked.size())
    {
      if (m_bytes)
        clear(size_t{0}, m_bytes);
      std::fill(m_marked.begin(), m_marked.end(), uint8_t{0});
    }
    else
    {
      for (const uint32_t page : m_pages)
      {
        const size_t offset = static_cast<size_t>(page) * kPageSize;
        clear(offset, std::min(kPageSize, m_bytes - offset));
        m_marked[page] = 0;
      }
    }
    m_pages.clear();
    m_whole = false;
  }

private:
  size_t m_bytes = 0;
  std::vector<uint8_t> m_marked;
  std::vector<uint32_t> m_pages;
  bool m_whole = true;
};

// Gives the whole pages inside [data, data + bytes) back to the system, which reads them as zeros
// afterwards, and zeros the bytes of the partial pages at either end: a clear of tens of
// megabytes that touches no page. A short range is just zeroed.
void ZeroReleasingPages(uint8_t* data, size_t bytes);

// A recompiler's block-entry array. Entries only ever hold the compile stub or, through Store,
// compiled code, so a fill with the same stub as the last one rewrites only the pages Store wrote.
// A fill with a new stub makes the whole array read that stub without writing it: only the pages
// the program's code reaches are ever read in, and only those written are copied, so tens of
// megabytes of entries cost nothing until they are used.
class BlockEntryArray
{
public:

  // `count` entries, zero until the first fill.
  void Resize(size_t count);
  void Deallocate();

  BASEBLOCK* data() { return reinterpret_cast<BASEBLOCK*>(m_memory.data()); }
  size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }

  // Stores compiled code's address in `entry`, which may lie in another array (that array is
  // then the caller's to fill whole).
  void Store(BASEBLOCK* entry, BASEBLOCK code)
  {
    *entry = code;
    if (entry >= data() && entry < data() + m_count)
      m_written.Note(static_cast<size_t>(entry - data()) * sizeof(BASEBLOCK), sizeof(BASEBLOCK));
  }

  // Every entry holds `stub` afterwards.
  void Fill(BASEBLOCK stub);

private:
  RepeatedValueMemory m_memory;
  size_t m_count = 0;
  WrittenPages m_written;
  BASEBLOCK m_filledWith = 0;
};
