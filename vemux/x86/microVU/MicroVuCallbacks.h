// Host functions that generated VU micro code calls at run time.
#pragma once

#include "common/emitter/JitCall.h"

#include <cstdint>

// Sends the GS packet at VU1 data quadword (address & 0x3FF) to PATH1 at once.
void VEMUX_JIT_CALL mVUXgkickTransfer(uint32_t address);
// Moves the XGKICK transfer in flight on by its cycle credit, or all of it with `flush`.
void VEMUX_JIT_CALL mVUXgkickStep(bool flush);
// Zero the unit's saved pipeline state unless its programs are marked for re-checking.
void VEMUX_JIT_CALL mVUResetSavedState0();
void VEMUX_JIT_CALL mVUResetSavedState1();
// Blocks until the VU1 thread has consumed every queued command.
void VEMUX_JIT_CALL mVUWaitVu1Thread();
