// The steps every usage rule is made of, for one register with its own-record byte O and its
// before-record byte B. They run from the last instruction backwards, so a write ends the
// register's life before the instruction and a read starts it.
#pragma once

#include "vemux/x86/AllocKind.h"
#include "vemux/x86/EeInstUsage.h"

#include <cstdint>

namespace EeUsageOps {

inline constexpr int kHi = 32;
inline constexpr int kLo = 33;
inline constexpr int kFpAcc = 32;
inline constexpr int kVfAcc = 32;
inline constexpr int kVfI = 33;

// The instruction is the last to touch a register that nothing after it uses.
inline void MarkLastUse(uint8_t& own)
{
  if (!(own & EeUsage::Used))
    own |= EeUsage::LastUse;
}

// GPR steps; register 0 reads as zero and is never written, so nothing is recorded for it.
inline void Read64(EeInstUsage* before, EeInstUsage* own, int reg)
{
  if (reg == 0)
    return;
  MarkLastUse(own->gpr[reg]);
  before->gpr[reg] = EeUsage::Live | EeUsage::Used;
  own->gpr[reg] = (own->gpr[reg] & ~EeUsage::Xmm) | EeUsage::Used;
  recInstUsageRecord(own, AllocGpr, static_cast<uint8_t>(reg), false);
}

inline void Read128(EeInstUsage* before, EeInstUsage* own, int reg)
{
  if (reg == 0)
    return;
  MarkLastUse(own->gpr[reg]);
  before->gpr[reg] |= EeUsage::Live | EeUsage::Used | EeUsage::Xmm;
  own->gpr[reg] |= EeUsage::Used | EeUsage::Xmm;
  recInstUsageRecord(own, AllocGpr, static_cast<uint8_t>(reg), false);
}

inline void Write64(EeInstUsage* before, EeInstUsage* own, int reg)
{
  if (reg == 0)
    return;
  before->gpr[reg] &= ~(EeUsage::Live | EeUsage::Xmm | EeUsage::Used);
  MarkLastUse(own->gpr[reg]);
  own->gpr[reg] |= EeUsage::Used;
  recInstUsageRecord(own, AllocGpr, static_cast<uint8_t>(reg), true);
}

inline void Write128(EeInstUsage* before, EeInstUsage* own, int reg)
{
  if (reg == 0)
    return;
  before->gpr[reg] &= ~(EeUsage::Live | EeUsage::Used);
  MarkLastUse(own->gpr[reg]);
  own->gpr[reg] |= EeUsage::Used | EeUsage::Xmm;
  recInstUsageRecord(own, AllocGpr, static_cast<uint8_t>(reg), true);
}

// Only part of the register is written: the rest stays live before the instruction.
inline void Partial128(EeInstUsage* before, EeInstUsage* own, int reg)
{
  if (reg == 0)
    return;
  MarkLastUse(own->gpr[reg]);
  own->gpr[reg] |= EeUsage::Live | EeUsage::Used | EeUsage::Xmm;
  before->gpr[reg] |= EeUsage::Used | EeUsage::Xmm;
  recInstUsageRecord(own, AllocGpr, static_cast<uint8_t>(reg), true);
}

// FPU, VF and VI steps: one kind's bytes of both records.
inline void ReadOther(uint8_t& before, uint8_t& own, EeInstUsage* record, AllocKind kind, int reg)
{
  MarkLastUse(own);
  before |= EeUsage::Live | EeUsage::Used;
  own |= EeUsage::Used;
  recInstUsageRecord(record, kind, static_cast<uint8_t>(reg), false);
}

inline void WriteOther(uint8_t& before, uint8_t& own, EeInstUsage* record, AllocKind kind, int reg)
{
  before &= ~(EeUsage::Live | EeUsage::Used);
  MarkLastUse(own);
  own |= EeUsage::Used;
  recInstUsageRecord(record, kind, static_cast<uint8_t>(reg), true);
}

inline void ReadFpr(EeInstUsage* before, EeInstUsage* own, int reg)
{
  ReadOther(before->fpr[reg], own->fpr[reg], own, AllocFpr, reg);
}
inline void WriteFpr(EeInstUsage* before, EeInstUsage* own, int reg)
{
  WriteOther(before->fpr[reg], own->fpr[reg], own, AllocFpr, reg);
}
inline void ReadVf(EeInstUsage* before, EeInstUsage* own, int reg)
{
  ReadOther(before->vf[reg], own->vf[reg], own, AllocVuFloat, reg);
}
inline void WriteVf(EeInstUsage* before, EeInstUsage* own, int reg)
{
  WriteOther(before->vf[reg], own->vf[reg], own, AllocVuFloat, reg);
}
inline void ReadVi(EeInstUsage* before, EeInstUsage* own, int reg)
{
  ReadOther(before->vi[reg], own->vi[reg], own, AllocVuInt, reg);
}
inline void WriteVi(EeInstUsage* before, EeInstUsage* own, int reg)
{
  WriteOther(before->vi[reg], own->vi[reg], own, AllocVuInt, reg);
}

// The instruction's fields.
constexpr uint32_t Opcode(uint32_t code)
{
  return code >> 26;
}
constexpr int Rs(uint32_t code)
{
  return (code >> 21) & 31;
}
constexpr int Rt(uint32_t code)
{
  return (code >> 16) & 31;
}
constexpr int Rd(uint32_t code)
{
  return (code >> 11) & 31;
}
constexpr int Sa(uint32_t code)
{
  return (code >> 6) & 31;
}
constexpr int Funct(uint32_t code)
{
  return code & 63;
}

} // namespace EeUsageOps
