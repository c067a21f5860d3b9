// VU0 macro mode: the COP2 operations the EE executes one at a time on vu0Regs, each publishing
// its results at once, and the tables the COP2 dispatch reaches them through.
#pragma once

#include "vemux/VU/VuTables.h"

// By bits 0-5 of the COP2 word: the vector operations, the integer operations and the two micro
// calls; entries 0x3C-0x3F lead to the extended table.
extern const VuOps<64> cop2FunctionTable;
// By (bits 6-10) x 4 + bits 0-1.
extern const VuOps<128> cop2ExtendedTable;
