// The block compiler after the analysis pass: flag planning, the end-state trim, the cycle check,
// code generation, and the program exits that end a block.
#pragma once

#include "common/emitter/Jumps.h"
#include "vemux/x86/microVU/MicroVuTypes.h"

#include <cstdint>

// Compiles the block at startPc (byte address) for `state` at the emitter's code pointer; the
// block list for startPc must exist. Returns the block's entry.
void* mVUTranslateBlock(MicroVuUnit& unit, uint32_t startPc, const MvuPipelineState& state);

// Which flag instance each pair reads and writes; returns the block's flag cycles.
MvuFlagCycles mVUPlanFlags(MicroVuUnit& unit);
void mVUTrimEndState(MicroVuUnit& unit);
// The block's cycles as charged, after the "EECycleRate" rounding on VU0.
uint32_t mVUChargedCycles(const MicroVuUnit& unit, uint32_t cycles);
void mVUEmitCycleCheck(MicroVuUnit& unit, const MvuFlagCycles& flagCycles);
// Loads the registers the block's first pairs read (and the VF registers they write in part) into
// the register cache while it has room, from the current pair on for at most endCount words.
void mVUPreloadRegisters(MicroVuUnit& unit, uint32_t endCount);
void mVUEmitPair(MicroVuUnit& unit);

enum MvuExitMode : int
{
  // Leave: a budget exit or an M-bit stop.
  kMvuExitLeave = 0,
  // End of the program.
  kMvuExitEnd = 1,
  // End of the program; the caller stores TPC and jumps.
  kMvuExitEndNoJump = 2,
  // Write back only.
  kMvuExitWriteBack = 3,
};
void mVUEmitProgramExit(MicroVuUnit& unit, const MvuFlagCycles& flagCycles, int mode);
// The stop after a pair with the T-bit when FBRST's TE bit of the unit is set, ending the program
// at the next pair; the exit itself as mVUEmitProgramExit's modes 1 and 2 with the cache kept.
void mVUEmitTBitStop(MicroVuUnit& unit, const MvuFlagCycles& flagCycles);
void mVUEmitTBitExit(MicroVuUnit& unit, const MvuFlagCycles& flagCycles, int mode);
// The T-bit's FBRST test: a jump past the stop when TE is clear, then the stop's VPU-STAT and run
// flags (not under the VU1 thread). The caller points the jump past its stop.
x86Emitter::ForwardJump mVUEmitTBitTest(MicroVuUnit& unit);
// Before control passes to another block: the cache flushed, the flag instances the block's
// end state expects put in place, and Q/P back to instance 0.
void mVUPrepareBranch(MicroVuUnit& unit, const MvuFlagCycles& flagCycles);
// Continue in the block for `target` (byte address) and the current end state.
void mVULinkBlock(MicroVuUnit& unit, uint32_t target);
