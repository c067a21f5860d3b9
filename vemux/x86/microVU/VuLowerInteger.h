// The integer lower instructions: VI arithmetic on 32-bit host registers whose low 16 bits the
// register cache stores.
#pragma once

#include "vemux/x86/microVU/MicroVuAnalysis.h"


// id = is op it.
void mVU_IADD(MicroVuUnit& unit, int pass);
void mVU_ISUB(MicroVuUnit& unit, int pass);
void mVU_IAND(MicroVuUnit& unit, int pass);
void mVU_IOR(MicroVuUnit& unit, int pass);
// it = is + imm5 / + imm15 / - imm15.
void mVU_IADDI(MicroVuUnit& unit, int pass);
void mVU_IADDIU(MicroVuUnit& unit, int pass);
void mVU_ISUBIU(MicroVuUnit& unit, int pass);
