#include "vemux/EE/Vtlb.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeLinks.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/FastmemViewRuns.h"

#include "common/HostPlatform.h"
#include "common/Logger.h"
#include "common/RepeatedValueMemory.h"

#include <algorithm>

namespace {

constexpr uint32_t kEntriesPerTablePage = 0x1000 / sizeof(int64_t);
// From this many whole pages of the physical map on, a range is mapped rather than written.
constexpr uint32_t kMappedTablePages = 16;

bool FastmemInUse()
{
  const VemuxConfig::RecompilerOptions& recompiler = g_emulator_config.Cpu.Recompiler;
  return eeRecompilerInUse() && recompiler.EnableFastmem;
}

// The last page of [start, start + size), or false when the range is empty or wraps.
bool LastPage(uint32_t start, uint32_t size, uint32_t* last)
{
  *last = start + size - kVtlbPageSize;
  return *last >= start && size != 0;
}

int64_t AsEntry(uint64_t value)
{
  return static_cast<int64_t>(value);
}

// The virtual entry of page `vaddr` showing physical page `paddr`: a direct page keeps its host
// address, a handler page passes the physical address to its accessor.
int64_t VirtualEntry(uint32_t vaddr, uint32_t paddr)
{
  if (paddr >= kVtlbHighPhysical)
    return AsEntry(static_cast<uint64_t>(kVtlbHandlerEntry) + vtlbHighPhysicalHandlerId + paddr - vaddr);
  const int64_t physical = vtlbPhysicalMap[paddr >> kVtlbPageShift];
  if (physical >= 0)
    return AsEntry(static_cast<uint64_t>(physical) - vaddr);
  return AsEntry(static_cast<uint64_t>(physical) + paddr - vaddr);
}

// A sink for FastmemViewRuns that places and removes views through the links.
auto LinksSink(EeLinks& links)
{
  return [&links](uint32_t vaddr, uint32_t offset, uint32_t pages, const PageAccess* access) {
    if (access)
      links.FastmemMapRange(vaddr, offset, pages, *access);
    else
      links.FastmemUnmapRange(vaddr, pages);
  };
}

// The view of page `vaddr` now that it shows physical page `paddr`: the data-area page behind it,
// or none.
template <typename Runs>
void UpdateFastmemView(EeLinks& links, Runs& runs, uint32_t vaddr, uint32_t paddr)
{
  if (paddr < kVtlbHighPhysical)
  {
    const int64_t physical = vtlbPhysicalMap[paddr >> kVtlbPageShift];
    uint32_t offset = 0;
    PageAccess access{};
    if (physical >= 0 && links.HostToDataOffset(reinterpret_cast<void*>(physical), &offset, &access))
    {
      runs.Show(vaddr, offset, access);
      return;
    }
  }
  runs.Hide(vaddr);
}

// Sets `count` entries from `entries` unmapped, writing only those that change: the map's storage
// costs no page until written, and runs of unmapped entries are only read, in one sweep each.
void UnmapEntries(int64_t* entries, uint32_t count)
{
  constexpr uint32_t kRun = 64;
  constexpr uint64_t kUnmapped = static_cast<uint64_t>(kVtlbHandlerEntry);
  for (uint32_t i = 0; i < count; i += kRun)
  {
    const uint32_t run = std::min(kRun, count - i);
    uint64_t changed = 0;
    for (uint32_t k = 0; k < run; ++k)
      changed |= static_cast<uint64_t>(entries[i + k]) ^ kUnmapped;
    for (uint32_t k = 0; changed && k < run; ++k)
    {
      if (entries[i + k] != kVtlbHandlerEntry)
        entries[i + k] = kVtlbHandlerEntry;
    }
  }
}

} // namespace

