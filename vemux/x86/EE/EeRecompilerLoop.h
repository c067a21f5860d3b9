// Loop mode: a block of plain integer work whose final conditional branch goes back to the block's
// own start keeps the guest GPRs it uses, HI and LO's lower halves among them, in host registers
// (their homes) across that back edge.
// The block's entry loads them and marks them written, so that every way out of the block writes
// them back; the taken path puts each in its home again, counts the block's cycles and runs the
// event test as every block end does, and goes round again while no event is due. Its jumps round
// are pointed out of the loop when its code is cleared, so that it never runs on past code that
// was dropped. A loop of several blocks (a loop region, EeRecompilerLoopRegion.h)
// compiles the same way as one piece of host code: each of its blocks starts with the set in its
// homes and nothing else held, and each branch to one of them is such a back edge to that block.
// Everything here belongs to the thread that compiles.
#pragma once

#include "common/emitter/JitCall.h"

#include <cstdint>

// Decides whether the block at `start` (scanned, its usage records made, nothing emitted for it
// yet) compiles in loop mode; when it does, emits the entry and places the loop's head.
void recLoopBegin(uint32_t start);
// Whether recLoopBegin may put the block at `start` in loop mode, asked before anything is emitted.
bool recLoopMayBegin(uint32_t start);
// After a block's instructions: the end of one that runs into the next without a branch, and
// the start of the region's next block to compile, 0 when none is left. The caller prepares it
// as a block of its own, then calls recLoopBlockBegin.
uint32_t recLoopNextBlock();
// The GPRs a loop block being compiled keeps in their homes past its end (bits 32 and 33: HI and
// LO), 0 outside loop mode.
uint64_t recLoopHeldGprs();
// Those of them whose values are always their low words sign-extended.
uint32_t recLoopWordGprs();
// Whether a halfword or word access (`bytes` 2 or 4) at `gpr` plus `offset` in the loop block being
// compiled is always aligned: its address is a GPR that only holds multiples of 4 in the loop,
// checked at the loop's entry, plus a multiple of the size.
bool recLoopAlignedAccess(int gpr, int32_t offset, int bytes);
// Places the region block being prepared, the set held in its homes.
void recLoopBlockBegin();
// Every block's instructions are compiled: recCompilePc is the end of the last word covered.
void recLoopEnd();
// The writes a branch makes before its compare: everything outside loop mode, only the XMM
// registers inside it (the loop's registers stay as they are: both paths start from the branch's
// compile state).
void recFlushForBranch();
// A path of the branch being compiled that goes on to the known address `target`: the back edge
// to that block in loop mode when it is one of the loop's blocks, else the block end to `target`.
void recEmitBranchJump(uint32_t target);

// Called by a loop's entry that found a GPR wider than its low word in a home kept as a word
// between passes, or a GPR it keeps aligned that is not a multiple of 4: the loop at `start`
// compiles again cautiously, with whole homes and every access's alignment checked.
VEMUX_JIT_CALL void recLoopCompileCautiously(uint32_t start, uint32_t words);
// Forgets which loops compile cautiously, with the compiled code.
void recLoopForgetCautiousLoops();

// For tests: with loop mode off, every block compiles as an ordinary one; and how many blocks have
// compiled in loop mode so far.
void recSetLoopModeForTest(bool enabled);
int recLoopBlocksForTest();
