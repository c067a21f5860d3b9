#include "vemux/EE/VtlbFastmem.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/FastmemViewRuns.h"
#include "vemux/EE/Vtlb.h"

#include "common/Error.h"
#include "common/Logger.h"
#include "common/PageFaultHandler.h"
#include "common/RepeatedValueMemory.h"
#include "common/SharedMemoryMappingArea.h"
#include "common/TraceChannels.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

uint8_t* vtlbFastmemBase = nullptr;

namespace {

constexpr uint32_t kPageShift = 12;
constexpr size_t kFastmemRange = size_t{kVtlbVirtualPages} * kVtlbPageSize;
constexpr uint32_t kEeViewableEnd = kEeZeroReadOffset;
constexpr uint32_t kRamPages = kEeRamMaxSize >> kPageShift;
constexpr PageAccess kReadOnly{true, false, false};
constexpr PageAccess kReadWrite{true, true, false};

std::unique_ptr<SharedMemoryMappingArea> vtlbFastmemArea;
// The data-area offset each page shows, kFastmemNoOffset where none: it reads that everywhere
// until written, so that the table costs a page only where views were placed.
RepeatedValueMemory vtlbFastmemPageTable;
uint32_t* vtlbFastmemPageOffsets = nullptr;
std::multimap<uint32_t, uint32_t> vtlbFastmemOffsetPages;
std::unordered_map<uint64_t, FastmemAccessRecord> vtlbFastmemAccessRecords;
std::unordered_set<uint32_t> vtlbFastmemFaultingPcs;
PageProtectionRecord vtlbPageProtection[kRamPages];
// Whether a record was written since the last reset: until then the table is still all clear and
// the reset writes none of its pages.
bool vtlbPageProtectionWritten = false;

// Views must be gone before the area is destroyed; declared after the containers, so it ends
// first at exit.
struct ViewsOwner
{
  ~ViewsOwner() { vtlbFastmemUnmapAll(); }
} s_views_owner;

FastmemPatcher s_patcher = nullptr;

// The RAM page of a write-protected page's host address (in the EE block or a view), or -1.
// Only reads tables: it runs inside the fault handler.
int64_t WriteProtectedPageAt(const void* address)
{
  const uintptr_t p = reinterpret_cast<uintptr_t>(address);
  int64_t page = -1;
  const uintptr_t ram = reinterpret_cast<uintptr_t>(eeMemBase);
  if (eeMemBase && p >= ram && p - ram < eeRamSize)
  {
    page = static_cast<int64_t>((p - ram) >> kPageShift);
  }
  else if (vtlbFastmemBase && p >= reinterpret_cast<uintptr_t>(vtlbFastmemBase) &&
           p - reinterpret_cast<uintptr_t>(vtlbFastmemBase) < kFastmemRange)
  {
    const uint32_t offset = vtlbFastmemPageOffsets[(p - reinterpret_cast<uintptr_t>(vtlbFastmemBase)) >> kPageShift];
    if (offset != kFastmemNoOffset && offset < eeRamSize)
      page = offset >> kPageShift;
  }
  if (page < 0 || vtlbPageProtection[page].mode != PageProtectionMode::WriteProtected)
    return -1;
  return page;
}

// The access record of a fault in the fast-memory range, or null.
const FastmemAccessRecord* FaultingFastAccess(const PageFaultHandler::Context& context)
{
  const uintptr_t address = reinterpret_cast<uintptr_t>(context.fault_address);
  const uintptr_t base = reinterpret_cast<uintptr_t>(vtlbFastmemBase);
  if (!s_patcher || !base || address < base || address - base > 0xFFFFFFFFull + 16)
    return nullptr;
  return vtlbFastmemAccessRecord(context.instruction);
}

void FinishWriteFault(PageFaultHandler::Context& context)
{
  vtlbHandleWriteFault(context.fault_address);
}

// A fast access whose page is not a view of memory: the patcher makes its recorded code reach
// the page through its handler (or performs the access itself), and the thread goes on there.
void FinishFastAccessFault(PageFaultHandler::Context& context)
{
  const FastmemAccessRecord* record = FaultingFastAccess(context);
  if (!record)
    return;
  const FastmemAccessRecord copy = *record;
  const uintptr_t resume = s_patcher(context.instruction, copy, context);
  if (!resume)
    return;
  vtlbAddFaultingGuestPc(copy.guestPc);
  context.instruction = resume;
}

// Inside the signal handler: claims the faults this file owns, leaving the work (which drops
// compiled code or generates some, and allocates) to run after the handler.
bool OnHostFault(PageFaultHandler::Context& context)
{
  if (context.is_write && WriteProtectedPageAt(context.fault_address) >= 0)
  {
    context.deferred = FinishWriteFault;
    return true;
  }
  if (FaultingFastAccess(context))
  {
    context.deferred = FinishFastAccessFault;
    return true;
  }
  return false;
}

bool FastmemEnabled()
{
  const VemuxConfig::RecompilerOptions& recompiler = g_emulator_config.Cpu.Recompiler;
  return eeRecompilerInUse() && recompiler.EnableFastmem;
}

// The 4 GiB range and the per-page table, made on first use.
bool EnsureFastmemState()
{
  if (vtlbFastmemArea)
    return true;
  Error error;
  vtlbFastmemArea = SharedMemoryMappingArea::Create(kFastmemRange, &error);
  if (!vtlbFastmemArea)
  {
    LogError("Failed to reserve the fast-memory range: %s", error.description.c_str());
    return false;
  }
  if (!vtlbFastmemPageTable.Allocate(size_t{kVtlbVirtualPages} * sizeof(uint32_t)))
  {
    LogError("Failed to allocate the fast-memory page table");
    vtlbFastmemArea.reset();
    return false;
  }
  vtlbFastmemPageOffsets = reinterpret_cast<uint32_t*>(vtlbFastmemPageTable.data());
  if (!vtlbFastmemPageTable.MapValue(~uint64_t{0}))
    std::fill_n(vtlbFastmemPageOffsets, kVtlbVirtualPages, kFastmemNoOffset);
  vtlbFastmemBase = vtlbFastmemArea->BasePointer();
  return true;
}

uint8_t* ViewAddress(uint32_t vaddr)
{
  return vtlbFastmemBase + (vaddr & ~(kVtlbPageSize - 1));
}

void RemoveReverseEntry(uint32_t offset, uint32_t vaddr)
{
  auto [first, last] = vtlbFastmemOffsetPages.equal_range(offset);
  for (auto it = first; it != last; ++it)
  {
    if (it->second == vaddr)
    {
      vtlbFastmemOffsetPages.erase(it);
      return;
    }
  }
}

// The views of `pages` pages from page index `first` (not past the end of the range) go: their
// table and reverse entries, and each run of neighbouring views in one release.
void ReleaseViews(uint32_t first, uint32_t pages)
{
  uint32_t run_start = 0, run_pages = 0;
  const auto release_run = [&] {
    if (run_pages && !vtlbFastmemArea->ReleaseView(ViewAddress(run_start << kPageShift),
                                                   size_t{run_pages} * kVtlbPageSize, true))
      LogError("Failed to unmap vaddr %08X (%u pages)", run_start << kPageShift, run_pages);
    run_pages = 0;
  };
  for (uint32_t page = first; page < first + pages; ++page)
  {
    uint32_t& current = vtlbFastmemPageOffsets[page];
    if (current == kFastmemNoOffset)
    {
      release_run();
      continue;
    }
    RemoveReverseEntry(current, page << kPageShift);
    current = kFastmemNoOffset;
    if (run_pages == 0)
      run_start = page;
    ++run_pages;
  }
  release_run();
}

// `pages` pages from page index `first` (not past the end of the range) show the data area from
// `offset`, in one mapping; views they had go first.
void PlaceViews(uint32_t first, uint32_t offset, uint32_t pages, PageAccess access)
{
  ReleaseViews(first, pages);
  const uint32_t vaddr = first << kPageShift;
  if (!vtlbFastmemArea->Map(dataAreaMappingHandle(), offset, ViewAddress(vaddr), size_t{pages} * kVtlbPageSize,
                            access))
  {
    LogError("Failed to map vaddr %08X to mainmem offset %08X (%u pages)", vaddr, offset, pages);
    return;
  }
  for (uint32_t page = 0; page < pages; ++page)
  {
    vtlbFastmemPageOffsets[first + page] = offset + page * kVtlbPageSize;
    vtlbFastmemOffsetPages.emplace(offset + page * kVtlbPageSize, vaddr + page * kVtlbPageSize);
  }
}

// Virtual-map entries taken together where most are alike: unmapped ones, whole megabytes of them.
constexpr uint32_t kEntryRun = 64;

// Whether all kEntryRun entries from `entries` are handler entries (negative), which show no view;
// read as one sweep.
bool AllHandlerEntries(const int64_t* entries)
{
  uint64_t all = ~uint64_t{0};
  for (uint32_t i = 0; i < kEntryRun; ++i)
    all &= static_cast<uint64_t>(entries[i]);
  return static_cast<int64_t>(all) < 0;
}

// Calls `part(first page index, pages, pages before it)` for the one or two parts of `pages` pages
// from `vaddr` that lie before and after the wrap at the end of the range.
template <typename Part>
void ForEachPartBeforeAndAfterTheWrap(uint32_t vaddr, uint32_t pages, const Part& part)
{
  pages = std::min(pages, kVtlbVirtualPages);
  const uint32_t first = vaddr >> kPageShift;
  const uint32_t before_wrap = std::min(pages, kVtlbVirtualPages - first);
  part(first, before_wrap, 0u);
  if (pages > before_wrap)
    part(0u, pages - before_wrap, before_wrap);
}

// The RAM page index of a direct physical-map entry, or -1 when it is not in main RAM.
int64_t RamPageOfPhysical(uint32_t paddr)
{
  if (paddr >= kVtlbHighPhysical || !eeMemBase)
    return -1;
  const int64_t entry = vtlbPhysicalMap[paddr >> kPageShift];
  if (entry < 0)
    return -1;
  const uint64_t host = static_cast<uint64_t>(entry);
  const uint64_t base = reinterpret_cast<uintptr_t>(eeMemBase);
  if (host < base || host - base >= eeRamSize)
    return -1;
  return static_cast<int64_t>((host - base) >> kPageShift);
}

// Every view of the RAM page at data-area offset `offset` gets `access`. A view the system will
// not reprotect is removed, so that no view is left writable on a protected page (the slow path
// then serves the page).
void ReprotectViews(uint32_t offset, PageAccess access)
{
  std::vector<uint32_t> pages;
  auto [first, last] = vtlbFastmemOffsetPages.equal_range(offset);
  for (auto it = first; it != last; ++it)
    pages.push_back(it->second);
  for (const uint32_t vaddr : pages)
  {
    if (HostPlatform::ProtectRange(ViewAddress(vaddr), kVtlbPageSize, access))
      continue;
    LogError("Failed to protect the view of vaddr %08X; removing it", vaddr);
    ReleaseViews(vaddr >> kPageShift, 1);
  }
}

} // namespace

