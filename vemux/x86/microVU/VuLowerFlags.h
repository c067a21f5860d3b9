// The lower instructions that read, test and set the status, MAC and clip flags through the flag
// instances the block compiler plans.
#pragma once

#include "vemux/x86/microVU/MicroVuAnalysis.h"

void mVU_FCEQ(MicroVuUnit& unit, int pass);
void mVU_FCSET(MicroVuUnit& unit, int pass);
void mVU_FCAND(MicroVuUnit& unit, int pass);
void mVU_FCOR(MicroVuUnit& unit, int pass);
void mVU_FSEQ(MicroVuUnit& unit, int pass);
void mVU_FSSET(MicroVuUnit& unit, int pass);
void mVU_FSAND(MicroVuUnit& unit, int pass);
void mVU_FSOR(MicroVuUnit& unit, int pass);
void mVU_FMEQ(MicroVuUnit& unit, int pass);
void mVU_FMAND(MicroVuUnit& unit, int pass);
void mVU_FMOR(MicroVuUnit& unit, int pass);
void mVU_FCGET(MicroVuUnit& unit, int pass);
