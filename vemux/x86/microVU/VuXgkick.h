// XGKICK on VU1: the packet at VI[is] to PATH1, delayed to the pair the analysis finds it due at,
// or streamed 8 bytes a cycle while the program runs with "XgKickHack" on. VU0 has no XGKICK.
#pragma once

#include "vemux/x86/microVU/MicroVuAnalysis.h"

void mVU_XGKICK(MicroVuUnit& unit, int pass);
// The streamed kick's timing code: a transfer in flight gains `cycles` - 1 cycles of credit and
// moves on (all of it with `flush`), then one more cycle. Emits nothing with the fix off or on VU0.
void mVUEmitKickTiming(MicroVuUnit& unit, uint32_t cycles, bool flush);
// The delayed kick falling due: the packet at the saved VI value goes out whole.
void mVUEmitKickTransfer(MicroVuUnit& unit);
