// The IOP interpreter: R3000A instructions one at a time from IOP memory, a block ending with a
// branch's delay slot and the event test. Instruction bodies take no arguments and decode
// iopCpuRegs.code.
#pragma once

#include "common/emitter/JitCall.h"

#include <cstdint>

// True while a branch's delay-slot instruction runs.
extern bool iopInDelaySlot;
// Set by a branch to end the block.
extern bool iopBlockEnd;
extern uint32_t iopBranchTarget;

// The ExecuteBlock slot of the interpreter provider.
int32_t iopInterpExecuteBlock(int32_t eeCycles);
// The common tail of every taken branch and jump: the delay slot, the jump, the event test.
VEMUX_JIT_CALL void iopInterpDoBranch(uint32_t target);
// Logs the instruction word and goes on with the next one.
VEMUX_JIT_CALL void iopInterpUnknownOp();

using IopInstruction = void(VEMUX_JIT_CALL*)();
// The opcode tables' short name for the unknown-instruction handler in unassigned slots.
namespace IopTableSlots {
inline constexpr IopInstruction U = iopInterpUnknownOp;
}
// The main table, by bits 26-31 of the instruction word.
extern const IopInstruction iopInterpMainTable[64];
