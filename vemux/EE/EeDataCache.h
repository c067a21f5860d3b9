// The EE's 8 KiB two-way set-associative data cache with 64-byte lines, write-back and
// least-recently-filled replacement, and the CACHE instruction that manages it. The model runs
// only when eeDataCacheModelActive holds; CACHE updates it either way.
#pragma once

#include "common/U128.h"
#include "common/emitter/JitCall.h"

#include <cstdint>

// A tag: bits 12-63 the page's location in EE memory (where the virtual map reaches it), bits
// 0-11 flags. Bits 0-10 are what the guest exchanges through TagLo.
inline constexpr uint64_t kEeCacheLock = 0x008;
inline constexpr uint64_t kEeCacheLrf = 0x010;
inline constexpr uint64_t kEeCacheValid = 0x020;
inline constexpr uint64_t kEeCacheDirty = 0x040;
inline constexpr uint64_t kEeCacheBacked = 0x800;
inline constexpr int kEeCacheSets = 64;
inline constexpr int kEeCacheLineSize = 64;

struct EeDataCacheSet
{
  uint64_t tag[2];
  alignas(64) uint8_t line[2][kEeCacheLineSize];
};

struct EeDataCache
{
  EeDataCacheSet sets[kEeCacheSets];
};

extern EeDataCache eeDataCache;

void eeResetDataCache();
// Writes back every valid dirty line of a backed page; the lines stay valid.
void eeDataCacheWriteBackAll();
// The set of the address; stores the way to use, filling it on a miss.
int eeDataCacheLookup(uint32_t address, int* way, bool backed);

// At offset (address & 0x3F) rounded down to the width. `backed` false: a page without memory,
// whose lines fill with zeros and are never written back.
uint8_t eeDataCacheRead8(uint32_t address, bool backed);
uint16_t eeDataCacheRead16(uint32_t address, bool backed);
uint32_t eeDataCacheRead32(uint32_t address, bool backed);
uint64_t eeDataCacheRead64(uint32_t address, bool backed);
u128 eeDataCacheRead128(uint32_t address, bool backed);
void eeDataCacheWrite8(uint32_t address, uint8_t value, bool backed);
void eeDataCacheWrite16(uint32_t address, uint16_t value, bool backed);
void eeDataCacheWrite32(uint32_t address, uint32_t value, bool backed);
void eeDataCacheWrite64(uint32_t address, uint64_t value, bool backed);
void eeDataCacheWrite128(uint32_t address, const u128* value, bool backed);

// The access of T's width.
template <typename T>
T eeDataCacheRead(uint32_t address, bool backed)
{
  if constexpr (sizeof(T) == 1)
    return eeDataCacheRead8(address, backed);
  else if constexpr (sizeof(T) == 2)
    return eeDataCacheRead16(address, backed);
  else if constexpr (sizeof(T) == 4)
    return eeDataCacheRead32(address, backed);
  else if constexpr (sizeof(T) == 8)
    return eeDataCacheRead64(address, backed);
  else
    return eeDataCacheRead128(address, backed);
}

template <typename T>
void eeDataCacheWrite(uint32_t address, T value, bool backed)
{
  if constexpr (sizeof(T) == 1)
    eeDataCacheWrite8(address, value, backed);
  else if constexpr (sizeof(T) == 2)
    eeDataCacheWrite16(address, value, backed);
  else if constexpr (sizeof(T) == 4)
    eeDataCacheWrite32(address, value, backed);
  else if constexpr (sizeof(T) == 8)
    eeDataCacheWrite64(address, value, backed);
  else
    eeDataCacheWrite128(address, &value, backed);
}

namespace EeInterpreter {
// The CACHE instruction: operation in bits 16-20 of `code`, address = the low word of the base
// register (bits 21-25) plus the sign-extended offset.
VEMUX_JIT_CALL void CACHE();
} // namespace EeInterpreter
