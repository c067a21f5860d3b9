// The lower instructions that move data between the VF/VI registers and VU data memory, and the
// address rule they share.
#pragma once

#include "common/emitter/Address.h"
#include "vemux/x86/microVU/MicroVuAnalysis.h"

// Turns the quadword index in EAX into the operand of that quadword of the unit's data memory
// (EAX and RCX change): VU1 wraps at 1024 quadwords; VU0 wraps at 256 and reaches VU1's VF and VI
// slots with bit 10 set, waiting for the VU1 thread first when it runs.
x86Emitter::MemOperand mVUWrapAddress(MicroVuUnit& unit, int size);

// VF lanes from / to imm11(VI) and, with the step forms, from (VI++) / (--VI).
void mVU_LQ(MicroVuUnit& unit, int pass);
void mVU_SQ(MicroVuUnit& unit, int pass);
void mVU_LQI(MicroVuUnit& unit, int pass);
void mVU_LQD(MicroVuUnit& unit, int pass);
void mVU_SQI(MicroVuUnit& unit, int pass);
void mVU_SQD(MicroVuUnit& unit, int pass);
// The low 16 bits of one lane into a VI register; a VI value zero-extended into the dest lanes.
void mVU_ILW(MicroVuUnit& unit, int pass);
void mVU_ISW(MicroVuUnit& unit, int pass);
void mVU_ILWR(MicroVuUnit& unit, int pass);
void mVU_ISWR(MicroVuUnit& unit, int pass);
