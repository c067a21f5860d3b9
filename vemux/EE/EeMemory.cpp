#include "vemux/EE/EeMemory.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeBootLinks.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeDeviceLinks.h"
#include "vemux/EE/EeDeviceWindows.h"
#include "vemux/EE/EeDve.h"
#include "vemux/EE/EeHwAccess.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/EeUnitLinks.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/State/SaveState.h"

#include "common/Error.h"
#include "common/Logger.h"

#include <fmt/format.h>

#include <array>
#include <bit>

bool eeExtendedRam = false;
uint32_t eeRamSize = 0x2000000;
uint32_t iopRamSize = 0x200000;

namespace {

constexpr uint32_t kUnregistered = 0xFFFFFFFF;
constexpr uint32_t k64KiB = 0x10000;
constexpr uint32_t kHardwareWindow = 0x10000000;
constexpr LogColor kResetColor = 14;

constexpr EeHandlerIds Unregistered()
{
  std::array<uint32_t, sizeof(EeHandlerIds) / sizeof(uint32_t)> ids{};
  ids.fill(kUnregistered);
  return std::bit_cast<EeHandlerIds>(ids);
}

// Registration order is the order of the ids, 3 to 36.
void RegisterHandlerSets()
{
  EeHandlerIds& ids = eeHandlerIds;
  ids.null = vtlbAddHandlerSet(VtlbAccessorSet{});
  ids.allMiss = vtlbAddHandlerSet(eeAllMissSet());
  ids.cdvd = vtlbAddHandlerSet(eeCdvdWindowSet());
  ids.zeroWindow = vtlbAddHandlerSet(eeZeroWindowSet());
  ids.dve = vtlbAddHandlerSet(eeDveWindowSet());
  ids.dev9 = vtlbAddHandlerSet(eeDev9WindowSet());
  ids.spu2 = vtlbAddHandlerSet(eeSpu2WindowSet());
  ids.iopMemory = vtlbAddHandlerSet(eeIopWindowSet());
  ids.vu0Micro = vtlbAddHandlerSet(eeVu0MicroSet());
  ids.vu1Micro = vtlbAddHandlerSet(eeVu1MicroSet());
  ids.vu1Data = vtlbAddHandlerSet(eeVu1DataSet());
  ids.iopHardware = vtlbAddHandlerSet(eeIopHardwareSet(0));
  ids.iopHardwarePage1 = vtlbAddHandlerSet(eeIopHardwareSet(1));
  ids.iopHardwarePage3 = vtlbAddHandlerSet(eeIopHardwareSet(3));
  ids.iopHardwarePage8 = vtlbAddHandlerSet(eeIopHardwareSet(8));
  for (uint32_t page = 0; page < 0xF; ++page)
    ids.hardwarePage[page] = vtlbAddHandlerSet(eeHwAccessorSet(page, false));
  ids.hardwarePage[0xF] = vtlbReserveHandlerId();
  rebindIntcPageHandlers();
  ids.gs = vtlbAddHandlerSet(eeGsWindowSet(0xFFFFFFFF));
  ids.gsPage0 = vtlbAddHandlerSet(eeGsWindowSet(0));
  ids.gsPage1 = vtlbAddHandlerSet(eeGsWindowSet(1));
}

void MapVuMemories()
{
  const EeHandlerIds& ids = eeHandlerIds;
  vtlbMapPhysicalToHandler(ids.vu0Micro, 0x11000000, 0x4000);
  vtlbMapPhysicalToHandler(ids.vu1Micro, 0x11008000, 0x4000);
  // VU0's 4 KiB of data memory shows four times.
  vtlbMapPhysicalToHost(vuMemory(kVu0DataOffset), 0x11004000, 0x4000, 0x1000);
  vtlbMapPhysicalToHandler(ids.vu1Data, 0x1100C000, 0x4000);
}

void MapVirtualSpace()
{
  vtlbMapVirtual(0x80000000, 0, 0x20000000);
  vtlbMapVirtual(0xA0000000, 0, 0x20000000);
  vtlbMapVirtual(0, 0, 0x20000000);
  vtlbUnmapVirtual(0x20000000, 0x60000000);
}

const char* RamModeName(bool extended)
{
  return extended ? "128MB" : "32MB";
}

} // namespace

EeHandlerIds eeHandlerIds = Unregistered();

uint8_t* vuMemory(uint32_t offset)
{
  uint8_t* block = dataAreaAddress(kDataAreaVuOffset);
  return block ? block + offset : nullptr;
}

bool eeUsesExtendedRam()
{
  return eeExtendedRam;
}

