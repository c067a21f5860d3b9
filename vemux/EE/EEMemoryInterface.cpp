#include "vemux/EE/EEMemoryInterface.h"

#include "vemux/EE/EeDeviceWindows.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/EE/VtlbAccess.h"

namespace {

// Whether an access of T's width at the address would raise a guest TLB miss: the page is
// unmapped, or its accessor at that width is a device window's miss accessor.
template <typename T>
bool RaisesMiss(uint32_t address, bool write)
{
  const int64_t entry = vtlbVirtualMap[address >> kVtlbPageShift];
  if (static_cast<int64_t>(static_cast<uint64_t>(entry) + address) >= 0)
    return false;
  const uint32_t id = static_cast<uint8_t>(entry);
  if (id == kVtlbTlbMissId)
    return true;
  const VtlbAnyAccessor accessor = vtlbHandlerTable[kVtlbWidthIndex<T>][write ? 1 : 0][id];
  return write ? accessor == reinterpret_cast<VtlbAnyAccessor>(deviceWindowMissWrite<T>) :
                 accessor == reinterpret_cast<VtlbAnyAccessor>(deviceWindowMissRead<T>);
}

template <typename T, typename Read>
T ReadValue(uint32_t address, bool* valid, Read read)
{
  const bool ok = !RaisesMiss<T>(address, false);
  const T value = ok ? read(address) : T{};
  if (valid)
    *valid = ok;
  return value;
}

template <typename T, typename Write>
bool WriteValue(uint32_t address, T value, Write write)
{
  if (RaisesMiss<T>(address, true))
    return false;
  write(address, value);
  return true;
}

} // namespace

uint8_t EEMemoryInterface::ReadU8(uint32_t address, bool* valid)
{
  return ReadValue<uint8_t>(address, valid, vtlbRead8);
}

uint16_t EEMemoryInterface::ReadU16(uint32_t address, bool* valid)
{
  return ReadValue<uint16_t>(address, valid, vtlbRead16);
}

uint32_t EEMemoryInterface::ReadU32(uint32_t address, bool* valid)
{
  return ReadValue<uint32_t>(address, valid, vtlbRead32);
}

uint64_t EEMemoryInterface::ReadU64(uint32_t address, bool* valid)
{
  return ReadValue<uint64_t>(address, valid, vtlbRead64);
}

u128 EEMemoryInterface::ReadU128(uint32_t address, bool* valid)
{
  return ReadValue<u128>(address, valid, vtlbRead128);
}

bool EEMemoryInterface::ReadBlock(uint32_t address, void* destination, uint32_t size)
{
  return vtlbReadBytes(address, destination, size);
}

bool EEMemoryInterface::WriteU8(uint32_t address, uint8_t value)
{
  return WriteValue(address, value, vtlbWrite8);
}

bool EEMemoryInterface::WriteU16(uint32_t address, uint16_t value)
{
  return WriteValue(address, value, vtlbWrite16);
}

bool EEMemoryInterface::WriteU32(uint32_t address, uint32_t value)
{
  return WriteValue(address, value, vtlbWrite32);
}

bool EEMemoryInterface::WriteU64(uint32_t address, uint64_t value)
{
  return WriteValue(address, value, vtlbWrite64);
}

bool EEMemoryInterface::WriteU128(uint32_t address, u128 value)
{
  return WriteValue(address, value, [](uint32_t at, const u128& v) { vtlbWrite128(at, &v); });
}

bool EEMemoryInterface::WriteBlock(uint32_t address, const void* source, uint32_t size)
{
  return vtlbWriteBytes(address, source, size);
}

bool EEMemoryInterface::BlockEquals(uint32_t address, const void* data, uint32_t size)
{
  return vtlbCompareBytes(address, data, size) == 0;
}
