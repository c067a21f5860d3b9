// The DECI2 system call (124) as far as the emulator answers it: console text (kputs), and the
// open, close and send calls of a DECI2 channel whose sent text goes to the console.
#pragma once

#include <cstdint>

class SaveStateBase;

// The guest address of the DECI2 data block given by the open call, the second value it gave,
// and the last text the send call received.
extern uint32_t deci2DataAddress;
extern uint32_t deci2Handler;
extern char deci2Buffer[256];

void deci2Reset();
// Section "deci2" of the save state.
bool eeFreezeDeci2State(SaveStateBase& state);
// Function `function` with its parameter block at the guest address `block`.
void deci2Call(uint32_t function, uint32_t block);
