// The trap, BREAK and SYSCALL bodies, the instructions that do nothing here, the COP2 instructions
// that VU0 executes, and the bodies of the unknown records.
#include "vemux/EE/EeInterpreterBodies.h"
#include "vemux/EE/EeInterpreterFields.h"

#include "vemux/EE/EeBiosCalls.h"
#include "vemux/EE/EeExceptions.h"
#include "vemux/EE/EeUnitLinks.h"

#include "common/Logger.h"

namespace {

using namespace EeInterpreter;

__attribute__((noinline)) VEMUX_JIT_CALL void TakeTrap()
{
  LogWarning("Trap exception at 0x%08x", eeCpuRegs.pc - 4);
  RaiseAtInstruction(kEeExceptionTrap);
}

// Compilers emit traps for checks that seldom fire; the taken path is out of line.
void Trap(bool condition)
{
  if (condition)
    TakeTrap();
}

int64_t Signed(uint64_t value)
{
  return static_cast<int64_t>(value);
}

uint64_t Immediate()
{
  return static_cast<uint64_t>(SignedImmediate());
}

// v1's low byte, negated as a byte when its low word is negative: -2 and 0x102 both ask for call 2.
uint32_t SystemCallNumber()
{
  const uint32_t v1 = eeCpuRegs.gpr[3].u32[0];
  const uint8_t low = static_cast<uint8_t>(v1);
  return static_cast<int32_t>(v1) < 0 ? static_cast<uint8_t>(0u - low) : low;
}

} // namespace

__attribute__((noinline)) VEMUX_JIT_CALL void EeInterpreter::RaiseAtInstruction(uint32_t code)
{
  eeCpuRegs.pc -= 4;
  cpuException(code, eeCpuRegs.inDelaySlot != 0);
}

VEMUX_JIT_CALL void EeInterpreter::TGE()
{
  Trap(Signed(Rs64()) >= Signed(Rt64()));
}

VEMUX_JIT_CALL void EeInterpreter::TGEU()
{
  Trap(Rs64() >= Rt64());
}

VEMUX_JIT_CALL void EeInterpreter::TLT()
{
  Trap(Signed(Rs64()) < Signed(Rt64()));
}

VEMUX_JIT_CALL void EeInterpreter::TLTU()
{
  Trap(Rs64() < Rt64());
}

VEMUX_JIT_CALL void EeInterpreter::TEQ()
{
  Trap(Rs64() == Rt64());
}

VEMUX_JIT_CALL void EeInterpreter::TNE()
{
  Trap(Rs64() != Rt64());
}

VEMUX_JIT_CALL void EeInterpreter::TGEI()
{
  Trap(Signed(Rs64()) >= SignedImmediate());
}

VEMUX_JIT_CALL void EeInterpreter::TGEIU()
{
  Trap(Rs64() >= Immediate());
}

VEMUX_JIT_CALL void EeInterpreter::TLTI()
{
  Trap(Signed(Rs64()) < SignedImmediate());
}

VEMUX_JIT_CALL void EeInterpreter::TLTIU()
{
  Trap(Rs64() < Immediate());
}

VEMUX_JIT_CALL void EeInterpreter::TEQI()
{
  Trap(Rs64() == Immediate());
}

VEMUX_JIT_CALL void EeInterpreter::TNEI()
{
  Trap(Rs64() != Immediate());
}

VEMUX_JIT_CALL void EeInterpreter::BREAK()
{
  RaiseAtInstruction(kEeExceptionBreak);
}

VEMUX_JIT_CALL void EeInterpreter::SYSCALL()
{
  if (!eeSystemCall(SystemCallNumber()))
    RaiseAtInstruction(kEeExceptionSyscall);
}

VEMUX_JIT_CALL void EeInterpreter::SYNC() {}

VEMUX_JIT_CALL void EeInterpreter::PREF() {}

VEMUX_JIT_CALL void EeInterpreter::COP2()
{
  Ee::UnitLinks().ExecuteCop2();
}

VEMUX_JIT_CALL void EeInterpreter::LQC2()
{
  Ee::UnitLinks().LoadQuadwordCop2();
}

VEMUX_JIT_CALL void EeInterpreter::SQC2()
{
  Ee::UnitLinks().StoreQuadwordCop2();
}

VEMUX_JIT_CALL void EeInterpreter::Unknown() {}

VEMUX_JIT_CALL void EeInterpreter::MMI_Unknown()
{
  LogWarning("Unknown MMI opcode called");
}

VEMUX_JIT_CALL void EeInterpreter::COP0_Unknown()
{
  LogWarning("Unknown COP0 opcode called");
}

VEMUX_JIT_CALL void EeInterpreter::COP1_Unknown()
{
  LogWarning("Unknown FPU/COP1 opcode called");
}
