// The EE interpreter: one instruction at a time through the opcode tables, with EE time kept in
// eighths of a cycle between branches, the event test after every branch, the idle-loop skip,
// and, while a BIOS boots, the watch for the addresses at which launch arguments are handed over.
// It is the execution provider EeInterpreterProvider (EeCpuProvider.h).
#pragma once

#include "common/Jmpctx.h"
#include "common/emitter/JitCall.h"

#include <atomic>
#include <cstdint>

// Instruction cost since the last commit, in eighths of an EE cycle.
extern uint32_t intBlockCycles;
// The target of the last completed branch, for the idle-loop skip.
extern uint32_t intLastBranchTarget;
// An exit asked for while the event test ran, or from another thread; taken at the end of the
// event test, which runs after every branch.
extern std::atomic<bool> intExitRequested;
// Where exits (value 1) and abandoned instructions (value 0) resume intExecute.
extern jmpctx intResumePoint;

// One instruction: fetch at `pc`, move `pc` on, add the cost, run the body.
VEMUX_JIT_CALL void intStepInstruction();
// Turns intBlockCycles into whole cycles of `cycle` at the configured EE cycle rate.
VEMUX_JIT_CALL void intCommitBlockCycles();
// The event test, then a requested exit.
VEMUX_JIT_CALL void intRunEventTest();
// The end of a taken branch or jump: its delay slot, then `pc` = target, the commit and the event
// test. The shared form serves the coprocessor branches, which the recompiler calls too: outside
// the interpreter it stops once `pc` is set.
VEMUX_JIT_CALL void intBranchTo(uint32_t target);
VEMUX_JIT_CALL void intBranchToShared(uint32_t target);

// Runs guest code until an exit.
void intExecute();
// Leaves intExecute: at once, or after the event test when inside one.
void intExitExecution();
// Abandons the instruction in progress; intExecute starts over at the current `pc`.
[[noreturn]] void intCancelInstruction();

// The log line of an aligned load or store at a misaligned address, which is dropped.
void eeLogAddressError(uint32_t address, bool store);

// For the recompiler: bit 0 when an enabled EE breakpoint is set at the address, +2 when the
// instruction there is a branch whose delay slot has one too.
int eeBreakpointFlagsAt(uint32_t address);
// For the recompiler: 0 when no memory check is set or the instruction (a branch's delay slot for
// a branch) does not access memory; 1 when the instruction itself does, 2 when the delay slot does.
int eeMemoryCheckKindAt(uint32_t address);
