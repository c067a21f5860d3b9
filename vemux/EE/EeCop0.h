// COP0's operations behind its instructions, shared with the recompiler: Status and Config
// writes, the two performance counters, and the TLB maintenance that maps a written entry's pages
// into the virtual TLB (and unmaps an overwritten one), with its rows of eeCacheableTlb.
#pragma once

#include <cstdint>

struct EeTlbEntry;

// Brings the counters up to date, stores Status and shortens the next event so that a newly
// enabled interrupt is seen soon.
void eeCop0SetStatus(uint32_t value);
// Config with its fixed bits: (value & ~0xFC0) | 0x440.
void eeCop0SetConfig(uint32_t value);
// Counts the cycles since the last update into the counters whose mode and event select them
// (not while Status.ERL is set), then both counters' update points move to `cycle`.
void eeUpdatePerfCounters();
// Warns about PCCR events 7 to 10, which are not counted.
void eeLogPerfModes();

// TLBWI and TLBWR: the COP0 registers into entry `index`, its cache modes settled, a cacheable
// row added when a valid half is cached, and its pages mapped.
void eeTlbWriteEntry(uint32_t index);
void eeTlbMapEntry(const EeTlbEntry& entry);
// The inverse of eeTlbMapEntry, with the entry's cacheable row removed.
void eeTlbUnmapEntry(const EeTlbEntry& entry);
