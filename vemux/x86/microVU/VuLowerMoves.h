// The move lower instructions between VF registers and between VF and VI registers.
#pragma once

#include "vemux/x86/microVU/MicroVuAnalysis.h"

void mVU_MOVE(MicroVuUnit& unit, int pass);
void mVU_MR32(MicroVuUnit& unit, int pass);
void mVU_MTIR(MicroVuUnit& unit, int pass);
void mVU_MFIR(MicroVuUnit& unit, int pass);