bool vtlbHostToDataOffset(const void* host, uint32_t* offset, uint32_t* bytesLeft, PageAccess* access)
{
  const uintptr_t p = reinterpret_cast<uintptr_t>(host);
  const auto inside = [p](const uint8_t* start, uint32_t size) {
    const uintptr_t s = reinterpret_cast<uintptr_t>(start);
    return start && p >= s && p + kVtlbPageSize <= s + size;
  };
  if (inside(eeMemBase, kEeViewableEnd))
  {
    *offset = static_cast<uint32_t>(p - reinterpret_cast<uintptr_t>(eeMemBase));
    *bytesLeft = kEeViewableEnd - *offset;
    const bool protectedRam =
      *offset < eeRamSize && vtlbPageProtection[*offset >> kPageShift].mode == PageProtectionMode::WriteProtected;
    *access = PageAccess{true, !protectedRam, false};
    return true;
  }
  struct Block
  {
    uint32_t offset, size;
  };
  for (const Block block : {Block{kDataAreaIopOffset, kDataAreaIopSize}, Block{kDataAreaVuOffset, kDataAreaVuSize}})
  {
    const uint8_t* start = dataAreaAddress(block.offset);
    if (!inside(start, block.size))
      continue;
    const uint32_t within = static_cast<uint32_t>(p - reinterpret_cast<uintptr_t>(start));
    *offset = block.offset + within;
    *bytesLeft = block.size - within;
    *access = kReadWrite;
    return true;
  }
  return false;
}

