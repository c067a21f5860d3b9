// The accessors of the fixed ids 0 (TLB miss: an unmapped virtual page, given the virtual
// address) and 1 (bus error: a physical address at or above 0x20000000, given that address).
// Reached only through vtlbHandlerTable.
#pragma once

#include "common/U128.h"
#include "vemux/EE/Vtlb.h"

#include <cstdint>

// How many TLB misses have been logged in recompiler mode; the first 50 of the process are.
extern uint32_t tlbMissLogCount;

template <typename T>
VEMUX_JIT_CALL T vtlbTlbMissRead(uint32_t address);
template <typename T>
VEMUX_JIT_CALL void vtlbTlbMissWrite(uint32_t address, VtlbWriteValue<T> value);
template <typename T>
VEMUX_JIT_CALL T vtlbBusErrorRead(uint32_t address);
template <typename T>
VEMUX_JIT_CALL void vtlbBusErrorWrite(uint32_t address, VtlbWriteValue<T> value);

#define VTLB_DECLARE_FAULT_ACCESSORS(T)                                                                                \
  extern template VEMUX_JIT_CALL T vtlbTlbMissRead<T>(uint32_t);                                                       \
  extern template VEMUX_JIT_CALL void vtlbTlbMissWrite<T>(uint32_t, VtlbWriteValue<T>);                                \
  extern template VEMUX_JIT_CALL T vtlbBusErrorRead<T>(uint32_t);                                                      \
  extern template VEMUX_JIT_CALL void vtlbBusErrorWrite<T>(uint32_t, VtlbWriteValue<T>);
VTLB_DECLARE_FAULT_ACCESSORS(uint8_t)
VTLB_DECLARE_FAULT_ACCESSORS(uint16_t)
VTLB_DECLARE_FAULT_ACCESSORS(uint32_t)
VTLB_DECLARE_FAULT_ACCESSORS(uint64_t)
VTLB_DECLARE_FAULT_ACCESSORS(u128)
#undef VTLB_DECLARE_FAULT_ACCESSORS
