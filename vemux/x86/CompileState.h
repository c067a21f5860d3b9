// What the register allocator shares with the recompiler that is compiling a block: the record
// of the instruction being compiled, where it is, and the guest registers whose values are known
// at compile time. All of it belongs to the one thread that compiles.
#pragma once

#include <cstdint>

struct EeInstUsage;

// The usage record of the instruction being compiled; null when there is none.
extern EeInstUsage* recCurrentUsage;
// The guest address after the instruction being compiled (in a delay slot, the slot's).
extern uint32_t recCompilePc;
// Set once the current instruction's PC or instruction word has been stored for a call into
// host code; the instruction compiler clears both whenever it moves on.
extern bool recPcFlushed;
extern bool recCodeFlushed;
// 0 nothing yet, 1 the block's end has been emitted, 2 the block must end with an event test
// after this instruction.
extern int recBranchKind;

// EE GPRs with values known at compile time: bit n of the mask says GPR n's low 64 bits are in
// the values; bit n of the flushed mask says that value needs no store of its own (it is in the
// register file, or a host register that will write it back holds it).
extern uint64_t eeRecConstValues[32];
extern uint32_t eeRecConstMask;
extern uint32_t eeRecConstFlushed;

// The same for the IOP's 32-bit GPRs.
extern uint32_t iopRecConstValues[32];
extern uint32_t iopRecConstMask;
extern uint32_t iopRecConstFlushed;

inline bool eeRecIsConst(int gpr)
{
  return gpr < 32 && (eeRecConstMask >> gpr) & 1;
}
