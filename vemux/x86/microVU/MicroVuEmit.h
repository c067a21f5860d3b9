// Operand helpers shared by the unit's code generators.
#pragma once

#include "common/emitter/Address.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/Registers.h"

// A sized operand at a host address.
inline x86Emitter::MemOperand mvuMem(const void* address, int size)
{
  x86Emitter::MemOperand mem = x86Emitter::MakeMemAtPointer(address);
  mem.access_size = size;
  return mem;
}

// A sized operand at a host address at any distance, such as VU memory: RCX is loaded with the
// address when neither a 32-bit displacement nor the code base reaches it.
inline x86Emitter::MemOperand mvuFarMem(const void* address, int size)
{
  using namespace x86Emitter;
  MemOperand mem = MakeMemOperand(RebaseAddress(RCX, address, MakeAbsoluteAddress(0)));
  mem.access_size = size;
  return mem;
}

// The four status-flag instances live in R12D-R15D while generated code runs.
inline const x86Emitter::RegOperand kMvuStatusRegs[4] = {x86Emitter::R12D, x86Emitter::R13D, x86Emitter::R14D,
                                                         x86Emitter::R15D};

inline x86Emitter::RegOperand mvuXmm(int index)
{
  return x86Emitter::RegOperand{16, index};
}

// Exactly one of the lanes x = 8, y = 4, z = 2, w = 1.
inline bool mvuSingleLane(int mask)
{
  return mask == 8 || mask == 4 || mask == 2 || mask == 1;
}
