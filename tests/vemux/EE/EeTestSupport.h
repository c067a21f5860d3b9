#pragma once

#include "common/HostPlatform.h"
#include "common/Jmpctx.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeLinks.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/Vtlb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Host memory in whole 4 KiB pages, as the EE memory block is: the data cache names a line's page
// by its host page.
struct AlignedFree
{
  void operator()(uint8_t* p) const { std::free(p); }
};
using PageBuffer = std::unique_ptr<uint8_t, AlignedFree>;

inline PageBuffer AllocatePages(size_t size)
{
  return PageBuffer(static_cast<uint8_t*>(std::aligned_alloc(0x1000, size)));
}

// Records the EE's calls outside itself while it lives. With `interpreter` set, CancelInstruction
// resumes the save point in `cancel_to`, as the interpreter's loop does.
class FakeEeLinks : public EeLinks
{
public:
  FakeEeLinks() { Ee::SetLinks(this); }
  ~FakeEeLinks() override { Ee::SetLinks(nullptr); }

  bool InterpreterActive() override { return interpreter; }
  [[noreturn]] void CancelInstruction() override
  {
    ++cancels;
    jmpctx_resume(cancel_to, 1);
  }
  void ResetIop() override { calls.push_back("ResetIop"); }
  void ForgetBreakpointSkip() override { calls.push_back("ForgetBreakpointSkip"); }
  bool HostToDataOffset(const void* host, uint32_t* offset, PageAccess* access) override
  {
    const uint8_t* byte = static_cast<const uint8_t*>(host);
    if (!data_area || byte < data_area || byte >= data_area + data_area_size)
      return false;
    *offset = static_cast<uint32_t>(byte - data_area);
    *access = PageAccess{true, true, false};
    return true;
  }
  // One entry per page, whatever ranges the pages came in.
  void FastmemMapRange(uint32_t vaddr, uint32_t offset, uint32_t pages, PageAccess) override
  {
    for (uint32_t page = 0; page < pages; ++page)
      calls.push_back("map " + Hex(vaddr + page * kVtlbPageSize) + " " + Hex(offset + page * kVtlbPageSize));
  }
  void FastmemUnmapRange(uint32_t vaddr, uint32_t pages) override
  {
    for (uint32_t page = 0; record_unmaps && page < pages; ++page)
      calls.push_back("unmap " + Hex(vaddr + page * kVtlbPageSize));
  }
  uint8_t* DataAreaAddress(uint32_t offset) override { return data_area ? data_area + offset : nullptr; }

  static std::string Hex(uint32_t value)
  {
    char text[16];
    snprintf(text, sizeof(text), "%x", value);
    return text;
  }

  bool interpreter = false;
  jmpctx* cancel_to = nullptr;
  int cancels = 0;
  bool record_unmaps = false;
  uint8_t* data_area = nullptr;
  size_t data_area_size = 0;
  std::vector<std::string> calls;
};

// Entry `i` of the cacheable-TLB table: both halves at their physical addresses, each cacheable
// or not, with one page size.
inline void SetCacheableEntry(int i, uint32_t page_size, uint32_t even, bool even_cacheable, uint32_t odd,
                              bool odd_cacheable)
{
  eeCacheableTlb.pageSizeMinusOne[i] = page_size - 1;
  eeCacheableTlb.evenPhysical[i] = even;
  eeCacheableTlb.evenCacheable[i] = even_cacheable ? 0xFFFFFFFF : 0;
  eeCacheableTlb.oddPhysical[i] = odd;
  eeCacheableTlb.oddCacheable[i] = odd_cacheable ? 0xFFFFFFFF : 0;
}

// A virtual map of the test's own, reset tables, and the configuration and EE memory block put
// back afterwards.
class VtlbTest : public ::testing::Test
{
protected:
  VtlbTest() : m_saved_config(g_emulator_config), m_virtual_map(kVtlbVirtualPages)
  {
    vtlbVirtualMap = m_virtual_map.data();
    vtlbVirtualToPhysicalMap = nullptr;
    vtlbResetTables();
  }
  ~VtlbTest() override
  {
    g_emulator_config = m_saved_config;
    vtlbVirtualMap = nullptr;
    vtlbVirtualToPhysicalMap = nullptr;
    eeMemBase = nullptr;
  }

  FakeEeLinks links;

private:
  VemuxConfig m_saved_config;
  std::vector<int64_t> m_virtual_map;
};
