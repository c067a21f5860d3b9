// The handlers of the IOP hardware pages that need more than plain storage, by physical address:
// page 1 (0x1F801xxx: interrupt controller, DMA, root counters and devices), page 3 (0x1F803xxx:
// the console byte) and page 8 (0x1F808xxx: SIO2 and FireWire). The IOP's bus and the EE's view
// of the IOP hardware both route here.
#pragma once

#include "common/emitter/JitCall.h"

#include <cstdint>

VEMUX_JIT_CALL uint8_t iopHwReadPage1_8(uint32_t address);
VEMUX_JIT_CALL uint16_t iopHwReadPage1_16(uint32_t address);
VEMUX_JIT_CALL uint32_t iopHwReadPage1_32(uint32_t address);
VEMUX_JIT_CALL void iopHwWritePage1_8(uint32_t address, uint8_t value);
VEMUX_JIT_CALL void iopHwWritePage1_16(uint32_t address, uint16_t value);
VEMUX_JIT_CALL void iopHwWritePage1_32(uint32_t address, uint32_t value);

VEMUX_JIT_CALL uint8_t iopHwReadPage3_8(uint32_t address);
VEMUX_JIT_CALL void iopHwWritePage3_8(uint32_t address, uint8_t value);

VEMUX_JIT_CALL uint8_t iopHwReadPage8_8(uint32_t address);
VEMUX_JIT_CALL uint32_t iopHwReadPage8_32(uint32_t address);
VEMUX_JIT_CALL void iopHwWritePage8_8(uint32_t address, uint8_t value);
VEMUX_JIT_CALL void iopHwWritePage8_32(uint32_t address, uint32_t value);

// Page 1, 3 or 8 at 8, 16 or 32 bits; the widths a page serves as plain storage read and write
// iopHwRegs.
uint32_t iopHwPageRead(uint32_t page, uint32_t address, uint32_t width);
void iopHwPageWrite(uint32_t page, uint32_t address, uint32_t width, uint32_t value);

// The FireWire stub: its register buffer and PHY file exist between fwOpen and fwClose.
int fwOpen();
void fwClose();
uint32_t fwRead32(uint32_t address);
void fwWrite32(uint32_t address, uint32_t value);
