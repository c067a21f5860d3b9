#include "vemux/IOP/IopMemory.h"

#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/IOP/IopCpuProvider.h"
#include "vemux/IOP/IopHwPages.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/IOP/IopSifRegisters.h"

#include <cstring>

namespace {

constexpr uint32_t kPageSize = 0x10000;
constexpr uint32_t kRomPage = 0x1FC0;
constexpr uint32_t kRom1Page = 0x1E00;
constexpr uint32_t kRom2Page = 0x1E40;
constexpr uint32_t kRomPages = 0x40;

// Physical page numbers (bits 16-28) that are not plain memory.
constexpr uint32_t kDev9Page = 0x1000;
constexpr uint32_t kSifPage = 0x1D00;
constexpr uint32_t kCdvdPage = 0x1F40;
constexpr uint32_t kHwPage = 0x1F80;
constexpr uint32_t kSpu2Page = 0x1F90;

uint32_t Physical(uint32_t address)
{
  return address & 0x1FFFFFFF;
}

uint32_t PageOf(uint32_t physical)
{
  return physical >> 16;
}

// Bits 12-15: which 4 KiB page of the hardware block.
uint32_t HwPageOf(uint32_t physical)
{
  return (physical >> 12) & 0xF;
}

template <typename T>
T Load(const uint8_t* place)
{
  T value;
  std::memcpy(&value, place, sizeof(T));
  return value;
}

template <typename T>
void Store(uint8_t* place, T value)
{
  std::memcpy(place, &value, sizeof(T));
}

// Plain memory is written only while the cache is not isolated; a store drops any translation of
// its word.
template <typename T>
bool StorePlain(uint32_t physical, T value)
{
  uint8_t* page = iopMemWriteTable()[PageOf(physical)];
  if (!page)
    return false;
  if (!(iopCpuRegs.cop0[IopCop0::Status] & IopCop0::kStatusIsolateCache))
  {
    Store<T>(page + (physical & 0xFFFF), value);
    activeIopCpu->Clear(physical & 0x1FFFFFFC, 1);
  }
  return true;
}

void MapBoth(uint32_t page, uint8_t* memory)
{
  iopMemWriteTable()[page] = memory;
  iopMemReadTable()[page] = memory;
}

} // namespace

void iopResetMemory()
{
  std::memset(iopMemPageTables, 0, sizeof(uint8_t*) * 2 * kIopPageCount);
  const uint32_t ram_pages = iopRamSize / kPageSize;
  for (uint32_t page = 0; page < kIopRamMaxSize / kPageSize; page++)
    MapBoth(page, iopMemBase + (page & (ram_pages - 1)) * kPageSize);
  MapBoth(0x1F00, iopMemBase + kIopParallelPortOffset);
  MapBoth(kHwPage, iopHwRegs);
  if (eeMemBase)
  {
    for (uint32_t i = 0; i < kRomPages; i++)
    {
      iopMemReadTable()[kRomPage + i] = eeMemBase + kEeRomOffset + i * kPageSize;
      iopMemReadTable()[kRom1Page + i] = eeMemBase + kEeRom1Offset + i * kPageSize;
      iopMemReadTable()[kRom2Page + i] = eeMemBase + kEeRom2Offset + i * kPageSize;
    }
  }
  iopMemReadTable()[kSifPage] = iopMemBase + kIopSifAreaOffset;
  // The block's parts; the space between RAM and the parallel port is never mapped.
  std::memset(iopMemBase, 0, kIopRamMaxSize);
  std::memset(iopMemBase + kIopParallelPortOffset, 0, kIopMemorySize - kIopParallelPortOffset);
}

VEMUX_JIT_CALL uint8_t iopReadMem8(uint32_t address)
{
  const uint32_t physical = Physical(address);
  const uint32_t page = PageOf(physical);
  if (page == kCdvdPage)
    return Iop::Links().CdvdRead(physical);
  if (page == kHwPage)
  {
    const uint32_t hw_page = HwPageOf(physical);
    if (hw_page == 1 || hw_page == 3 || hw_page == 8)
      return static_cast<uint8_t>(iopHwPageRead(hw_page, physical, 8));
    return iopHwRegs[physical & 0xFFFF];
  }
  if (const uint8_t* memory = iopMemReadTable()[page])
    return memory[physical & 0xFFFF];
  if (page == kDev9Page)
    return static_cast<uint8_t>(Iop::Links().Dev9Read(physical, 8));
  return 0;
}

