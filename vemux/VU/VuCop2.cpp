#include "vemux/VU/VuCop2.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/DoNothing.h"
#include "vemux/EE/EeInterpreter.h"
#include "vemux/EE/EeInterpreterFields.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/VU/VuMacro.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/VU/VuProgramControl.h"
#include "vemux/VU/VuRegisters.h"

#include "common/Logger.h"

#include <cstring>

namespace {

uint32_t Code()
{
  return eeCpuRegs.code;
}
uint32_t Rt()
{
  return (Code() >> 16) & 31;
}
uint32_t Rd()
{
  return (Code() >> 11) & 31;
}
bool Interlock()
{
  return (Code() & 1) != 0;
}

// VU0 catches up with the EE before the EE reads or writes its registers.
void CatchUp()
{
  if (!(vpuStat() & VpuStat::Vu0Running))
    return;
  if (!eeRecompilerInUse())
    intCommitBlockCycles();
  const int32_t behind = static_cast<int32_t>(static_cast<uint32_t>(eeCpuRegs.cycle) - static_cast<uint32_t>(vu0Regs.cycle));
  if (behind >= 0)
    activeVu0Cpu->ExecuteCycles(static_cast<uint32_t>(behind));
}

void QMFC2()
{
  CatchUp();
  if (Interlock())
    vu0FinishMicroProgram();
  if (Rt() != 0)
    std::memcpy(&eeCpuRegs.gpr[Rt()], &vu0Regs.VF[Rd()], sizeof(u128));
}

void QMTC2()
{
  CatchUp();
  if (Interlock())
    cop2Interlock();
  if (Rd() != 0)
    std::memcpy(&vu0Regs.VF[Rd()], &eeCpuRegs.gpr[Rt()], sizeof(u128));
}

void CFC2()
{
  CatchUp();
  if (Interlock())
    vu0FinishMicroProgram();
  if (Rt() == 0)
    return;
  uint32_t value = vuControl(vu0Regs, static_cast<int>(Rd()));
  if (Rd() == VuReg::R)
    value &= 0x7FFFFF;
  eeCpuRegs.gpr[Rt()].s64[0] = static_cast<int32_t>(value);
}

void CTC2()
{
  CatchUp();
  if (Interlock())
    cop2Interlock();
  const uint32_t value = eeCpuRegs.gpr[Rt()].u32[0];
  const uint32_t rd = Rd();
  switch (rd)
  {
    case 0:
    case VuReg::Mac:
    case VuReg::Tpc:
    case VuReg::VpuStat:
      break;
    case VuReg::Clip:
      vu0Regs.clipFlag = value;
      vuControl(vu0Regs, VuReg::Clip) = value;
      break;
    case VuReg::R:
      vuControl(vu0Regs, VuReg::R) = (value & 0x7FFFFF) | 0x3F800000;
      break;
    case VuReg::Fbrst:
      vuControl(vu0Regs, VuReg::Fbrst) = value & 0xC0C;
      if (value & 0x1)
        LogError("fixme: VU0 Force Break");
      if (value & 0x2)
        vu0ForceReset();
      if (value & 0x100)
        LogError("fixme: VU1 Force Break");
      if (value & 0x200)
        vu1ForceReset();
      break;
    case VuReg::Cmsar1:
      vu1FinishMicroProgram(true);
      vu1StartMicroProgram(static_cast<int32_t>(value & 0xFFFF));
      break;
    default:
      vuControl(vu0Regs, static_cast<int>(rd)) = value;
      break;
  }
}

// The BC2 branches test whether VU1 runs.
template <bool WhenRunning, bool Likely>
void Branch()
{
  const bool taken = ((vpuStat() & VpuStat::Vu1Running) != 0) == WhenRunning;
  if (taken)
    LogInfo("VU0 Macro Branch");
  EeInterpreter::CoprocessorBranch(taken, Likely);
}

void BC2Dispatch()
{
  cop2BC2Table[Rt()]();
}

// A macro operation waits for VU0's micro program to end.
void Special1Dispatch()
{
  vu0FinishMicroProgram();
  cop2FunctionTable[Code() & 63]();
}

constexpr VuOps<32> Cop2Table()
{
  VuOps<32> t{};
  t.fill(DoNothing);
  t[1] = QMFC2;
  t[2] = CFC2;
  t[5] = QMTC2;
  t[6] = CTC2;
  t[8] = BC2Dispatch;
  for (int i = 16; i < 32; ++i)
    t[i] = Special1Dispatch;
  return t;
}

constexpr VuOps<32> Bc2Table()
{
  VuOps<32> t{};
  t.fill(DoNothing);
  t[0] = Branch<false, false>;
  t[1] = Branch<true, false>;
  t[2] = Branch<false, true>;
  t[3] = Branch<true, true>;
  return t;
}

// The quadword at base + offset: the low four bits are ignored, as LQ and SQ ignore them.
uint32_t QuadwordAddress()
{
  const uint32_t base = eeCpuRegs.gpr[(Code() >> 21) & 31].u32[0];
  return (base + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(Code() & 0xFFFF)))) & ~15u;
}

} // namespace

const VuOps<32> cop2Table = Cop2Table();
const VuOps<32> cop2BC2Table = Bc2Table();

void cop2CatchUpVu0()
{
  CatchUp();
}

void cop2LQC2()
{
  CatchUp();
  const u128 value = vtlbRead128(QuadwordAddress());
  if (Rt() != 0)
    std::memcpy(&vu0Regs.VF[Rt()], &value, sizeof(value));
}

void cop2SQC2()
{
  CatchUp();
  u128 value;
  std::memcpy(&value, &vu0Regs.VF[Rt()], sizeof(value));
  vtlbWrite128(QuadwordAddress(), &value);
}
