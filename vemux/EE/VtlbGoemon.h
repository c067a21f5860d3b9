// The guest-kept TLB cache of the game fix "GoemonTlbHack": the game keeps 150 records of its
// own mappings in RAM and expects them to be present without taking TLB misses.
#pragma once

#include <cstdint>

struct GoemonTlbEntry
{
  uint32_t valid; // 1 = valid
  uint32_t unused0[2];
  uint32_t low; // virtual start
  uint32_t physical;
  uint32_t unused1;
  uint32_t high; // virtual end, exclusive
  uint32_t key;
  uint32_t unused2;
};
static_assert(sizeof(GoemonTlbEntry) == 36);

inline constexpr uint32_t kGoemonTlbAddress = 0x3D5580;
inline constexpr int kGoemonTlbEntries = 150;

// Maps every valid record whose start page is still unmapped, at its address and at its kseg
// alias (| 0x20000000). Records whose addresses are not whole pages, or whose end lies below
// their start, are skipped with a log line.
void GoemonPreloadTlb();
// Unmaps and invalidates every record with the key.
void GoemonUnloadTlb(uint32_t key);
// Logs every record with a range (verbose); on each TLB miss while the fix is on.
void GoemonTlbMissDebug();
