#include "vemux/EE/EeCop0.h"

#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/Vtlb.h"

#include "common/Logger.h"

#include <bit>

namespace {

constexpr uint32_t kPccrEnabled = 1u << 31;
// Events 1, 2, 3 and 12 to 15 are counted.
constexpr uint32_t kCountedEvents = 0xF00E;
constexpr uint32_t kScratchpadEntry = 1u << 31;
constexpr uint32_t kScratchpadVaddr = 0x70000000;
constexpr uint32_t kScratchpadSize = 0x4000;

// Counter `n` (0 or 1): its mode bits start at 2 (12), its exception-level bit is 1 (11), its
// event field starts at 5 (15).
bool CounterCounts(uint32_t pccr, uint32_t status, int n)
{
  const uint32_t shift = n == 0 ? 0 : 10;
  const uint32_t mode = (status >> 3) & 3;
  const bool level = (pccr >> (shift + 2 + mode)) & 1 || ((status & Cop0Status::Exl) && ((pccr >> (shift + 1)) & 1));
  const uint32_t event = (pccr >> (shift + 5)) & 0x1F;
  return level && event < 16 && ((kCountedEvents >> event) & 1);
}

void CountCycles(uint32_t& counter, int n)
{
  const uint32_t elapsed = static_cast<uint32_t>(eeCpuRegs.cycle - eeCpuRegs.lastPerfUpdateAt[n]);
  counter += elapsed != 0 ? elapsed : 1;
}

uint32_t CacheMode(uint32_t entryLo)
{
  return (entryLo >> 3) & 7;
}

uint32_t WithCacheMode(uint32_t entryLo, uint32_t mode)
{
  return (entryLo & ~0x38u) | (mode << 3);
}

bool Valid(uint32_t entryLo)
{
  return (entryLo & 2) != 0;
}

uint32_t PagesPerHalf(const EeTlbEntry& entry)
{
  return ((entry.pageMask >> 13) & 0xFFF) + 1;
}

uint32_t EvenStart(const EeTlbEntry& entry)
{
  return entry.entryHi & 0xFFFFE000 & ~entry.pageMask;
}

// The physical address of a half's first page.
uint32_t HalfPhysical(const EeTlbEntry& entry, uint32_t entryLo)
{
  const uint32_t frameMask = (~entry.pageMask >> 13) | 0xFF000;
  return (((entryLo >> 6) & 0xFFFFF) & frameMask) << 12;
}

uint32_t PageSizeMinusOne(const EeTlbEntry& entry)
{
  return (kVtlbPageSize << std::popcount(entry.pageMask)) - 1;
}

void ClearCompiledPage(uint32_t vaddr)
{
  if (activeEeCpu)
    activeEeCpu->Clear(vaddr, kVtlbPageSize / 4);
}

// Runs `page`(virtual, physical) for every page of each valid half.
template <typename PageOp>
void ForEachValidPage(const EeTlbEntry& entry, PageOp page)
{
  const uint32_t pages = PagesPerHalf(entry);
  const uint32_t starts[2] = {EvenStart(entry), EvenStart(entry) + pages * kVtlbPageSize};
  const uint32_t halves[2] = {entry.entryLo0, entry.entryLo1};
  for (int h = 0; h < 2; ++h)
  {
    if (!Valid(halves[h]))
      continue;
    const uint32_t physical = HalfPhysical(entry, halves[h]);
    for (uint32_t k = 0; k < pages; ++k)
      page(starts[h] + k * kVtlbPageSize, physical + k * kVtlbPageSize);
  }
}

void AddCacheableRow(const EeTlbEntry& entry)
{
  EeCacheableTlb& table = eeCacheableTlb;
  const uint32_t row = table.count;
  if (row >= kEeTlbEntries)
    return;
  table.evenCacheable[row] = CacheMode(entry.entryLo0) == 3 ? ~0u : 0;
  table.oddCacheable[row] = CacheMode(entry.entryLo1) == 3 ? ~0u : 0;
  table.evenPhysical[row] = HalfPhysical(entry, entry.entryLo0);
  table.oddPhysical[row] = HalfPhysical(entry, entry.entryLo1);
  table.pageSizeMinusOne[row] = PageSizeMinusOne(entry);
  table.count = row + 1;
}

void RemoveCacheableRow(const EeTlbEntry& entry)
{
  EeCacheableTlb& table = eeCacheableTlb;
  const uint32_t even = HalfPhysical(entry, entry.entryLo0), odd = HalfPhysical(entry, entry.entryLo1);
  const uint32_t size = PageSizeMinusOne(entry);
  for (uint32_t row = 0; row < table.count; ++row)
  {
    if (table.evenPhysical[row] != even || table.oddPhysical[row] != odd || table.pageSizeMinusOne[row] != size)
      continue;
    for (uint32_t next = row + 1; next < table.count; ++next)
    {
      table.pageSizeMinusOne[next - 1] = table.pageSizeMinusOne[next];
      table.oddPhysical[next - 1] = table.oddPhysical[next];
      table.oddCacheable[next - 1] = table.oddCacheable[next];
      table.evenPhysical[next - 1] = table.evenPhysical[next];
      table.evenCacheable[next - 1] = table.evenCacheable[next];
    }
    table.count--;
    return;
  }
}

} // namespace

