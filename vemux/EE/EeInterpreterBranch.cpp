// The branch and jump bodies and the branch mechanism behind them: the delay slot, the idle-loop
// skip, the commit of the block's cycles and the event test.
#include "vemux/EE/EeInterpreter.h"
#include "vemux/EE/EeInterpreterBodies.h"
#include "vemux/EE/EeInterpreterFields.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/EE/VtlbGoemon.h"

namespace {

using namespace EeInterpreter;

constexpr uint32_t kBiosIdleLoop = 0x81FC0;
constexpr uint32_t kIdleLoopSpan = 39;

// A loop back to the same target counts as idle at the BIOS's idle loop, or when it is at most
// ten words of zeros (no-ops) up to the branch's delay slot.
bool IsIdleLoop(uint32_t target)
{
  if (target == kBiosIdleLoop)
    return true;
  const uint32_t end = eeCpuRegs.pc;
  if (end - target > kIdleLoopSpan)
    return false;
  for (uint32_t address = target; address != end; address += 4)
  {
    bool valid = false;
    if (vtlbPeek32(address, &valid) != 0 || !valid)
      return false;
  }
  return true;
}

// Time jumps to the next event instead of spinning through the loop. Out of line, so the branch's
// usual path calls nothing of the host's convention.
__attribute__((noinline)) VEMUX_JIT_CALL void SkipIdleLoop(uint32_t target)
{
  intCommitBlockCycles();
  if (!IsIdleLoop(target))
    return;
  if (eeCycleDistance(eeCpuRegs.cycle, eeCpuRegs.nextEventAt) > 0)
    eeCpuRegs.cycle = eeCpuRegs.nextEventAt;
  else
    eeCpuRegs.nextEventAt = eeCpuRegs.cycle;
}

bool InterpreterActive()
{
  return activeEeCpu == &EeInterpreterProvider;
}

VEMUX_JIT_CALL void BranchTo(uint32_t target, bool shared)
{
  eeCpuRegs.inDelaySlot = 1;
  intStepInstruction();
  // An exception in the delay slot cleared the flag and moved `pc` to its vector.
  if (eeCpuRegs.inDelaySlot)
  {
    if (target == intLastBranchTarget && InterpreterActive() && g_emulator_config.Speedhacks.WaitLoop)
      SkipIdleLoop(target);
    intLastBranchTarget = target;
    eeCpuRegs.pc = target;
    eeCpuRegs.inDelaySlot = 0;
  }
  if (shared && !InterpreterActive())
    return;
  intCommitBlockCycles();
  intRunEventTest();
}

uint32_t BranchTarget()
{
  return eeCpuRegs.pc + static_cast<uint32_t>(SignedImmediate() * 4);
}

// The address after the delay slot, zero-extended.
uint64_t ReturnAddress()
{
  return static_cast<uint64_t>(eeCpuRegs.pc + 4);
}

void Branch(bool taken)
{
  if (taken)
    intBranchTo(BranchTarget());
}

void BranchOrTest(bool taken)
{
  if (taken)
    intBranchTo(BranchTarget());
  else
    intRunEventTest();
}

// Not taken, the delay slot is skipped.
void BranchLikely(bool taken)
{
  if (taken)
  {
    intBranchTo(BranchTarget());
    return;
  }
  eeCpuRegs.pc += 4;
  intRunEventTest();
}

int64_t RsSigned()
{
  return static_cast<int64_t>(Rs64());
}

__attribute__((noinline)) VEMUX_JIT_CALL void UnloadGoemonTlb()
{
  GoemonUnloadTlb(eeCpuRegs.gpr[4].u32[0]);
}

__attribute__((noinline)) VEMUX_JIT_CALL void PreloadGoemonTlb()
{
  GoemonPreloadTlb();
}

} // namespace

VEMUX_JIT_CALL void intBranchTo(uint32_t target)
{
  BranchTo(target, false);
}

