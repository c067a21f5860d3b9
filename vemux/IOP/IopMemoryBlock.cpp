#include "vemux/IOP/IopMemory.h"

#include "common/Error.h"
#include "common/SharedMemoryMappingArea.h"

#include <memory>

namespace {

constexpr PageAccess kReadWrite{true, true, false};
constexpr size_t kRamPartSize = kIopRamMaxSize;
// The parallel-port area and the SIF register area share the mapped part at the block's end.
constexpr size_t kTailPartSize = 0x20000;
constexpr size_t kReservationSize = kIopParallelPortOffset + kTailPartSize;
static_assert(kIopMemorySize <= kReservationSize);

// Held for the life of the process: one reservation, the unmapped rest stays inaccessible. The
// area insists its mappings are gone before it goes.
struct IopBlock
{
  std::unique_ptr<SharedMemoryMappingArea> area;
  bool ram_mapped = false;
  bool tail_mapped = false;

  ~IopBlock() { Release(); }

  void Release()
  {
    if (ram_mapped)
      area->ReleaseView(area->BasePointer(), kRamPartSize, false);
    if (tail_mapped)
      area->ReleaseView(area->BasePointer() + kIopParallelPortOffset, kTailPartSize, false);
    ram_mapped = tail_mapped = false;
    area.reset();
  }
};

IopBlock s_block;
alignas(64) uint8_t* s_page_tables[2 * kIopPageCount];

} // namespace

uint8_t* iopMemBase = nullptr;
uint8_t* IOPmem = nullptr;
uint8_t** iopMemPageTables = nullptr;

bool iopReserveMemory(Error* error)
{
  if (iopMemBase)
    return true;
  s_block.area = SharedMemoryMappingArea::Create(kReservationSize, error);
  if (!s_block.area)
    return false;
  uint8_t* base = s_block.area->BasePointer();
  s_block.ram_mapped = s_block.area->Map(-1, 0, base, kRamPartSize, kReadWrite) != nullptr;
  s_block.tail_mapped =
    s_block.ram_mapped && s_block.area->Map(-1, 0, base + kIopParallelPortOffset, kTailPartSize, kReadWrite);
  if (!s_block.tail_mapped)
  {
    s_block.Release();
    Error::ReportText(error, "The IOP memory block could not be mapped.");
    return false;
  }
  iopMemBase = base;
  iopMemPageTables = s_page_tables;
  return true;
}
