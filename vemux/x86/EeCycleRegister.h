// While generated EE code runs, R15 holds the EE's cycle counter. A block end counts its cycles
// and tests for the next event in the register, so the count no longer goes through a store and a
// load of memory on the chain from each block to the next. eeCpuRegs.cycle is written from the
// register before every call out of the code (the callee may read the count or add to it) and
// wherever the code leaves for the dispatch stubs; the register is taken back after each call and
// wherever the stubs enter compiled code. R15 is kept by calls in either convention, and no
// allocator hands it out.
#pragma once

#include "common/emitter/Address.h"
#include "common/emitter/Calls.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/Registers.h"
#include "vemux/EE/EeRegisters.h"

inline constexpr x86Emitter::RegOperand kEeCycleReg = x86Emitter::R15;

inline x86Emitter::MemOperand eeCycleInMemory()
{
  x86Emitter::MemOperand cycle = x86Emitter::MakeMemAtPointer(&eeCpuRegs.cycle);
  cycle.access_size = 8;
  return cycle;
}

inline void eeEmitCycleStore()
{
  x86Emitter::EmitMovMemReg(eeCycleInMemory(), kEeCycleReg);
}

inline void eeEmitCycleLoad()
{
  x86Emitter::EmitMovRegMem(kEeCycleReg, eeCycleInMemory());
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
