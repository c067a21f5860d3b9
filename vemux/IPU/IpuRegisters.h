// The IPU's register page 0x10002000-0x1000203F as the EE reaches it, the command start, the
// reset and the event that runs a suspended command.
#pragma once

#include <cstdint>

void ipuReset();

uint32_t ipuRegisterRead(uint32_t address);
uint64_t ipuRegisterRead64(uint32_t address);
// True when the caller stores the value into eeHwRegs itself.
bool ipuRegisterWrite(uint32_t address, uint32_t value);
bool ipuRegisterWrite64(uint32_t address, uint64_t value);

// Handler of EE event 19.
void ipuProcessEvent();
// Runs the worker while IPU_CTRL.BUSY is set.
void ipuRunIfBusy();
