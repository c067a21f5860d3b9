// The accessors of the fixed ids 0 (TLB miss: an unmapped virtual page, given the virtual
// address) and 1 (bus error: a physical address at or above 0x20000000, given that address).
// Reached only through vtlbHandlerTable.
#pragma once

#include "common/U128.h"

#include <cstdint>

// How many TLB misses have been logged in recompiler mode; the first 50 of the process are.
extern uint32_t tlbMissLogCount;

template <typename T>
T vtlbTlbMissRead(uint32_t address);
template <typename T>
void vtlbTlbMissWrite(uint32_t address, T value);
template <typename T>
T vtlbBusErrorRead(uint32_t address);
template <typename T>
void vtlbBusErrorWrite(uint32_t address, T value);

#define VTLB_DECLARE_FAULT_ACCESSORS(T)                                                                                \
  extern template T vtlbTlbMissRead<T>(uint32_t);                                                                      \
  extern template void vtlbTlbMissWrite<T>(uint32_t, T);                                                               \
  extern template T vtlbBusErrorRead<T>(uint32_t);                                                                     \
  extern template void vtlbBusErrorWrite<T>(uint32_t, T);
VTLB_DECLARE_FAULT_ACCESSORS(uint8_t)
VTLB_DECLARE_FAULT_ACCESSORS(uint16_t)
VTLB_DECLARE_FAULT_ACCESSORS(uint32_t)
VTLB_DECLARE_FAULT_ACCESSORS(uint64_t)
VTLB_DECLARE_FAULT_ACCESSORS(u128)
#undef VTLB_DECLARE_FAULT_ACCESSORS
