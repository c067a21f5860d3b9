#include "common/RecompilerCodeArea.h"

#include "common/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <string>

#include <link.h>
#include <sys/mman.h>

namespace RecompilerCodeArea {

namespace {

constexpr int64_t kReach = int64_t{1} << 31;
constexpr int64_t kLowestAddress = 0x10000;
constexpr int64_t kHighestAddress = int64_t{1} << 47;
// Candidate places are tried this far apart, outwards from the module.
constexpr int64_t kStep = 0x1000000;

struct ModuleRange
{
  uint64_t start = UINT64_MAX;
  uint64_t end = 0;
};

// The lowest and highest address of the loaded segments of the module holding this code.
ModuleRange FindModuleRange()
{
  struct Search
  {
    uint64_t inside;
    ModuleRange range;
  } search{reinterpret_cast<uintptr_t>(&FindModuleRange), {}};
  dl_iterate_phdr(
    [](dl_phdr_info* info, size_t, void* data) {
      Search& s = *static_cast<Search*>(data);
      ModuleRange range;
      bool holds_code = false;
      for (int i = 0; i < info->dlpi_phnum; i++)
      {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
          continue;
        const uint64_t start = info->dlpi_addr + segment.p_vaddr;
        const uint64_t end = start + segment.p_memsz;
        range.start = std::min(range.start, start);
        range.end = std::max(range.end, end);
        holds_code |= s.inside >= start && s.inside < end;
      }
      if (!holds_code)
        return 0;
      s.range = range;
      return 1;
    },
    &search);
  return search.range;
}

// Whether every byte of [start, start + kTotalSize) and of the module are within 32-bit reach of
// each other, with the area inside the user address space.
bool InReach(int64_t start, const ModuleRange& module)
{
  if (start < kLowestAddress || start + static_cast<int64_t>(kTotalSize) > kHighestAddress)
    return false;
  const int64_t area_to_module_start = start + static_cast<int64_t>(kTotalSize) - static_cast<int64_t>(module.start);
  const int64_t module_end_to_area = static_cast<int64_t>(module.end) - start;
  return area_to_module_start < kReach && module_end_to_area < kReach;
}

// Maps the area at exactly `start`, or returns null.
uint8_t* MapAt(int64_t start)
{
  void* const at = reinterpret_cast<void*>(start);
  void* const mapped = mmap(at, kTotalSize, PROT_READ | PROT_WRITE | PROT_EXEC,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED)
    return nullptr;
  if (mapped != at)
  {
    // A kernel that ignores the no-replace flag takes the address as a hint only.
    munmap(mapped, kTotalSize);
    return nullptr;
  }
  return static_cast<uint8_t*>(mapped);
}

struct Reservation
{
  uint8_t* base = nullptr;
  std::string failure;
};

Reservation Reserve()
{
  Reservation reservation;
  const ModuleRange module = FindModuleRange();
  if (module.end == 0)
  {
    reservation.failure = "the module holding the recompilers was not found";
    return reservation;
  }
  // Below the module first (above a program lies its heap), then above it, moving outwards.
  const int64_t below = (static_cast<int64_t>(module.start) - static_cast<int64_t>(kTotalSize)) & ~(kStep - 1);
  const int64_t above = (static_cast<int64_t>(module.end) + kStep - 1) & ~(kStep - 1);
  for (int64_t distance = 0; distance < kReach; distance += kStep)
  {
    for (const int64_t start : {below - distance, above + distance})
    {
      if (!InReach(start, module))
        continue;
      uint8_t* const base = MapAt(start);
      if (!base)
        continue;
      for (size_t guard : kGuardOffsets)
      {
        if (mprotect(base + guard, kGuardSize, PROT_NONE) != 0)
        {
          reservation.failure = std::string("a guard page could not be set: ") + std::strerror(errno);
          munmap(base, kTotalSize);
          return reservation;
        }
      }
      reservation.base = base;
      return reservation;
    }
  }
  reservation.failure = "no free range within 2 GiB of the module";
  return reservation;
}

} // namespace

uint8_t* Base(Error* error)
{
  static const Reservation reservation = Reserve();
  if (!reservation.base)
    Error::ReportText(error, "Failed to reserve the recompiler code area: " + reservation.failure);
  return reservation.base;
}

} // namespace RecompilerCodeArea
