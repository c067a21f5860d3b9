// The EE's side of the GS privileged registers at 0x12000000-0x12001FFF: its own copy of the
// 8 KiB block, the accessors the memory map installs for the window, the CSR/IMR interrupt
// handshake with the GIF unit, the bus turn-around for GS-to-host transfers, the GS side of the
// hardware reset and the hand-off of the display registers to the GS thread at each vsync.
// GS address A lives at offset A & 0x13FF, so the upper half of each 4 KiB page mirrors the
// lower.
#pragma once

#include "common/U128.h"
#include "common/emitter/JitCall.h"
#include "vemux/GS/GSPrivilegedRegs.h"

#include <cstdint>

class SaveStateBase;

alignas(16) extern GSPrivilegedRegs eeGsPrivRegs;
// CSR's FIELD bit, which the vertical blank sets or toggles.
inline constexpr uint64_t kGsCsrField = 1ull << 13;
// Set by 64-bit writes of PMODE, DISPFB1 or DISPFB2; taken at each vsync.
extern bool gsDisplayRegsWritten;

// The writers: gsPrivWrite8/16/32 for the whole window; gsPrivWrite64 and gsPrivWrite128 plain
// stores for all but their page-specific forms: gsPrivWrite64Display on page 0x12000000,
// gsPrivWrite64Control and gsPrivWrite128Control on page 0x12001000. They are the window's
// accessors, which generated code calls.
VEMUX_JIT_CALL void gsPrivWrite8(uint32_t address, uint8_t value);
VEMUX_JIT_CALL void gsPrivWrite16(uint32_t address, uint16_t value);
VEMUX_JIT_CALL void gsPrivWrite32(uint32_t address, uint32_t value);
VEMUX_JIT_CALL void gsPrivWrite64(uint32_t address, uint64_t value);
VEMUX_JIT_CALL void gsPrivWrite64Display(uint32_t address, uint64_t value);
VEMUX_JIT_CALL void gsPrivWrite64Control(uint32_t address, uint64_t value);
VEMUX_JIT_CALL void gsPrivWrite128(uint32_t address, const u128* value);
VEMUX_JIT_CALL void gsPrivWrite128Control(uint32_t address, const u128* value);
// Every register but SIGLBLID reads as CSR; reads have no side effects.
VEMUX_JIT_CALL uint8_t gsPrivRead8(uint32_t address);
VEMUX_JIT_CALL uint16_t gsPrivRead16(uint32_t address);
VEMUX_JIT_CALL uint32_t gsPrivRead32(uint32_t address);
VEMUX_JIT_CALL uint64_t gsPrivRead64(uint32_t address);
// The 16 bytes at the address's offset, whatever register they hold.
VEMUX_JIT_CALL u128 eeGsWindowRead128(uint32_t address);

// When the guest's CRTC set-up is seen: the mode, then the video timing for it.
void gsSetVideoMode(uint32_t mode);
// The GS side of the hardware reset: the GS thread resets, the block and the mode become 0 and the
// video timing is computed afresh.
void gsResetPrivilegedRegs();
// At each vertical blank start: one vsync with a copy of the display registers to the GS thread.
void gsOnVsyncStart();

// The block and the video mode, in the save state's EE section.
bool eeFreezeGsRegisters(SaveStateBase& state);
