// The fields of the instruction word being executed.
#pragma once

#include "vemux/IOP/IopRegisters.h"

#include <cstdint>

namespace IopField {

inline uint32_t Op()
{
  return iopCpuRegs.code >> 26;
}
inline uint32_t Rs()
{
  return (iopCpuRegs.code >> 21) & 31;
}
inline uint32_t Rt()
{
  return (iopCpuRegs.code >> 16) & 31;
}
inline uint32_t Rd()
{
  return (iopCpuRegs.code >> 11) & 31;
}
inline uint32_t Sa()
{
  return (iopCpuRegs.code >> 6) & 31;
}
inline uint32_t Funct()
{
  return iopCpuRegs.code & 63;
}
inline uint32_t Imm()
{
  return iopCpuRegs.code & 0xFFFF;
}
inline uint32_t Simm()
{
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(iopCpuRegs.code & 0xFFFF)));
}
inline uint32_t Target()
{
  return iopCpuRegs.code & 0x03FFFFFF;
}

inline uint32_t RsValue()
{
  return iopCpuRegs.gpr[Rs()];
}
inline uint32_t RtValue()
{
  return iopCpuRegs.gpr[Rt()];
}

// Writes register `index` unless it is register 0.
inline void SetGpr(uint32_t index, uint32_t value)
{
  if (index != 0)
    iopCpuRegs.gpr[index] = value;
}

} // namespace IopField