void vtlbMapPhysicalToHandler(uint32_t id, uint32_t start, uint32_t size)
{
  if (id >= kVtlbMaxHandlers)
  {
    LogError("vtlb: accessor id %u does not exist; 0x%08x is not mapped to it", id, start);
    return;
  }
  uint32_t last = 0;
  if (!LastPage(start, size, &last))
    return;
  const int64_t value = kVtlbHandlerEntry + id;
  const uint32_t first = start >> kVtlbPageShift;
  const uint32_t end = (last >> kVtlbPageShift) + 1;
  // The whole pages of the table inside a large range take the value by a mapping; the entries
  // beside them are written where they change. Either way no page is written that need not be.
  const uint32_t whole_first = (first + kEntriesPerTablePage - 1) / kEntriesPerTablePage * kEntriesPerTablePage;
  const uint32_t whole_end = end / kEntriesPerTablePage * kEntriesPerTablePage;
  const auto write = [value](uint32_t from, uint32_t to) {
    for (uint32_t page = from; page < to; ++page)
    {
      if (vtlbPhysicalMap[page] != value)
        vtlbPhysicalMap[page] = value;
    }
  };
  if (whole_end >= whole_first + kMappedTablePages * kEntriesPerTablePage &&
      MapRepeatedValue(reinterpret_cast<uint8_t*>(&vtlbPhysicalMap[whole_first]),
                       size_t{whole_end - whole_first} * sizeof(int64_t), static_cast<uint64_t>(value)))
  {
    write(first, whole_first);
    write(whole_end, end);
  }
  else
    write(first, end);
}

void vtlbMapPhysicalToHost(void* host, uint32_t start, uint32_t size, uint32_t block_size)
{
  if (block_size == 0)
    block_size = size;
  uint32_t last = 0;
  if (!LastPage(start, size, &last))
    return;
  // The block repeats over the range; the walk ends with the block in which the range ends.
  const uint64_t host_base = reinterpret_cast<uintptr_t>(host);
  uint64_t address = start;
  while (address <= last)
  {
    for (uint32_t k = 0; k < block_size; k += kVtlbPageSize, address += kVtlbPageSize)
      vtlbPhysicalMap[address >> kVtlbPageShift] = AsEntry(host_base + k);
  }
}

void vtlbMapVirtual(uint32_t vaddr, uint32_t paddr, uint32_t size)
{
  EeLinks& links = Ee::Links();
  if (FastmemInUse())
  {
    FastmemViewRuns runs(LinksSink(links));
    for (uint32_t page = 0; page < size >> kVtlbPageShift; ++page)
      UpdateFastmemView(links, runs, vaddr + page * kVtlbPageSize, paddr + page * kVtlbPageSize);
  }
  for (; size != 0; vaddr += kVtlbPageSize, paddr += kVtlbPageSize, size -= kVtlbPageSize)
  {
    vtlbVirtualMap[vaddr >> kVtlbPageShift] = VirtualEntry(vaddr, paddr);
    if (vtlbVirtualToPhysicalMap && vaddr < 0x80000000)
      vtlbVirtualToPhysicalMap[vaddr >> kVtlbPageShift] = paddr & ~kVtlbPageMask;
  }
}

void vtlbUnmapVirtual(uint32_t vaddr, uint32_t size)
{
  const uint32_t pages = size >> kVtlbPageShift;
  Ee::Links().FastmemUnmapRange(vaddr, pages);
  const uint32_t first = vaddr >> kVtlbPageShift;
  const uint32_t before_wrap = std::min(pages, kVtlbVirtualPages - first);
  UnmapEntries(vtlbVirtualMap + first, before_wrap);
  UnmapEntries(vtlbVirtualMap, pages - before_wrap);
}

void vtlbMapVirtualToBuffer(uint32_t vaddr, void* buffer, uint32_t size)
{
  EeLinks& links = Ee::Links();
  const uint32_t pages = size >> kVtlbPageShift;
  if (FastmemInUse())
  {
    const bool scratchpad =
      eeMemBase && buffer == eeMemBase + kEeScratchpadOffset && size == kEeScratchpadSize;
    if (scratchpad)
      links.FastmemMapRange(vaddr, kEeScratchpadOffset, pages, PageAccess{true, true, false});
    else
      links.FastmemUnmapRange(vaddr, pages);
  }
  const uint64_t host = reinterpret_cast<uintptr_t>(buffer);
  for (uint32_t page = 0; page < pages; ++page)
  {
    const uint32_t address = vaddr + page * kVtlbPageSize;
    vtlbVirtualMap[address >> kVtlbPageShift] = AsEntry(host + page * kVtlbPageSize - address);
  }
}

void* vtlbPhysicalToHost(uint32_t paddr)
{
  if (paddr >= kVtlbHighPhysical)
    return nullptr;
  const int64_t entry = vtlbPhysicalMap[paddr >> kVtlbPageShift];
  if (entry < 0)
    return nullptr;
  return reinterpret_cast<void*>(entry + (paddr & kVtlbPageMask));
}
