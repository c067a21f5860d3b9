// Gathers the fast-memory views of pages, given one page after another, into runs: neighbouring
// pages that show neighbouring data-area offsets with one access, or neighbouring pages that show
// nothing. Each run reaches the sink in one call, so that a range of pages costs one mapping
// instead of one per page. The sink is called as sink(vaddr, offset, pages, access), with a null
// access for a run to unmap.
#pragma once

#include "vemux/EE/Vtlb.h"

#include "common/HostPlatform.h"

#include <cstdint>
#include <utility>

template <typename Sink>
class FastmemViewRuns
{
public:
  explicit FastmemViewRuns(Sink sink) : m_sink(std::move(sink)) {}
  ~FastmemViewRuns() { Flush(); }
  FastmemViewRuns(const FastmemViewRuns&) = delete;
  FastmemViewRuns& operator=(const FastmemViewRuns&) = delete;

  void Show(uint32_t vaddr, uint32_t offset, PageAccess access)
  {
    if (!m_pages || !m_shown || vaddr != NextPage() || offset != m_offset + m_pages * kVtlbPageSize ||
        access.readable != m_access.readable || access.writable != m_access.writable ||
        access.executable != m_access.executable)
    {
      Flush();
      m_vaddr = vaddr;
      m_offset = offset;
      m_access = access;
      m_shown = true;
    }
    ++m_pages;
  }

  void Hide(uint32_t vaddr)
  {
    if (!m_pages || m_shown || vaddr != NextPage())
    {
      Flush();
      m_vaddr = vaddr;
      m_shown = false;
    }
    ++m_pages;
  }

  void Flush()
  {
    if (m_pages)
      m_sink(m_vaddr, m_offset, m_pages, m_shown ? &m_access : nullptr);
    m_pages = 0;
  }

private:
  uint32_t NextPage() const { return m_vaddr + m_pages * kVtlbPageSize; }

  Sink m_sink;
  uint32_t m_vaddr = 0;
  uint32_t m_offset = 0;
  uint32_t m_pages = 0;
  bool m_shown = false;
  PageAccess m_access{};
};
