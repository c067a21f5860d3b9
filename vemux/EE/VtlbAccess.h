// EE memory access by virtual address through the virtual TLB: the full accessors honour handler
// pages and the data-cache model; peeks, pokes and the block functions touch only directly mapped
// pages and never run a handler.
#pragma once

#include "common/U128.h"
#include "common/emitter/JitCall.h"

#include <cstdint>

// Generated code reaches the full accessors on its slow paths, so they keep its calling convention.
VEMUX_JIT_CALL uint8_t vtlbRead8(uint32_t address);
VEMUX_JIT_CALL uint16_t vtlbRead16(uint32_t address);
VEMUX_JIT_CALL uint32_t vtlbRead32(uint32_t address);
VEMUX_JIT_CALL uint64_t vtlbRead64(uint32_t address);
VEMUX_JIT_CALL u128 vtlbRead128(uint32_t address);
VEMUX_JIT_CALL void vtlbWrite8(uint32_t address, uint8_t value);
VEMUX_JIT_CALL void vtlbWrite16(uint32_t address, uint16_t value);
VEMUX_JIT_CALL void vtlbWrite32(uint32_t address, uint32_t value);
VEMUX_JIT_CALL void vtlbWrite64(uint32_t address, uint64_t value);
VEMUX_JIT_CALL void vtlbWrite128(uint32_t address, const u128* value);

// 0 with `valid` false (when given) on a page that is not direct.
uint8_t vtlbPeek8(uint32_t address, bool* valid);
uint16_t vtlbPeek16(uint32_t address, bool* valid);
uint32_t vtlbPeek32(uint32_t address, bool* valid);
uint64_t vtlbPeek64(uint32_t address, bool* valid);
// The host address of the first byte of the directly mapped page holding `address`, or null for
// a page that is not direct: the page's peeks read from there, so a run of them on one page
// resolves it once.
const uint8_t* vtlbDirectPage(uint32_t address);
// False, writing nothing, on a page that is not direct.
bool vtlbPoke8(uint32_t address, const uint8_t* value);
bool vtlbPoke16(uint32_t address, const uint16_t* value);
bool vtlbPoke32(uint32_t address, const uint32_t* value);
bool vtlbPoke64(uint32_t address, const uint64_t* value);

// Page by page; false at the first page that is not direct, with the earlier pages done.
bool vtlbReadBytes(uint32_t address, void* destination, uint32_t size);
bool vtlbWriteBytes(uint32_t address, const void* source, uint32_t size);
// 0 equal, -1 at a page that is not direct, else the byte comparison (data against guest) of
// the first chunk that differs.
int vtlbCompareBytes(uint32_t address, const void* data, uint32_t size);

// Whether the EE address lies in a cacheable half of an entry of eeCacheableTlb.
bool vtlbIsCacheable(uint32_t address);
// Whether a data access at the address goes through the data-cache model: the interpreter runs,
// the model is switched on, the guest enabled its data cache (Config bit 16), and the address is
// cacheable.
bool eeDataCacheApplies(uint32_t address);
