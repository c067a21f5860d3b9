#include "vemux/EE/Vtlb.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeLinks.h"
#include "vemux/EE/VtlbFaults.h"

#include "common/Logger.h"

#include <cstring>

VtlbAnyAccessor vtlbHandlerTable[5][2][kVtlbMaxHandlers];
uint32_t vtlbHandlerCount = 0;
uint8_t vtlbHighPhysicalHandlerId = kVtlbBusErrorId;
// Whole pages of its own, which large ranges are mapped over.
alignas(0x1000) int64_t vtlbPhysicalMap[kVtlbPhysicalPages];
int64_t* vtlbVirtualMap = nullptr;
uint32_t* vtlbVirtualToPhysicalMap = nullptr;

namespace {

constexpr uint32_t kVirtualToPhysicalMapOffset = 0x11900000;

// The defaults of a missing accessor, and the null id's: reads give zero, writes are dropped.
template <typename T>
VEMUX_JIT_CALL T ReadNothing(uint32_t)
{
  return T{};
}

template <typename T>
VEMUX_JIT_CALL void WriteNothing(uint32_t, VtlbWriteValue<T>)
{
}

template <typename T>
VtlbAnyAccessor Erase(T* function)
{
  return reinterpret_cast<VtlbAnyAccessor>(function);
}

template <typename T>
VtlbAnyAccessor ReadOrDefault(T(VEMUX_JIT_CALL* read)(uint32_t))
{
  return Erase(read ? read : ReadNothing<T>);
}

template <typename T>
VtlbAnyAccessor WriteOrDefault(void(VEMUX_JIT_CALL* write)(uint32_t, VtlbWriteValue<T>))
{
  return Erase(write ? write : WriteNothing<T>);
}

void StoreHandlerSet(uint32_t id, const VtlbAccessorSet& set)
{
  VtlbAnyAccessor(&t)[5][2][kVtlbMaxHandlers] = vtlbHandlerTable;
  t[0][0][id] = ReadOrDefault(set.read8);
  t[1][0][id] = ReadOrDefault(set.read16);
  t[2][0][id] = ReadOrDefault(set.read32);
  t[3][0][id] = ReadOrDefault(set.read64);
  t[4][0][id] = ReadOrDefault(set.read128);
  t[0][1][id] = WriteOrDefault<uint8_t>(set.write8);
  t[1][1][id] = WriteOrDefault<uint16_t>(set.write16);
  t[2][1][id] = WriteOrDefault<uint32_t>(set.write32);
  t[3][1][id] = WriteOrDefault<uint64_t>(set.write64);
  t[4][1][id] = WriteOrDefault<u128>(set.write128);
}

constexpr VtlbAccessorSet kTlbMissSet = {
  vtlbTlbMissRead<uint8_t>,  vtlbTlbMissRead<uint16_t>,  vtlbTlbMissRead<uint32_t>,
  vtlbTlbMissRead<uint64_t>, vtlbTlbMissRead<u128>,      vtlbTlbMissWrite<uint8_t>,
  vtlbTlbMissWrite<uint16_t>, vtlbTlbMissWrite<uint32_t>, vtlbTlbMissWrite<uint64_t>,
  vtlbTlbMissWrite<u128>,
};

constexpr VtlbAccessorSet kBusErrorSet = {
  vtlbBusErrorRead<uint8_t>,  vtlbBusErrorRead<uint16_t>,  vtlbBusErrorRead<uint32_t>,
  vtlbBusErrorRead<uint64_t>, vtlbBusErrorRead<u128>,      vtlbBusErrorWrite<uint8_t>,
  vtlbBusErrorWrite<uint16_t>, vtlbBusErrorWrite<uint32_t>, vtlbBusErrorWrite<uint64_t>,
  vtlbBusErrorWrite<u128>,
};

} // namespace

void vtlbResetTables()
{
  std::memset(vtlbHandlerTable, 0, sizeof(vtlbHandlerTable));
  StoreHandlerSet(kVtlbTlbMissId, kTlbMissSet);
  StoreHandlerSet(kVtlbBusErrorId, kBusErrorSet);
  vtlbHighPhysicalHandlerId = kVtlbBusErrorId;
  StoreHandlerSet(kVtlbNullId, VtlbAccessorSet{});
  vtlbHandlerCount = 3;

  vtlbMapPhysicalToHandler(kVtlbNullId, 0, kVtlbHighPhysical);

  vtlbUnmapVirtual(0, 0x80000000);
  vtlbUnmapVirtual(0x80000000, 0x80000000);

  if (g_emulator_config.Gamefixes.GoemonTlb)
    vtlbEnsureVirtualToPhysicalMap();
}

uint32_t vtlbAddHandlerSet(const VtlbAccessorSet& set)
{
  const uint32_t id = vtlbReserveHandlerId();
  if (id != kVtlbInvalidId)
    StoreHandlerSet(id, set);
  return id;
}

void vtlbReplaceHandlerSet(uint32_t id, const VtlbAccessorSet& set)
{
  if (id >= kVtlbMaxHandlers)
  {
    LogError("vtlb: accessor id %u does not exist; its accessors are not installed", id);
    return;
  }
  StoreHandlerSet(id, set);
}

uint32_t vtlbReserveHandlerId()
{
  // The table has room for 128 sets; writing past it would corrupt the maps beside it.
  if (vtlbHandlerCount >= kVtlbMaxHandlers)
  {
    LogError("vtlb: all %u accessor ids are taken; another accessor set is refused", kVtlbMaxHandlers);
    return kVtlbInvalidId;
  }
  return vtlbHandlerCount++;
}

void vtlbEnsureVirtualToPhysicalMap()
{
  if (vtlbVirtualToPhysicalMap)
    return;
  uint8_t* place = Ee::Links().DataAreaAddress(kVirtualToPhysicalMapOffset);
  if (!place)
  {
    LogError("vtlb: no data area holds the virtual-to-physical map");
    return;
  }
  vtlbVirtualToPhysicalMap = reinterpret_cast<uint32_t*>(place);
  for (uint32_t page = 0; page < kVtlbVirtualPages; ++page)
    vtlbVirtualToPhysicalMap[page] = page << kVtlbPageShift;
}

uint32_t vtlbVirtualToPhysical(uint32_t vaddr)
{
  return vtlbVirtualToPhysicalMap[vaddr >> kVtlbPageShift] | (vaddr & (kVtlbPageSize - 1));
}