VEMUX_JIT_CALL uint16_t iopReadMem16(uint32_t address)
{
  const uint32_t physical = Physical(address);
  const uint32_t page = PageOf(physical);
  if (page == kHwPage)
  {
    if (HwPageOf(physical) == 1)
      return static_cast<uint16_t>(iopHwPageRead(1, physical, 16));
    return Load<uint16_t>(iopHwRegs + (physical & 0xFFFF));
  }
  if (const uint8_t* memory = iopMemReadTable()[page])
  {
    if (page == kSifPage)
      return iopSifRead16(physical);
    return Load<uint16_t>(memory + (physical & 0xFFFF));
  }
  if (page == kDev9Page)
    return static_cast<uint16_t>(Iop::Links().Dev9Read(physical, 16));
  if (page == kSpu2Page)
    return Iop::Links().Spu2Read(physical);
  return 0;
}

VEMUX_JIT_CALL uint32_t iopReadMem32(uint32_t address)
{
  const uint32_t physical = Physical(address);
  const uint32_t page = PageOf(physical);
  if (page == kHwPage)
  {
    const uint32_t hw_page = HwPageOf(physical);
    if (hw_page == 1 || hw_page == 8)
      return iopHwPageRead(hw_page, physical, 32);
    return Load<uint32_t>(iopHwRegs + (physical & 0xFFFF));
  }
  if (const uint8_t* memory = iopMemReadTable()[page])
  {
    if (page == kSifPage)
      return iopSifRead32(physical);
    return Load<uint32_t>(memory + (physical & 0xFFFF));
  }
  if (page == kDev9Page)
    return Iop::Links().Dev9Read(physical, 32);
  return 0;
}

VEMUX_JIT_CALL void iopWriteMem8(uint32_t address, uint8_t value)
{
  const uint32_t physical = Physical(address);
  const uint32_t page = PageOf(physical);
  if (page == kCdvdPage)
  {
    Iop::Links().CdvdWrite(physical, value);
    return;
  }
  if (page == kHwPage)
  {
    const uint32_t hw_page = HwPageOf(physical);
    if (hw_page == 1 || hw_page == 3 || hw_page == 8)
      iopHwPageWrite(hw_page, physical, 8, value);
    else
      iopHwRegs[physical & 0xFFFF] = value;
    return;
  }
  if (StorePlain<uint8_t>(physical, value))
    return;
  if (page == kDev9Page)
    Iop::Links().Dev9Write(physical, 8, value);
  else if (page == kSifPage)
    iopSifWrite8(physical, value);
}

VEMUX_JIT_CALL void iopWriteMem16(uint32_t address, uint16_t value)
{
  const uint32_t physical = Physical(address);
  const uint32_t page = PageOf(physical);
  if (page == kHwPage)
  {
    if (HwPageOf(physical) == 1)
      iopHwPageWrite(1, physical, 16, value);
    else
      Store<uint16_t>(iopHwRegs + (physical & 0xFFFF), value);
    return;
  }
  if (StorePlain<uint16_t>(physical, value))
    return;
  if (page == kDev9Page)
    Iop::Links().Dev9Write(physical, 16, value);
  else if (page == kSpu2Page)
    Iop::Links().Spu2Write(physical, value);
  else if (page == kSifPage)
    iopSifWrite16(physical, value);
}

VEMUX_JIT_CALL void iopWriteMem32(uint32_t address, uint32_t value)
{
  const uint32_t physical = Physical(address);
  const uint32_t page = PageOf(physical);
  if (page == kHwPage)
  {
    const uint32_t hw_page = HwPageOf(physical);
    if (hw_page == 1 || hw_page == 8)
      iopHwPageWrite(hw_page, physical, 32, value);
    else
      Store<uint32_t>(iopHwRegs + (physical & 0xFFFF), value);
    return;
  }
  if (StorePlain<uint32_t>(physical, value))
    return;
  if (page == kDev9Page)
    Iop::Links().Dev9Write(physical, 32, value);
  else if (page == kSifPage)
    iopSifWrite32(physical, value);
}

std::string iopReadString(uint32_t address, uint32_t maxLength)
{
  std::string text;
  for (uint32_t i = 0; i < maxLength; i++)
  {
    const char c = static_cast<char>(iopReadMem8(address + i));
    if (c == 0)
      break;
    text.push_back(c);
  }
  return text;
}
