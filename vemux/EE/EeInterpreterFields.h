// The fields of the instruction in eeCpuRegs.code and the register access the interpreter bodies
// share. A body writes only the low doubleword of a general register and never register 0.
#pragma once

#include "vemux/EE/EeRegisters.h"

#include "common/emitter/JitCall.h"

#include <cstdint>

namespace EeInterpreter {

inline uint32_t RsField()
{
  return (eeCpuRegs.code >> 21) & 0x1F;
}

inline uint32_t RtField()
{
  return (eeCpuRegs.code >> 16) & 0x1F;
}

inline uint32_t RdField()
{
  return (eeCpuRegs.code >> 11) & 0x1F;
}

inline uint32_t SaField()
{
  return (eeCpuRegs.code >> 6) & 0x1F;
}

inline uint32_t ImmediateField()
{
  return eeCpuRegs.code & 0xFFFF;
}

// The immediate sign-extended to 64 bits.
inline int64_t SignedImmediate()
{
  return static_cast<int16_t>(eeCpuRegs.code & 0xFFFF);
}

inline uint64_t Rs64()
{
  return eeCpuRegs.gpr[RsField()].u64[0];
}

inline uint64_t Rt64()
{
  return eeCpuRegs.gpr[RtField()].u64[0];
}

inline uint32_t Rs32()
{
  return eeCpuRegs.gpr[RsField()].u32[0];
}

inline uint32_t Rt32()
{
  return eeCpuRegs.gpr[RtField()].u32[0];
}

inline void WriteGpr(uint32_t index, uint64_t value)
{
  if (index != 0)
    eeCpuRegs.gpr[index].u64[0] = value;
}

// A 32-bit result, sign-extended into the low doubleword.
inline uint64_t SignExtend32(uint32_t value)
{
  return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
}

// The EE's 32-bit divides into one pipeline's LO and HI doublewords, with its fixed results for a
// zero divisor and for 0x80000000 / -1.
inline void DivideSigned(uint32_t dividend, uint32_t divisor, uint64_t* lo, uint64_t* hi)
{
  const int32_t a = static_cast<int32_t>(dividend), b = static_cast<int32_t>(divisor);
  if (b == 0)
  {
    *lo = a < 0 ? 1 : ~0ull;
    *hi = SignExtend32(dividend);
  }
  else if (a == INT32_MIN && b == -1)
  {
    *lo = SignExtend32(0x80000000);
    *hi = 0;
  }
  else
  {
    *lo = SignExtend32(static_cast<uint32_t>(a / b));
    *hi = SignExtend32(static_cast<uint32_t>(a % b));
  }
}

inline void DivideUnsigned(uint32_t dividend, uint32_t divisor, uint64_t* lo, uint64_t* hi)
{
  if (divisor == 0)
  {
    *lo = ~0ull;
    *hi = SignExtend32(dividend);
    return;
  }
  *lo = SignExtend32(dividend / divisor);
  *hi = SignExtend32(dividend % divisor);
}

// A coprocessor branch: taken, it goes through intBranchToShared; a likely form not taken skips
// its delay slot (without the event test).
VEMUX_JIT_CALL void CoprocessorBranch(bool taken, bool likely);

// Steps `pc` back to the instruction and raises the exception there.
__attribute__((noinline)) VEMUX_JIT_CALL void RaiseAtInstruction(uint32_t code);

} // namespace EeInterpreter
