// The DMA controller's register side: the write hook for the channel and control registers, the
// starts held while the controller is disabled or suspended, and the start of each channel.
#pragma once

#include <cstdint>

// Channels (bits 0-9) whose start waits for the controller; bits 10 and 11 go with the MFIFO
// events of VIF1 and the GIF.
extern uint16_t dmacHeldStarts;
// The MOD 3 warning is given once per process.
extern bool dmacMod3Warned;

// A channel's start operation, by channel number. Channels whose engine is not built log the
// start and do nothing.
using DmacStartOperation = void (*)();
extern DmacStartOperation dmacStartOperations[10];

// D_CTRL.DMAE set and D_ENABLER bits 16-23 clear.
bool dmacCanStartChannels();
// The EE's write of a channel register, D_CTRL, D_STAT (or its alias) or D_ENABLEW. True when the
// caller stores `value`, which the hook may have changed.
bool dmacRegisterWrite(uint32_t address, uint32_t& value);
// Starts the held channels that are still running and may start now, channel 0 first.
void dmacRunHeldStarts();
