// The accessors of the EE hardware window 0x10000000-0x1000FFFF, one set of five readers and five
// writers per 4 KiB page (Page = address bits 12-15), which the memory map registers. Most reads
// return the word stored in eeHwRegs or ask the unit that owns the register; most writes hand the
// value to that unit, which says whether it is also stored. Addresses are aligned to the width.
#pragma once

#include "common/U128.h"
#include "vemux/EE/Vtlb.h"

#include <cstdint>

// The IPU FIFO page's input port: the addresses with bit 4 set; reads of it return 0.
inline constexpr uint32_t kEeHwIpuInputPort = 0x10;
// The address bits of the PGIF registers in page F that reach the IOP, for word and quadword
// accesses.
inline constexpr uint32_t kEeHwPgifMask = 0x1000F3FC;
inline constexpr uint32_t kEeHwPgifQuadwordMask = 0x1000F3F0;

template <uint32_t Page>
VEMUX_JIT_CALL uint8_t eeHwRead8(uint32_t address);
template <uint32_t Page>
VEMUX_JIT_CALL uint16_t eeHwRead16(uint32_t address);
template <uint32_t Page>
VEMUX_JIT_CALL uint32_t eeHwRead32(uint32_t address);
template <uint32_t Page>
VEMUX_JIT_CALL uint64_t eeHwRead64(uint32_t address);
template <uint32_t Page>
VEMUX_JIT_CALL u128 eeHwRead128(uint32_t address);

template <uint32_t Page>
VEMUX_JIT_CALL void eeHwWrite8(uint32_t address, uint8_t value);
template <uint32_t Page>
VEMUX_JIT_CALL void eeHwWrite16(uint32_t address, uint16_t value);
template <uint32_t Page>
VEMUX_JIT_CALL void eeHwWrite32(uint32_t address, uint32_t value);
template <uint32_t Page>
VEMUX_JIT_CALL void eeHwWrite64(uint32_t address, uint64_t value);
template <uint32_t Page>
VEMUX_JIT_CALL void eeHwWrite128(uint32_t address, const u128* value);

// Page F's 16- and 32-bit readers with the "IntcStat" speed setting: a read of INTC_STAT moves
// `cycle` on to the next event test, so a guest that polls it for an interrupt gets there at once.
VEMUX_JIT_CALL uint16_t eeHwRead16IntcSpin(uint32_t address);
VEMUX_JIT_CALL uint32_t eeHwRead32IntcSpin(uint32_t address);

// The accessor set of a page (0-15); on page F with `intc_spin` its 16- and 32-bit readers are
// the spin forms.
VtlbAccessorSet eeHwAccessorSet(uint32_t page, bool intc_spin);