VEMUX_JIT_CALL void intBranchToShared(uint32_t target)
{
  BranchTo(target, true);
}

VEMUX_JIT_CALL void EeInterpreter::CoprocessorBranch(bool taken, bool likely)
{
  if (taken)
    intBranchToShared(BranchTarget());
  else if (likely)
    eeCpuRegs.pc += 4;
}

VEMUX_JIT_CALL void EeInterpreter::J()
{
  intBranchTo((eeCpuRegs.pc & 0xF0000000) | ((eeCpuRegs.code & 0x03FFFFFF) << 2));
}

VEMUX_JIT_CALL void EeInterpreter::JAL()
{
  const uint32_t target = (eeCpuRegs.pc & 0xF0000000) | ((eeCpuRegs.code & 0x03FFFFFF) << 2);
  if (g_emulator_config.Gamefixes.GoemonTlb && target == 0x3563B8)
    UnloadGoemonTlb();
  WriteGpr(31, ReturnAddress());
  intBranchTo(target);
}

VEMUX_JIT_CALL void EeInterpreter::JR()
{
  const uint32_t target = Rs32();
  if (g_emulator_config.Gamefixes.GoemonTlb && (target == 0x35060C || target == 0x33AD48))
    PreloadGoemonTlb();
  intBranchTo(target);
}

VEMUX_JIT_CALL void EeInterpreter::JALR()
{
  const uint32_t target = Rs32();
  WriteGpr(RdField(), ReturnAddress());
  intBranchTo(target);
}

VEMUX_JIT_CALL void EeInterpreter::BEQ()
{
  BranchOrTest(Rs64() == Rt64());
}

VEMUX_JIT_CALL void EeInterpreter::BNE()
{
  BranchOrTest(Rs64() != Rt64());
}

VEMUX_JIT_CALL void EeInterpreter::BLEZ()
{
  Branch(RsSigned() <= 0);
}

VEMUX_JIT_CALL void EeInterpreter::BGTZ()
{
  Branch(RsSigned() > 0);
}

VEMUX_JIT_CALL void EeInterpreter::BLTZ()
{
  Branch(RsSigned() < 0);
}

VEMUX_JIT_CALL void EeInterpreter::BGEZ()
{
  Branch(RsSigned() >= 0);
}

VEMUX_JIT_CALL void EeInterpreter::BLTZAL()
{
  const bool taken = RsSigned() < 0;
  WriteGpr(31, ReturnAddress());
  Branch(taken);
}

VEMUX_JIT_CALL void EeInterpreter::BGEZAL()
{
  const bool taken = RsSigned() >= 0;
  WriteGpr(31, ReturnAddress());
  Branch(taken);
}

VEMUX_JIT_CALL void EeInterpreter::BEQL()
{
  BranchLikely(Rs64() == Rt64());
}

VEMUX_JIT_CALL void EeInterpreter::BNEL()
{
  BranchLikely(Rs64() != Rt64());
}

VEMUX_JIT_CALL void EeInterpreter::BLEZL()
{
  BranchLikely(RsSigned() <= 0);
}

VEMUX_JIT_CALL void EeInterpreter::BGTZL()
{
  BranchLikely(RsSigned() > 0);
}

VEMUX_JIT_CALL void EeInterpreter::BLTZL()
{
  BranchLikely(RsSigned() < 0);
}

VEMUX_JIT_CALL void EeInterpreter::BGEZL()
{
  BranchLikely(RsSigned() >= 0);
}

VEMUX_JIT_CALL void EeInterpreter::BLTZALL()
{
  const bool taken = RsSigned() < 0;
  WriteGpr(31, ReturnAddress());
  BranchLikely(taken);
}

VEMUX_JIT_CALL void EeInterpreter::BGEZALL()
{
  const bool taken = RsSigned() >= 0;
  WriteGpr(31, ReturnAddress());
  BranchLikely(taken);
}
