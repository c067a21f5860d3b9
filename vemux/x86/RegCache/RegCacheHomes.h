// Where each kind of guest register lives, and the usage byte the record of the instruction
// being compiled holds for it.
#pragma once

#include "common/emitter/Address.h"

#include <cstdint>

// The home of a general-register entry (kinds 1-6) as an operand of `size` bytes; an index
// outside the kind's register file stops the program.
x86Emitter::MemOperand regCacheX86Home(int kind, int index, int size);
// The home of an XMM entry of kinds 1 and 6-8 (nothing for other kinds: null); `size` as above.
x86Emitter::MemOperand regCacheXmmHome(int kind, int index, int size);
// The usage byte of a guest register of kind 1 (GPR), 3 (VI), 6 (FPR, 7 the accumulator) or 8
// (VF) in the current record; 0 without a record or for other kinds.
uint8_t regCacheUsage(int kind, int index);
