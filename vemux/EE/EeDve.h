// The DVE (the video encoder) as the EE sees its register window at 0x1A000000: 255 16-bit
// registers, a table of 255 entries written and read through commands, and the status register
// whose command-finished bit comes up on the third read after a command.
#pragma once

#include "common/emitter/JitCall.h"

#include <cstdint>

inline constexpr int kDveRegisterCount = 255;

// Register 0 is the control register (bit 7 starts a command, bits 0-3 give a count n), register 2
// the command letter, register 6 the status, register 10 the power switch, registers 16 and up
// carry data.
extern uint16_t dveRegisters[kDveRegisterCount];
extern uint16_t dveTable[kDveRegisterCount];
extern uint16_t dveTableIndex;
// Status bit 0: a command failed, or the encoder is powered off.
extern uint8_t dveOffline;
// A command has run and its completion has not been read yet.
extern uint8_t dveBusy;

void dveReset();
// A write's register is the low 8 bits of the address, a read's the low 5 bits (the byte offset is
// the index). Register 255 does not exist: a write to it is dropped, as is a table write past the
// table, and a table read past it gives 0.
VEMUX_JIT_CALL uint16_t dveRegisterRead16(uint32_t address);
VEMUX_JIT_CALL void dveRegisterWrite16(uint32_t address, uint16_t value);
