// Loop mode: a block of plain integer work whose final conditional branch goes back to the block's
// own start keeps the guest GPRs it uses in host registers (their homes) across that back edge.
// The block's entry loads them and marks them written, so that every way out of the block writes
// them back; the taken path puts each in its home again, counts the block's cycles and runs the
// event test as every block end does, and goes round again while no event is due and no compiled
// code was cleared meanwhile. Everything here belongs to the thread that compiles.
#pragma once

#include <cstdint>

// Set whenever compiled code is cleared: a loop-mode block clears it on entry and leaves at its
// back edge once it is set, so that a loop never runs on past code that was dropped.
extern uint32_t recCompiledCodeCleared;

// Decides whether the block at `start` (scanned, its usage records made, nothing emitted for it
// yet) compiles in loop mode; when it does, emits the entry and places the loop's head.
void recLoopBegin(uint32_t start);
// The block's instructions are compiled.
void recLoopEnd();
// The writes a branch makes before its compare: everything outside loop mode, only the XMM
// registers inside it (the loop's registers stay as they are: both paths start from the branch's
// compile state).
void recFlushForBranch();
// The taken path of the branch being compiled, to `target`: the loop's back edge in loop mode
// when `target` is the block's start, else the block end to `target`.
void recEmitTakenJump(uint32_t target);

// For tests: with loop mode off, every block compiles as an ordinary one; and how many blocks have
// compiled in loop mode so far.
void recSetLoopModeForTest(bool enabled);
int recLoopBlocksForTest();
