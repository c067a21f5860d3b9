// The virtual TLB: two flat page tables that turn an EE address into a host pointer or an
// accessor set in one lookup. The physical map covers the EE physical space below 0x20000000,
// the virtual map all 4 GiB of EE virtual space. The entry encoding is shared with the
// recompilers' inline lookups and may not change.
#pragma once

#include "common/U128.h"
#include "common/emitter/JitCall.h"

#include <cstdint>
#include <type_traits>

// Pages are 4 KiB everywhere.
inline constexpr uint32_t kVtlbPageShift = 12;
inline constexpr uint32_t kVtlbPageSize = 0x1000;
inline constexpr uint32_t kVtlbPageMask = kVtlbPageSize - 1;
inline constexpr uint32_t kVtlbPhysicalPages = 0x20000;
inline constexpr uint32_t kVtlbVirtualPages = 0x100000;
inline constexpr uint32_t kVtlbHighPhysical = 0x20000000;

// A negative entry marks a handler page; its low byte is the accessor set's id.
inline constexpr int64_t kVtlbHandlerEntry = INT64_MIN;

// Accessor ids: at most 128. Ids 0-2 are fixed: the TLB miss of an unmapped virtual page, the
// bus error of a physical address at or above 0x20000000, and the null page.
inline constexpr uint32_t kVtlbMaxHandlers = 128;
inline constexpr uint32_t kVtlbTlbMissId = 0;
inline constexpr uint32_t kVtlbBusErrorId = 1;
inline constexpr uint32_t kVtlbNullId = 2;
// What the registry answers when all 128 ids are taken; every mapping operation refuses it.
inline constexpr uint32_t kVtlbInvalidId = 0xFFFFFFFF;

// One accessor set. Each takes the address the virtual map's encoding passes: the physical
// address for hardware pages, the virtual address for id 0, the full address for id 1. Generated
// code calls them, so they keep its calling convention; the 128-bit writer takes its value by
// pointer, as that convention has no vector arguments.
struct VtlbAccessorSet
{
  uint8_t(VEMUX_JIT_CALL* read8)(uint32_t address);
  uint16_t(VEMUX_JIT_CALL* read16)(uint32_t address);
  uint32_t(VEMUX_JIT_CALL* read32)(uint32_t address);
  uint64_t(VEMUX_JIT_CALL* read64)(uint32_t address);
  u128(VEMUX_JIT_CALL* read128)(uint32_t address);
  void(VEMUX_JIT_CALL* write8)(uint32_t address, uint8_t value);
  void(VEMUX_JIT_CALL* write16)(uint32_t address, uint16_t value);
  void(VEMUX_JIT_CALL* write32)(uint32_t address, uint32_t value);
  void(VEMUX_JIT_CALL* write64)(uint32_t address, uint64_t value);
  void(VEMUX_JIT_CALL* write128)(uint32_t address, const u128* value);
};

// How an accessor of width T receives the value it writes.
template <typename T>
using VtlbWriteValue = std::conditional_t<sizeof(T) == 16, const u128*, T>;

// [width 8, 16, 32, 64, 128][read, write][id]; each slot holds the function of its row's type.
using VtlbAnyAccessor = void (*)();
extern VtlbAnyAccessor vtlbHandlerTable[5][2][kVtlbMaxHandlers];
// The table's width row of an access of type T.
template <typename T>
inline constexpr int kVtlbWidthIndex = sizeof(T) == 1 ? 0 : sizeof(T) == 2 ? 1 : sizeof(T) == 4 ? 2 : sizeof(T) == 8 ? 3 : 4;
extern uint32_t vtlbHandlerCount;
extern uint8_t vtlbHighPhysicalHandlerId;

// Non-negative: the host address of the page's first byte. Negative: kVtlbHandlerEntry + id.
extern int64_t vtlbPhysicalMap[kVtlbPhysicalPages];
// For an access at address a: s = entry + a. Non-negative s is the host address of the byte;
// negative s is a handler page with the entry's low byte as id, and the accessor receives the low
// 32 bits of s minus the id. The memory start-up provides the storage for the program's life.
// Hidden, so that position-independent code loads it directly rather than through the GOT: every
// access outside compiled code begins with this load.
extern __attribute__((visibility("hidden"))) int64_t* vtlbVirtualMap;
// The physical page address of each virtual page, or null. Exists only with the game fix that
// preloads a guest-kept TLB cache.
extern uint32_t* vtlbVirtualToPhysicalMap;

// The cacheable mappings of the COP0 TLB, stored raw in save states. Entries 0 .. count-1 are in
// use; an entry's cacheable words are all ones when that half maps cacheable memory.
struct alignas(16) EeCacheableTlb
{
  uint32_t count;
  uint32_t reserved[3];
  uint32_t pageSizeMinusOne[48];
  uint32_t oddPhysical[48];
  uint32_t oddCacheable[48];
  uint32_t evenPhysical[48];
  uint32_t evenCacheable[48];
};
static_assert(sizeof(EeCacheableTlb) == 976);
extern EeCacheableTlb eeCacheableTlb;

// Rebuilds the tables: ids 0-2 installed, every physical page on the null id, every virtual page
// unmapped. The virtual map's storage must exist.
void vtlbResetTables();

// A null accessor does nothing: reads give 0, writes are dropped. kVtlbInvalidId (with an error
// logged) when 128 ids exist.
uint32_t vtlbAddHandlerSet(const VtlbAccessorSet& set);
void vtlbReplaceHandlerSet(uint32_t id, const VtlbAccessorSet& set);
uint32_t vtlbReserveHandlerId();

// Sizes and starts are multiples of 4 KiB and physical ranges lie below 0x20000000; a size of 0
// changes nothing.
void vtlbMapPhysicalToHandler(uint32_t id, uint32_t start, uint32_t size);
// The block (0: the whole size) repeats over the range, so a smaller block mirrors.
void vtlbMapPhysicalToHost(void* host, uint32_t start, uint32_t size, uint32_t block_size);
// A virtual entry is a snapshot of the physical entry when it is mapped.
void vtlbMapVirtual(uint32_t vaddr, uint32_t paddr, uint32_t size);
void vtlbUnmapVirtual(uint32_t vaddr, uint32_t size);
void vtlbMapVirtualToBuffer(uint32_t vaddr, void* buffer, uint32_t size);

// Null above 0x1FFFFFFF and for pages that are not direct.
void* vtlbPhysicalToHost(uint32_t paddr);
// Only while vtlbVirtualToPhysicalMap exists.
uint32_t vtlbVirtualToPhysical(uint32_t vaddr);
// Creates the virtual-to-physical map (the identity) in the data area unless it exists.
void vtlbEnsureVirtualToPhysicalMap();
