// The block ends of branches and jumps, and the run-time resolver of jump targets.
#pragma once

#include "common/emitter/JitCall.h"
#include "vemux/x86/microVU/MicroVuTypes.h"

// B and BAL; curPc at the branch pair.
void mVUEmitBranchEnd(MicroVuUnit& unit, const MvuFlagCycles& flagCycles);
// The conditional branches, taken when the 16-bit branchValue compared with 0 meets `condition`.
void mVUEmitConditionalEnd(MicroVuUnit& unit, const MvuFlagCycles& flagCycles, int condition);
// JR and JALR.
void mVUEmitJumpEnd(MicroVuUnit& unit, const MvuFlagCycles& flagCycles);
// The resolver call of a jump; `slot` for a branch in a branch delay slot.
void mVUEmitIndirectJump(MicroVuUnit& unit, const MvuFlagCycles& flagCycles, bool slot);

// Called from compiled code: the host address a jump to `target` (byte address) continues at,
// compiled for the jumping block's end state when missing and kept in its jump cache.
void* VEMUX_JIT_CALL mVUResolveJump0(uint32_t target, MvuBlock* block);
void* VEMUX_JIT_CALL mVUResolveJump1(uint32_t target, MvuBlock* block);

// The VU1 thread's events posted by compiled VU1 code: the program ended, a T-bit stop.
void VEMUX_JIT_CALL mVUPostVu1End();
void VEMUX_JIT_CALL mVUPostVu1TBit();
