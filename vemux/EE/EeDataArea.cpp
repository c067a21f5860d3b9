#include "vemux/EE/EeDataArea.h"

#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/EE/VtlbFastmem.h"

#include "common/Error.h"
#include "common/HostPlatform.h"
#include "common/RecompilerCodeArea.h"
#include "common/RepeatedValueMemory.h"
#include "common/SharedMemoryFile.h"
#include "common/SharedMemoryMappingArea.h"

#include <cstring>
#include <memory>

namespace {

constexpr PageAccess kDataAreaAccess{true, true, false};
constexpr size_t kPageMapBytes = sizeof(int64_t) * kVtlbVirtualPages;

// The data area exists only while its one mapping does. Both are destroyed at program exit when a
// machine never released them.
struct MachineMemory
{
  int fd = -1;
  std::unique_ptr<SharedMemoryMappingArea> data;
  // Reads unmapped pages everywhere until written, so that the reset writes no page.
  RepeatedValueMemory page_map;

  ~MachineMemory() { Release(); }

  void Release()
  {
    if (data)
    {
      data->ReleaseView(data->BasePointer(), kDataAreaSize, true);
      data.reset();
    }
    page_map.Release();
    if (fd >= 0)
    {
      SharedMemoryFile::Close(fd);
      fd = -1;
    }
  }
};

MachineMemory s_memory;

} // namespace

uint8_t* dataAreaAddress(uint32_t offset)
{
  return s_memory.data ? s_memory.data->BasePointer() + offset : nullptr;
}

int dataAreaMappingHandle()
{
  return s_memory.fd;
}

uint8_t* codeAreaAddress(uint32_t offset)
{
  uint8_t* base = RecompilerCodeArea::Base();
  return base ? base + offset : nullptr;
}

bool eeReserveMachineMemory(Error* error)
{
  if (s_memory.data)
    return true;
  s_memory.fd = SharedMemoryFile::Create(kDataAreaName, kDataAreaSize, error);
  if (s_memory.fd >= 0)
    s_memory.data = SharedMemoryMappingArea::Create(kDataAreaSize, error);
  if (s_memory.data && !s_memory.data->Map(s_memory.fd, 0, s_memory.data->BasePointer(), kDataAreaSize, kDataAreaAccess))
  {
    Error::ReportText(error, "The machine's data area could not be mapped.");
    s_memory.data.reset();
  }
  if (s_memory.data && !s_memory.page_map.Allocate(kPageMapBytes))
    Error::ReportText(error, "The virtual TLB's page map could not be mapped.");
  if (!s_memory.page_map.data())
  {
    s_memory.Release();
    return false;
  }
  // Without the file the table reset writes every entry.
  s_memory.page_map.MapValue(static_cast<uint64_t>(kVtlbHandlerEntry + kVtlbTlbMissId));
  eeMemBase = dataAreaAddress(kDataAreaEeOffset);
  vtlbVirtualMap = reinterpret_cast<int64_t*>(s_memory.page_map.data());
  return true;
}

void eeReleaseMachineMemory()
{
  // The fast-memory views show the data area; they go first.
  vtlbFastmemShutdown();
  if (eeMemBase == dataAreaAddress(kDataAreaEeOffset))
    eeMemBase = nullptr;
  if (s_memory.page_map.data() && vtlbVirtualMap == reinterpret_cast<int64_t*>(s_memory.page_map.data()))
    vtlbVirtualMap = nullptr;
  if (s_memory.data && vtlbVirtualToPhysicalMap == reinterpret_cast<uint32_t*>(dataAreaAddress(kDataAreaPageMapOffset)))
    vtlbVirtualToPhysicalMap = nullptr;
  s_memory.Release();
}

void dataAreaZero(uint32_t offset, uint32_t size)
{
  uint8_t* place = dataAreaAddress(offset);
  if (place && !SharedMemoryFile::ZeroRange(s_memory.fd, offset, size))
    std::memset(place, 0, size);
}
