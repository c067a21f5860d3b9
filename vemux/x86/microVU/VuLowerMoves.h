// The move lower instructions between VF registers, between VF and VI registers, and from the
// VIF's TOP and ITOP registers into VI registers.
#pragma once

#include "vemux/x86/microVU/MicroVuAnalysis.h"

void mVU_MOVE(MicroVuUnit& unit, int pass);
void mVU_MR32(MicroVuUnit& unit, int pass);
void mVU_MTIR(MicroVuUnit& unit, int pass);
void mVU_MFIR(MicroVuUnit& unit, int pass);
// VI = VIF1's TOP (nothing on VU0); VI = the unit's VIF's ITOP, 8 bits on VU0 and 10 on VU1.
void mVU_XTOP(MicroVuUnit& unit, int pass);
void mVU_XITOP(MicroVuUnit& unit, int pass);
