// The guest registers a hook reads and writes, by the o32 convention.
#pragma once

#include "vemux/IOP/IopRegisters.h"

#include <cstdint>

namespace IopHle {

inline uint32_t& V0()
{
  return iopCpuRegs.gpr[2];
}
inline uint32_t A0()
{
  return iopCpuRegs.gpr[4];
}
inline uint32_t A1()
{
  return iopCpuRegs.gpr[5];
}
inline uint32_t A2()
{
  return iopCpuRegs.gpr[6];
}
inline uint32_t A3()
{
  return iopCpuRegs.gpr[7];
}
inline uint32_t Sp()
{
  return iopCpuRegs.gpr[29];
}

inline void ReturnToCaller()
{
  iopCpuRegs.pc = iopCpuRegs.gpr[31];
}

// Completes the guest call with `result` in v0.
inline int32_t Complete(int32_t result)
{
  V0() = static_cast<uint32_t>(result);
  ReturnToCaller();
  return 1;
}

} // namespace IopHle
