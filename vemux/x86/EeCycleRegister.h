// While generated EE code runs, R15 holds the EE's cycle counter less nextEventAt: negative while
// no event is due. A block end adds its cycles to the register, and the sign of the sum is the
// event test, so neither the count nor the deadline goes through memory on the way from each block
// to the next. Before every call out of the code (the callee may read the count, add to it or move
// the deadline) and wherever the code leaves for the dispatch stubs, the register becomes the count
// and is written to eeCpuRegs.cycle; after each call, and wherever the stubs enter compiled code,
// it is taken back as eeCpuRegs.cycle - nextEventAt. The deadline therefore moves only on the EE's
// own thread, inside such a call. R15 is kept by calls in either convention, and no allocator
// hands it out.
#pragma once

#include "common/emitter/Address.h"
#include "common/emitter/Calls.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/InstructionKinds.h"
#include "common/emitter/Registers.h"
#include "vemux/EE/EeRegisters.h"

inline constexpr x86Emitter::RegOperand kEeCycleReg = x86Emitter::R15;

inline x86Emitter::MemOperand eeCycleInMemory()
{
  x86Emitter::MemOperand cycle = x86Emitter::MakeMemAtPointer(&eeCpuRegs.cycle);
  cycle.access_size = 8;
  return cycle;
}

inline x86Emitter::MemOperand eeNextEventInMemory()
{
  x86Emitter::MemOperand next = x86Emitter::MakeMemAtPointer(&eeCpuRegs.nextEventAt);
  next.access_size = 8;
  return next;
}

// The register as the count, written out: it holds the count until eeEmitCycleLoad.
inline void eeEmitCycleStore()
{
  x86Emitter::EmitAluRegMem(x86Emitter::kAdd, kEeCycleReg, eeNextEventInMemory());
  x86Emitter::EmitMovMemReg(eeCycleInMemory(), kEeCycleReg);
}

inline void eeEmitCycleLoad()
{
  x86Emitter::EmitMovRegMem(kEeCycleReg, eeCycleInMemory());
  x86Emitter::EmitAluRegMem(x86Emitter::kSub, kEeCycleReg, eeNextEventInMemory());
}

// The count from the register's value, and the register's value for the count, as host code
// sees them.
inline uint64_t eeCycleFromRegister(uint64_t value)
{
  return value + eeCpuRegs.nextEventAt;
}

inline uint64_t eeCycleRegisterValue()
{
  return eeCpuRegs.cycle - eeCpuRegs.nextEventAt;
}

// Sets the bracket that writes the register out before every call emitted and takes it back after,
// for the scope's lifetime (the code of one EE block or of a patch made for one).
class EeCycleBracketScope
{
public:
  EeCycleBracketScope() : m_previous(x86Emitter::CurrentCallBracket()) { x86Emitter::SetCallBracket(&kBracket); }
  ~EeCycleBracketScope() { x86Emitter::SetCallBracket(m_previous); }
  EeCycleBracketScope(const EeCycleBracketScope&) = delete;
  EeCycleBracketScope& operator=(const EeCycleBracketScope&) = delete;

private:
  static constexpr x86Emitter::CallBracket kBracket = {eeEmitCycleStore, eeEmitCycleLoad};
  const x86Emitter::CallBracket* m_previous;
};
