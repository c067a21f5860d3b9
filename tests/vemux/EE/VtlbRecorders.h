#pragma once

#include "vemux/EE/Vtlb.h"

#include <cstdint>
#include <vector>

// Accessor sets that record every call they receive: which set (its slot), the address, the width
// in bytes, the direction and the value. Reads answer a value derived from the slot and address.
struct RecordedAccess
{
  int slot;
  uint32_t address;
  uint32_t width;
  bool write;
  u128 value;

  bool operator==(const RecordedAccess& other) const
  {
    return slot == other.slot && address == other.address && width == other.width && write == other.write &&
           value == other.value;
  }
};

inline std::vector<RecordedAccess> g_recorded_accesses;

template <typename T>
T Truncate(u128 value)
{
  if constexpr (sizeof(T) == 16)
    return value;
  else
    return static_cast<T>(value.u64[0]);
}

template <typename T>
u128 Widen(T value)
{
  if constexpr (sizeof(T) == 16)
    return value;
  else
    return u128::From64(value);
}

// What the recording set of `slot` answers at `address`, cut to the width.
template <typename T>
T RecordedValue(int slot, uint32_t address)
{
  const uint64_t low = (static_cast<uint64_t>(slot) << 40) ^ (address * 0x9E3779B97F4A7C15ull);
  return Truncate<T>(u128::From64(low, ~low));
}

template <int Slot, typename T>
VEMUX_JIT_CALL T RecordRead(uint32_t address)
{
  const T value = RecordedValue<T>(Slot, address);
  g_recorded_accesses.push_back({Slot, address, sizeof(T), false, Widen(value)});
  return value;
}

template <int Slot, typename T>
VEMUX_JIT_CALL void RecordWrite(uint32_t address, VtlbWriteValue<T> value)
{
  if constexpr (sizeof(T) == 16)
    g_recorded_accesses.push_back({Slot, address, sizeof(T), true, *value});
  else
    g_recorded_accesses.push_back({Slot, address, sizeof(T), true, Widen(value)});
}

template <int Slot>
VtlbAccessorSet RecordingSet()
{
  return {RecordRead<Slot, uint8_t>,   RecordRead<Slot, uint16_t>,  RecordRead<Slot, uint32_t>,
          RecordRead<Slot, uint64_t>,  RecordRead<Slot, u128>,      RecordWrite<Slot, uint8_t>,
          RecordWrite<Slot, uint16_t>, RecordWrite<Slot, uint32_t>, RecordWrite<Slot, uint64_t>,
          RecordWrite<Slot, u128>};
}