void vtlbFastmemMapRange(uint32_t vaddr, uint32_t offset, uint32_t pages, PageAccess access)
{
  if (!EnsureFastmemState())
    return;
  ForEachPartBeforeAndAfterTheWrap(vaddr, pages, [&](uint32_t first, uint32_t count, uint32_t skipped) {
    const uint32_t part_offset = offset + skipped * kVtlbPageSize;
    // Pages that already show their offset keep their view, whatever the access asked.
    const auto shows = [&](uint32_t page) {
      return vtlbFastmemPageOffsets[first + page] == part_offset + page * kVtlbPageSize;
    };
    for (uint32_t page = 0; page < count;)
    {
      if (shows(page))
      {
        ++page;
        continue;
      }
      uint32_t end = page + 1;
      while (end < count && !shows(end))
        ++end;
      PlaceViews(first + page, part_offset + page * kVtlbPageSize, end - page, access);
      page = end;
    }
  });
}

void vtlbFastmemUnmapRange(uint32_t vaddr, uint32_t pages)
{
  // Every view has its reverse entry, so without one no page has a view.
  if (vtlbFastmemOffsetPages.empty())
    return;
  ForEachPartBeforeAndAfterTheWrap(vaddr, pages, [](uint32_t first, uint32_t count, uint32_t) {
    ReleaseViews(first, count);
  });
}