void eeSetExtendedRam(bool extended)
{
  eeExtendedRam = extended;
  eeRamSize = extended ? 0x8000000 : 0x2000000;
  iopRamSize = extended ? 0x800000 : 0x200000;
}

void eeMapPhysicalRanges()
{
  const EeHandlerIds& ids = eeHandlerIds;
  vtlbMapPhysicalToHost(eeMemBase, 0, eeRamSize, 0);
  vtlbMapPhysicalToHandler(ids.null, eeRamSize, kHardwareWindow - eeRamSize);
  vtlbMapPhysicalToHost(eeMemBase + kEeRomOffset, 0x1FC00000, kEeRomSize, 0);
  vtlbMapPhysicalToHost(eeMemBase + kEeRom1Offset, 0x1E000000, kEeRomSize, 0);
  vtlbMapPhysicalToHost(eeMemBase + kEeRom2Offset, 0x1E400000, kEeRomSize, 0);
  vtlbMapPhysicalToHandler(ids.iopMemory, 0x1C000000, 0x800000);
  vtlbMapPhysicalToHandler(ids.dev9, 0x14000000, k64KiB);
  vtlbMapPhysicalToHandler(ids.zeroWindow, 0x18000000, k64KiB);
  vtlbMapPhysicalToHandler(ids.dve, 0x1A000000, k64KiB);
  vtlbMapPhysicalToHandler(ids.gs, 0x12000000, k64KiB);
  vtlbMapPhysicalToHandler(ids.spu2, 0x1F000000, k64KiB);
  vtlbMapPhysicalToHandler(ids.cdvd, 0x1F400000, k64KiB);
  vtlbMapPhysicalToHandler(ids.iopHardware, 0x1F800000, k64KiB);
  vtlbMapPhysicalToHandler(ids.spu2, 0x1F900000, k64KiB);
  for (uint32_t page = 0; page < 16; ++page)
    vtlbMapPhysicalToHandler(ids.hardwarePage[page], kHardwareWindow + page * kVtlbPageSize, kVtlbPageSize);
  vtlbMapPhysicalToHandler(ids.gsPage0, 0x12000000, kVtlbPageSize);
  vtlbMapPhysicalToHandler(ids.gsPage1, 0x12001000, kVtlbPageSize);
  vtlbMapPhysicalToHandler(ids.iopHardwarePage1, 0x1F801000, kVtlbPageSize);
  vtlbMapPhysicalToHandler(ids.iopHardwarePage3, 0x1F803000, kVtlbPageSize);
  vtlbMapPhysicalToHandler(ids.iopHardwarePage8, 0x1F808000, kVtlbPageSize);
}

void eeResetMemory(EeVirtualSpace space)
{
  LogVerboseColoured(kResetColor, "Resetting host memory for virtual systems...");
  vtlbResetTables();
  eeHandlerIds = Unregistered();
  RegisterHandlerSets();
  eeMapPhysicalRanges();
  MapVuMemories();
  if (space == EeVirtualSpace::Direct)
    MapVirtualSpace();
  dveReset();
  dataAreaZero(kDataAreaEeOffset, kEeMemorySize);
  Ee::BootLinks().LoadBiosIntoRom();
  Ee::DeviceLinks().ResetIopMemory();
  Ee::UnitLinks().ResetVuRegisterFiles();
}

void rebindIntcPageHandlers()
{
  const uint32_t id = eeHandlerIds.hardwarePage[0xF];
  if (id != kUnregistered)
    vtlbReplaceHandlerSet(id, eeHwAccessorSet(0xF, g_emulator_config.Speedhacks.IntcStat));
}

void vtlbMapVirtualPage(uint32_t vaddr, uint32_t paddr)
{
  vtlbMapVirtual(vaddr, paddr, kVtlbPageSize);
}

void vtlbUnmapVirtualPage(uint32_t vaddr)
{
  vtlbUnmapVirtual(vaddr, kVtlbPageSize);
}

bool eeFreezeMemorySize(SaveStateBase& state, Error* error)
{
  state.Transfer(dveRegisters);
  state.Transfer(dveTable);
  state.Transfer(dveBusy);
  state.Transfer(dveOffline);
  state.Transfer(dveTableIndex);
  uint8_t extended = eeExtendedRam ? 1 : 0;
  state.Transfer(extended);
  if ((extended != 0) == eeExtendedRam && extended <= 1)
    return !state.HasError();
  Error::ReportText(error, fmt::format("Memory size mismatch, save state requires {}, but VM currently has {}.",
                                       RamModeName(extended != 0), RamModeName(eeExtendedRam)));
  return false;
}
