// The branch and jump lower instructions, the VI delay of the registers a branch reads, and the
// flag look-ahead at a block's end branch. The block ends that compare and jump are the block
// compiler's.
#pragma once

#include "vemux/x86/microVU/MicroVuAnalysis.h"

void mVU_B(MicroVuUnit& unit, int pass);
void mVU_BAL(MicroVuUnit& unit, int pass);
void mVU_JR(MicroVuUnit& unit, int pass);
void mVU_JALR(MicroVuUnit& unit, int pass);
void mVU_IBEQ(MicroVuUnit& unit, int pass);
void mVU_IBNE(MicroVuUnit& unit, int pass);
void mVU_IBLTZ(MicroVuUnit& unit, int pass);
void mVU_IBGTZ(MicroVuUnit& unit, int pass);
void mVU_IBLEZ(MicroVuUnit& unit, int pass);
void mVU_IBGEZ(MicroVuUnit& unit, int pass);

// Run by the analysis after a pair holding a branch: which flags the successors read soon, left
// in the end state's exactMatch.
void mVUBranchFlagInfo(MicroVuUnit& unit);

// The byte address a B, BAL or conditional branch at the pair of word curPc goes to.
uint32_t mVUBranchTarget(const MicroVuUnit& unit, uint32_t curPc);
// The x86 condition a conditional branch kind (3-8) takes on its tested value compared with 0.
int mVUBranchCondition(uint32_t kind);