uint32_t vtlbFastmemPageOffset(uint32_t vaddr)
{
  return vtlbFastmemPageOffsets ? vtlbFastmemPageOffsets[vaddr >> kPageShift] : kFastmemNoOffset;
}

void vtlbFastmemUnmapAll()
{
  // Every view has its reverse entry, so only the pages they name are released, in runs of
  // neighbours.
  std::vector<uint32_t> pages;
  pages.reserve(vtlbFastmemOffsetPages.size());
  for (const auto& [offset, vaddr] : vtlbFastmemOffsetPages)
    pages.push_back(vaddr >> kPageShift);
  vtlbFastmemOffsetPages.clear();
  std::sort(pages.begin(), pages.end());
  for (size_t run = 0; run < pages.size();)
  {
    size_t end = run + 1;
    while (end < pages.size() && pages[end] == pages[end - 1] + 1)
      ++end;
    ReleaseViews(pages[run], static_cast<uint32_t>(end - run));
    run = end;
  }
}

void vtlbFastmemShutdown()
{
  vtlbFastmemUnmapAll();
  vtlbClearFastmemRecords();
}

void vtlbFastmemRebuild()
{
  LogVerbose("Resetting fastmem mappings...");
  vtlbFastmemUnmapAll();
  vtlbClearFastmemRecords();
  if (!FastmemEnabled() || !vtlbVirtualMap)
    return;
  // Every page was unmapped above, so only runs to show come.
  FastmemViewRuns runs([](uint32_t vaddr, uint32_t offset, uint32_t pages, const PageAccess* access) {
    if (access)
      vtlbFastmemMapRange(vaddr, offset, pages, *access);
  });
  for (uint32_t run = 0; run < kVtlbVirtualPages; run += kEntryRun)
  {
    if (AllHandlerEntries(vtlbVirtualMap + run))
      continue;
    for (uint32_t page = run; page < run + kEntryRun; ++page)
    {
      const uint32_t vaddr = page << kPageShift;
      // Handler entries lie so high that adding the address wraps them negative; the sum is taken
      // unsigned so that the wrap is defined.
      const int64_t entry = vtlbVirtualMap[page];
      const int64_t host = static_cast<int64_t>(static_cast<uint64_t>(entry) + vaddr);
      if (entry < 0 || host < 0)
        continue;
      uint32_t offset = 0, bytesLeft = 0;
      PageAccess access{};
      if (vtlbHostToDataOffset(reinterpret_cast<const void*>(host), &offset, &bytesLeft, &access))
        runs.Show(vaddr, offset, access);
    }
  }
}

void vtlbFastmemProtectPhysical(uint32_t paddr, uint32_t size, PageAccess access)
{
  if (!FastmemEnabled() || paddr > 0x1FFFFFFF)
    return;
  const int64_t entry = vtlbPhysicalMap[paddr >> kPageShift];
  if (entry < 0)
    return;
  uint32_t offset = 0, bytesLeft = 0;
  PageAccess unused{};
  if (!vtlbHostToDataOffset(reinterpret_cast<const void*>(entry), &offset, &bytesLeft, &unused))
    return;
  const uint32_t pages = std::min(bytesLeft, size) >> kPageShift;
  for (uint32_t i = 0; i < pages; ++i)
    ReprotectViews(offset + i * kVtlbPageSize, access);
}

