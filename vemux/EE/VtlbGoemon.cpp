#include "vemux/EE/VtlbGoemon.h"

#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/Vtlb.h"

#include "common/LogColors.h"
#include "common/Logger.h"

namespace {

constexpr uint32_t kKsegAlias = 0x20000000;

GoemonTlbEntry* GuestTable()
{
  return reinterpret_cast<GoemonTlbEntry*>(eeMemBase + kGoemonTlbAddress);
}

// The records come from guest RAM: a range that is not whole pages, or that ends before it
// starts, would make the map walk a wrapped size.
bool WholePages(const char* caller, int index, const GoemonTlbEntry& entry)
{
  const uint32_t page_bits = kVtlbPageSize - 1;
  if (((entry.low | entry.high | entry.physical) & page_bits) == 0 && entry.high >= entry.low)
    return true;
  LogVerbose("%s: Entry %d. Key %x. Skipped: V:0x%8.8x to V:0x%8.8x (P:0x%8.8x) is not a range of whole pages",
             caller, index, entry.key, entry.low, entry.high, entry.physical);
  return false;
}

} // namespace

void GoemonPreloadTlb()
{
  GoemonTlbEntry* table = GuestTable();
  for (int i = 0; i < kGoemonTlbEntries; ++i)
  {
    const GoemonTlbEntry& entry = table[i];
    if (entry.valid != 1 || entry.low == entry.high)
      continue;
    if (vtlbVirtualMap[entry.low >> kVtlbPageShift] != kVtlbHandlerEntry + kVtlbTlbMissId)
      continue;
    if (!WholePages("GoemonPreloadTlb", i, entry))
      continue;
    const uint32_t size = entry.high - entry.low;
    LogVerbose("GoemonPreloadTlb: Entry %d. Key %x. From V:0x%8.8x to P:0x%8.8x (%d pages)", i, entry.key, entry.low,
               entry.physical, static_cast<int>(size >> kVtlbPageShift));
    vtlbMapVirtual(entry.low, entry.physical, size);
    vtlbMapVirtual(entry.low | kKsegAlias, entry.physical, size);
  }
}

void GoemonUnloadTlb(uint32_t key)
{
  GoemonTlbEntry* table = GuestTable();
  for (int i = 0; i < kGoemonTlbEntries; ++i)
  {
    GoemonTlbEntry& entry = table[i];
    if (entry.key != key)
      continue;
    if (entry.valid != 1)
    {
      LogVerboseColoured(kLogErrorColor, "GoemonUnloadTlb: Entry %d is not valid. Key %x", i, key);
      continue;
    }
    if (!WholePages("GoemonUnloadTlb", i, entry))
      continue;
    const uint32_t size = entry.high - entry.low;
    LogVerbose("GoemonUnloadTlb: Entry %d. Key %x. From V:0x%8.8x to V:0x%8.8x (%d pages)", i, key, entry.low,
               entry.high, static_cast<int>(size >> kVtlbPageShift));
    vtlbUnmapVirtual(entry.low, size);
    vtlbUnmapVirtual(entry.low | kKsegAlias, size);

    entry.valid = 0;
    entry.low = 0xFEFEFEFE;
    entry.high = 0xFEFEFEFE;
    entry.key = 0xFEFEFEFE;
  }
}

void GoemonTlbMissDebug()
{
  const GoemonTlbEntry* table = GuestTable();
  for (int i = 0; i < kGoemonTlbEntries; ++i)
  {
    const GoemonTlbEntry& entry = table[i];
    if (entry.low == entry.high)
      continue;
    LogVerbose(entry.valid == 1 ? "GoemonTlbMissDebug: Entry %d is valid. Key %x. From V:0x%8.8x to V:0x%8.8x (P:0x%8.8x)"
                                : "GoemonTlbMissDebug: Entry %d is invalid. Key %x. From V:0x%8.8x to V:0x%8.8x (P:0x%8.8x)",
               i, entry.key, entry.low, entry.high, entry.physical);
  }
}
