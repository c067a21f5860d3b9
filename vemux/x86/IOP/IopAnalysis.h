// The register-usage analysis of an IOP block: one backward step per instruction fills its usage
// record (GPR bytes 0-31, 32 HI, 33 LO, and the instruction's own read and written registers),
// from which the templates decide which values deserve a host register.
#pragma once

#include "vemux/x86/EeInstUsage.h"

// Analyses the instruction in iopCpuRegs.code. `own` is its record, `before` the record of the
// instruction before it, which the caller has just made a copy of `own`.
void iopRecAnalyseInstruction(EeInstUsage* before, EeInstUsage* own);
// The SPECIAL, COP0 and COP2-move rules of the same step.
void iopRecAnalyseSpecial(EeInstUsage* before, EeInstUsage* own);
void iopRecAnalyseCop0(EeInstUsage* before, EeInstUsage* own);
void iopRecAnalyseCop2(EeInstUsage* before, EeInstUsage* own);

// The whole pass over `count` words from `words`: record `count` is cleared (every register live
// after the block), then every record k - 1 is derived from record k. `records` holds count + 1.
void iopRecAnalyseBlock(const uint32_t* words, int count, EeInstUsage* records);
