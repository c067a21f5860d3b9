// DMA channels 8 (SPR0, out of the scratchpad) and 9 (SPR1, into the scratchpad): quadword copies
// between the 16 KiB scratchpad and EE memory, VU memory included, in normal, chain and interleave
// mode. SPR0 fills the MFIFO ring and is stall source 2 (D_STADR).
#pragma once

#include <cstdint>

class SaveStateBase;

// The channel's current block is its last.
extern bool sprOutFinished;
extern bool sprInFinished;
// Kept in the save state, not otherwise used.
extern uint32_t sprMfifoCounter;

void sprOutDmaStart();
void sprInDmaStart();
// Handlers of EE events 8 and 9.
void sprOutDmaEvent();
void sprInDmaEvent();

// One normal or chain block: the quadwords moved, -1 after an address error.
int32_t sprOutCopy();
int32_t sprInCopy();

// The host byte of a DMA address of the scratchpad channels: the scratchpad (bits 28-30 set),
// RAM, the zero areas, or the VU memories at 0x11000000-0x1100FFFF. Null, after logging, for
// anything else.
uint8_t* sprTranslateAddress(uint32_t address, bool write);
// Before `qwc` quadwords at `address` in the VU window are written or read: the unit there has
// finished or caught up, and translated micro code over written bytes is dropped.
void sprPrepareVuAccess(uint32_t address, uint32_t qwc, bool write);

// The "SPRdma" section.
bool sprFreezeDmaState(SaveStateBase& state);
// Installs the channels' starts, event handlers and save-state section.
void sprInstall();
