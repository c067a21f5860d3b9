// What the IOP's instruction generators share: the fields of the instruction being compiled, the
// host register views and the homes of IOP registers in the register file.
#pragma once

#include "vemux/x86/IOP/IopRecompiler.h"
#include "vemux/x86/CompileState.h"
#include "vemux/x86/RegCache/RegCache.h"
#include "vemux/x86/RegCache/RegCacheHomes.h"

#include "common/emitter/Emitter.h"
#include "vemux/IOP/IopRegisters.h"

namespace IopRecFields {

inline uint32_t Code()
{
  return iopCpuRegs.code;
}
inline int Rs()
{
  return (Code() >> 21) & 31;
}
inline int Rt()
{
  return (Code() >> 16) & 31;
}
inline int Rd()
{
  return (Code() >> 11) & 31;
}
inline int Sa()
{
  return (Code() >> 6) & 31;
}
inline uint32_t Imm()
{
  return Code() & 0xFFFF;
}
inline uint32_t Simm()
{
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(Code() & 0xFFFF)));
}

inline x86Emitter::RegOperand R32(int reg)
{
  return x86Emitter::RegOperand{4, reg};
}
inline x86Emitter::RegOperand Low8(int reg)
{
  return x86Emitter::ViewAs(x86Emitter::RegOperand{8, reg}, 1);
}
inline x86Emitter::MemOperand Home(int gpr)
{
  return regCacheX86Home(AllocIopGpr, gpr, 4);
}
inline uint32_t Const(int gpr)
{
  return iopRecConstValues[gpr];
}

// Operations on a 32-bit destination from a register's value: its host register when the word has
// it valid, else its home.
inline void MovFrom(x86Emitter::RegOperand to, bool valid, int host, int gpr)
{
  if (valid)
  {
    if (host != to.id)
      x86Emitter::EmitMovRegReg(to, R32(host));
  }
  else
  {
    x86Emitter::EmitMovRegMem(to, Home(gpr));
  }
}
inline void AluFrom(const x86Emitter::AluGroup& kind, x86Emitter::RegOperand to, bool valid, int host, int gpr)
{
  if (valid)
    x86Emitter::EmitAluRegReg(kind, to, R32(host));
  else
    x86Emitter::EmitAluRegMem(kind, to, Home(gpr));
}

} // namespace IopRecFields
