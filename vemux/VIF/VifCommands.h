// The VIF command processor: VIFcodes decoded from packets fed by DMA or by the EE's FIFO port
// writes, a command's data carried from one packet to the next, and each command's handler from a
// table of 2 x 128 entries. Also the register block's read and write hooks, the resets and the
// save-state sections.
#pragma once

#include <array>
#include <cstdint>

class SaveStateBase;

// A handler gets its stage (0: the VIFcode word, 1: data words) and the current packet word, and
// returns the words it consumed; 0 keeps the VIFcode for a later run.
using VifCommandHandler = uint32_t (*)(uint32_t stage, const uint32_t* data);
extern const std::array<std::array<VifCommandHandler, 128>, 2> vifCommandHandlers;

// Runs the command processor over `words` packet words; `tagData` for the TTE words of a DMA tag.
// False when the unit stalled.
bool vif0Transfer(const uint32_t* data, uint32_t words, bool tagData);
bool vif1Transfer(const uint32_t* data, uint32_t words, bool tagData);
bool vifTransfer(uint32_t unit, const uint32_t* data, uint32_t words, bool tagData);

// Starts a micro program that a micro-program command left pending, when the VU (and, for MSCALF,
// GIF paths 1 and 2) allow it.
void vifRunQueuedProgram(uint32_t unit);
// The VU wait test: the unit waits (VEW, a timing stall) while its VU runs or is stopped by a T bit.
void vif0CheckVuBusy();
void vif1CheckVuBusy();

// The EE's register accesses of the blocks at 0x10003800 and 0x10003C00. A write answers true
// when the caller stores the value into eeHwRegs as well.
uint32_t vif0RegisterRead(uint32_t address);
uint32_t vif1RegisterRead(uint32_t address);
bool vif0RegisterWrite(uint32_t address, uint32_t value);
bool vif1RegisterWrite(uint32_t address, uint32_t value);

// The EE's quadword writes of the FIFO ports 0x10004000 and 0x10005000. Words that a waiting
// command could not take yet stay in the port (at most the unit's FIFO depth) and are fed again at
// the next write, or by vifResumeFifo once the wait has ended; the EE never spins on a wait.
void vif0FifoWrite(const uint32_t* quadword);
void vif1FifoWrite(const uint32_t* quadword);
// Ends a finished VU wait of a unit fed through the port and feeds the words the port still holds.
void vifResumeFifo(uint32_t unit);
// Words waiting in the unit's FIFO port.
uint32_t vifFifoHeldWords(uint32_t unit);

// The hardware reset of one unit: its state, the register block and the unpack context.
void vif0Reset();
void vif1Reset();

// The "VIF0dma" and "VIF1dma" sections: the DMA cycle count, the unit state raw, and the partial
// UNPACK data. A loaded state whose command, stage, word counts or positions are out of their
// ranges is refused and changes nothing.
bool vif0Freeze(SaveStateBase& state);
bool vif1Freeze(SaveStateBase& state);
