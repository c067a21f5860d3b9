// What the IOP recompiler asks about the debugger before it translates an instruction: whether a
// breakpoint or a memory check needs the instruction run with the debugger's checks. The
// breakpoint and memory-check lists are reached through IopLinks.
#pragma once

#include <cstdint>

// Bit 0 when an IOP breakpoint is set at `address`; +2 when the instruction there is a branch and
// its delay slot has a breakpoint too.
int iopBreakpointNeeded(uint32_t address);
// 0 when no memory check is set or the instruction does not access memory; 1 when the instruction
// at `pc` does, 2 when it is a branch whose delay slot does.
int iopMemcheckNeeded(uint32_t pc);