void vtlbRecordFastmemAccess(uint64_t codeAddress, uint32_t codeSize, uint32_t guestPc, uint32_t gprMask,
                             uint32_t vectorMask, uint32_t addressRegister, uint32_t dataRegister, uint32_t sizeBits,
                             bool signExtend, bool load, bool vectorData)
{
  vtlbFastmemAccessRecords.erase(codeAddress);
  vtlbFastmemAccessRecords.emplace(
    codeAddress, FastmemAccessRecord{guestPc, gprMask, vectorMask, static_cast<uint8_t>(codeSize),
                                     static_cast<uint8_t>(addressRegister), static_cast<uint8_t>(dataRegister),
                                     static_cast<uint8_t>(sizeBits), signExtend, load, vectorData});
}

const FastmemAccessRecord* vtlbFastmemAccessRecord(uint64_t codeAddress)
{
  const auto it = vtlbFastmemAccessRecords.find(codeAddress);
  return it == vtlbFastmemAccessRecords.end() ? nullptr : &it->second;
}

void vtlbSetFastmemPatcher(FastmemPatcher patcher)
{
  s_patcher = patcher;
  if (patcher && !PageFaultHandler::Install(OnHostFault))
    LogError("Failed to install the page fault handler; fast accesses that fault end the program");
}

void vtlbAddFaultingGuestPc(uint32_t pc)
{
  vtlbFastmemFaultingPcs.insert(pc);
}

bool vtlbIsFaultingGuestPc(uint32_t pc)
{
  return vtlbFastmemFaultingPcs.contains(pc);
}

void vtlbForgetFastmemAccesses()
{
  vtlbFastmemAccessRecords.clear();
}

void vtlbClearFastmemRecords()
{
  vtlbForgetFastmemAccesses();
  vtlbFastmemFaultingPcs.clear();
}

PageProtectionMode vtlbPageProtectionMode(uint32_t paddr)
{
  const int64_t page = RamPageOfPhysical(paddr);
  return page < 0 ? PageProtectionMode::NotRam : vtlbPageProtection[page].mode;
}

void vtlbProtectPage(uint32_t vaddr)
{
  const int64_t page = RamPageOfPhysical(vaddr & 0x1FFFFFFF);
  if (page < 0)
    return;
  PageProtectionRecord& record = vtlbPageProtection[page];
  vtlbPageProtectionWritten = true;
  record.address = vaddr & ~(kVtlbPageSize - 1);
  if (record.mode == PageProtectionMode::WriteProtected)
    return;
  if (g_ConsoleChannels.ee_rec_perf.enabled)
  {
    g_ConsoleChannels.ee_rec_perf.Print(record.mode == PageProtectionMode::Manual ? "Re-protecting page @ 0x%05x" :
                                                                                  "Protected page @ 0x%05x",
                                      vaddr >> kPageShift);
  }
  if (!PageFaultHandler::Install(OnHostFault))
    LogError("Failed to install the page fault handler; RAM page @ 0x%05x stays writable", static_cast<uint32_t>(page));
  record.mode = PageProtectionMode::WriteProtected;
  const uint32_t ramOffset = static_cast<uint32_t>(page) << kPageShift;
  if (!HostPlatform::ProtectRange(eeMemBase + ramOffset, kVtlbPageSize, kReadOnly))
    LogError("Failed to protect RAM page @ 0x%05x", static_cast<uint32_t>(page));
  vtlbFastmemProtectPhysical(ramOffset, kVtlbPageSize, kReadOnly);
}

void vtlbResetPageProtection()
{
  if (vtlbPageProtectionWritten)
    std::fill(std::begin(vtlbPageProtection), std::end(vtlbPageProtection), PageProtectionRecord{});
  vtlbPageProtectionWritten = false;
  if (eeMemBase)
    HostPlatform::ProtectRange(eeMemBase, eeRamSize, kReadWrite);
  vtlbFastmemProtectPhysical(0, eeRamSize, kReadWrite);
}

bool vtlbHandleWriteFault(const void* address)
{
  const int64_t page = WriteProtectedPageAt(address);
  if (page < 0)
    return false;
  PageProtectionRecord& record = vtlbPageProtection[page];
  const uint32_t ramOffset = static_cast<uint32_t>(page) << kPageShift;
  HostPlatform::ProtectRange(eeMemBase + ramOffset, kVtlbPageSize, kReadWrite);
  ReprotectViews(ramOffset, kReadWrite);
  // The page's code is checked by its blocks from now on (manual mode), until the recompiler
  // protects it again.
  record.mode = PageProtectionMode::Manual;
  if (activeEeCpu)
    activeEeCpu->Clear(record.address, kVtlbPageSize / 4);
  return true;
}
