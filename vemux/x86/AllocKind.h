// The kinds of guest register the recompilers keep in host registers. The register-usage records
// name the registers an instruction reads and writes with the same numbers (GPR, VI, FPR, VF),
// so an allocation entry's kind and index find its next use in the records directly.
#pragma once

#include <cstdint>

enum AllocKind : uint8_t
{
  // No home: scratch values of one instruction.
  AllocTemp = 0,
  // An EE GPR (32 HI, 33 LO): its low 64 bits in a general register, all 128 in an XMM register.
  AllocGpr = 1,
  // An EE FPU control register (general registers only).
  AllocFpuControl = 2,
  // A VU0 integer register VI0-VI15 (general registers only).
  AllocVuInt = 3,
  // The EE's PC write-back word (general registers only).
  AllocEePcWriteback = 4,
  // An IOP GPR (32 HI, 33 LO) (general registers only).
  AllocIopGpr = 5,
  // Kind 6 is the IOP's PC write-back word in a general register and an EE FPU register in an XMM
  // register.
  AllocIopPcWriteback = 6,
  AllocFpr = 6,
  // The EE FPU accumulator (XMM registers only).
  AllocFpAcc = 7,
  // A VU0 VF register, 32 its accumulator, 33 its I register (XMM registers only).
  AllocVuFloat = 8,
};