void eeUpdatePerfCounters()
{
  const uint32_t pccr = eeCpuRegs.perfControl, status = eeCpuRegs.cop0[Cop0::Status];
  if (!(status & Cop0Status::Erl) && (pccr & kPccrEnabled))
  {
    if (CounterCounts(pccr, status, 0))
      CountCycles(eeCpuRegs.perfCounter0, 0);
    if (CounterCounts(pccr, status, 1))
      CountCycles(eeCpuRegs.perfCounter1, 1);
  }
  eeCpuRegs.lastPerfUpdateAt[0] = eeCpuRegs.cycle;
  eeCpuRegs.lastPerfUpdateAt[1] = eeCpuRegs.cycle;
}

void eeLogPerfModes()
{
  const uint32_t event0 = (eeCpuRegs.perfControl >> 5) & 0x1F, event1 = (eeCpuRegs.perfControl >> 15) & 0x1F;
  if (event0 >= 7 && event0 <= 10)
    LogWarning("PERF/PCR0 Unsupported Update Event Mode = 0x%x", event0);
  if (event1 >= 7 && event1 <= 10)
    LogWarning("PERF/PCR1 Unsupported Update Event Mode = 0x%x", event1);
}

void eeCop0SetStatus(uint32_t value)
{
  eeUpdatePerfCounters();
  eeCpuRegs.cop0[Cop0::Status] = value;
  eeShortenNextEvent(4);
}

void eeCop0SetConfig(uint32_t value)
{
  eeCpuRegs.cop0[Cop0::Config] = (value & ~0xFC0u) | 0x440;
}

void eeTlbMapEntry(const EeTlbEntry& entry)
{
  if (entry.entryLo0 & kScratchpadEntry)
  {
    const uint32_t vaddr = EvenStart(entry);
    if (vaddr != kScratchpadVaddr)
      LogWarning("COP0: Mapping Scratchpad to non-default address 0x%08X", vaddr);
    vtlbMapVirtualToBuffer(vaddr, eeMemBase + kEeRamMaxSize, kScratchpadSize);
    return;
  }
  ForEachValidPage(entry, [](uint32_t vaddr, uint32_t paddr) {
    vtlbMapVirtualPage(vaddr, paddr);
    ClearCompiledPage(vaddr);
  });
}

void eeTlbUnmapEntry(const EeTlbEntry& entry)
{
  if (entry.entryLo0 & kScratchpadEntry)
  {
    vtlbUnmapVirtual(EvenStart(entry), kScratchpadSize);
    return;
  }
  ForEachValidPage(entry, [](uint32_t vaddr, uint32_t) {
    vtlbUnmapVirtualPage(vaddr);
    ClearCompiledPage(vaddr);
  });
  if (eeCacheableTlb.count != 0)
    RemoveCacheableRow(entry);
}

void eeTlbWriteEntry(uint32_t index)
{
  EeTlbEntry& entry = eeTlb[index];
  const uint32_t* cop0 = eeCpuRegs.cop0;
  entry = {cop0[Cop0::PageMask], cop0[Cop0::EntryHi], cop0[Cop0::EntryLo0], cop0[Cop0::EntryLo1]};
  if (entry.entryLo0 & kScratchpadEntry)
  {
    entry.entryLo0 = WithCacheMode(entry.entryLo0, 3);
    entry.entryLo1 = WithCacheMode(entry.entryLo1, 3);
    eeTlbMapEntry(entry);
    return;
  }
  for (uint32_t* half : {&entry.entryLo0, &entry.entryLo1})
  {
    const uint32_t mode = CacheMode(*half);
    if (mode != 2 && mode != 3 && mode != 7)
      *half = WithCacheMode(*half, 2);
  }
  if ((Valid(entry.entryLo0) && CacheMode(entry.entryLo0) == 3) || (Valid(entry.entryLo1) && CacheMode(entry.entryLo1) == 3))
    AddCacheableRow(entry);
  eeTlbMapEntry(entry);
}
