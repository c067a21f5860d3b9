// The sound unit as the IOP reaches it: the register file of its two cores (and of the PS1 window
// in page 1), its 2 MiB of sound memory, and the DMA of core 0 (IOP channel 4) and core 1 (channel
// 7). No samples are mixed and nothing is heard: the unit keeps time in its 48 kHz sample ticks,
// moves DMA data between IOP RAM and sound memory, and ends each transfer after its transfer time.
// Everything runs on the emulation thread.
#pragma once

#include "vemux/State/SaveState.h"

#include <cstdint>

// Boot: clears the registers and the sound memory and resets both cores. Always succeeds.
bool spu2Initialize();
// Reset with the EE's hardware reset (false) or the IOP's switch to PS1 mode (true): registers
// cleared, transfers dropped, both cores idle. The sound memory keeps its contents.
void spu2ResetState(bool ps1_mode);

// 16-bit register access by physical address: the SPU2 window (0x1F900000, and the EE's view at
// 0x1F000000; 2 KiB, repeated through the page) or the PS1 window 0x1F801C00-0x1F801DFF. What is
// written reads back, except each core's status register, which the unit keeps. Both catch the unit
// up first.
uint16_t spu2ReadRegister(uint32_t address);
void spu2WriteRegister(uint32_t address, uint16_t value);

// DMA between IOP RAM and a core's sound memory from its transfer address (which the transfer
// advances). The transfer ends `halfwords` IOP cycles later, at the first sample tick from then,
// with the IOP's Done routine of its channel. A call while the core's transfer runs continues it.
void spu2Dma4Write(const uint16_t* source, uint32_t halfwords);
void spu2Dma7Write(const uint16_t* source, uint32_t halfwords);
void spu2Dma4Read(uint16_t* destination, uint32_t halfwords);
void spu2Dma7Read(uint16_t* destination, uint32_t halfwords);
// The end of a core's DMA, told by the IOP's Done routine: the core's status reads ready again.
void spu2OnDma4Done();
void spu2OnDma7Done();

// Runs the unit up to the current IOP cycle in whole sample ticks, ending the transfers due by
// then; and the IOP cycle it has run up to.
void spu2CatchUp();
uint64_t spu2LastCycle();

// The save state's "SPU2.bin" entry: QuerySize fills the size, Save and Load need the block's data
// (else "SPU2 savestate null pointer!" and -1). A block of the unit's name alone, as states from
// before the unit held, loads as an idle unit whose started channels end at the next tick.
int32_t spu2FreezeCallback(FreezeAction action, FreezeBlock* block);
