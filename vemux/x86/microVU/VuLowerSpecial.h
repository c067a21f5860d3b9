// The lower instructions of the divide unit (result in Q), the elementary function unit (result
// in P, VU1 only) and the random-number register R.
#pragma once

#include "vemux/x86/microVU/MicroVuAnalysis.h"

void mVU_DIV(MicroVuUnit& unit, int pass);
void mVU_SQRT(MicroVuUnit& unit, int pass);
void mVU_RSQRT(MicroVuUnit& unit, int pass);
void mVU_WAITQ(MicroVuUnit& unit, int pass);

void mVU_ESADD(MicroVuUnit& unit, int pass);
void mVU_ERSADD(MicroVuUnit& unit, int pass);
void mVU_ELENG(MicroVuUnit& unit, int pass);
void mVU_ERLENG(MicroVuUnit& unit, int pass);
void mVU_EATANxy(MicroVuUnit& unit, int pass);
void mVU_EATANxz(MicroVuUnit& unit, int pass);
void mVU_ESUM(MicroVuUnit& unit, int pass);
void mVU_ERCPR(MicroVuUnit& unit, int pass);
void mVU_ESQRT(MicroVuUnit& unit, int pass);
void mVU_ERSQRT(MicroVuUnit& unit, int pass);
void mVU_ESIN(MicroVuUnit& unit, int pass);
void mVU_EATAN(MicroVuUnit& unit, int pass);
void mVU_EEXP(MicroVuUnit& unit, int pass);
void mVU_WAITP(MicroVuUnit& unit, int pass);
void mVU_MFP(MicroVuUnit& unit, int pass);

void mVU_RINIT(MicroVuUnit& unit, int pass);
void mVU_RGET(MicroVuUnit& unit, int pass);
void mVU_RNEXT(MicroVuUnit& unit, int pass);
void mVU_RXOR(MicroVuUnit& unit, int pass);
