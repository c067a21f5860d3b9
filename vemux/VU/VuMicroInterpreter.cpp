// The micro-mode interpreter: one instruction pair per step with the FMAC, FDIV, EFU and IALU
// pipeline model, the stalls it derives from the register-use records, the write-back rules of a
// pair, branch delay, and the E-bit, D-bit and T-bit ends; and the execution slice around it.
#include "vemux/VU/VuMicro.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/VIF/VifState.h"
#include "vemux/VU/VuPipelines.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuTables.h"
#include "vemux/VU/VuThread.h"
#include "vemux/VU/VuXgkick.h"

#include "common/Logger.h"

#include <cstring>
#include <utility>
#include <xmmintrin.h>

namespace {

// Upper-word control bits.
constexpr uint32_t kIBit = 1u << 31;
constexpr uint32_t kEBit = 1u << 30;
constexpr uint32_t kMBit = 1u << 29;
constexpr uint32_t kDBit = 1u << 28;
constexpr uint32_t kTBit = 1u << 27;

// While alive, MXCSR holds the unit's control word; the caller's comes back on every way out.
class ScopedVuFpControl
{
public:
  explicit ScopedVuFpControl(int unit) : m_saved(_mm_getcsr())
  {
    const auto& cpu = g_emulator_config.Cpu;
    _mm_setcsr((unit == 0 ? cpu.VU0FPCR : cpu.VU1FPCR).bitmask);
  }
  ~ScopedVuFpControl() { _mm_setcsr(m_saved); }
  ScopedVuFpControl(const ScopedVuFpControl&) = delete;
  ScopedVuFpControl& operator=(const ScopedVuFpControl&) = delete;

private:
  unsigned m_saved;
};

template <int Unit>
struct UnitTables
{
  static const VuOps<64>& Upper() { return Unit == 0 ? vu0UpperTable : vu1UpperTable; }
  static const VuOps<128>& Lower() { return Unit == 0 ? vu0LowerTable : vu1LowerTable; }
  static const VuRegUseOps<64>& UpperUse() { return Unit == 0 ? vu0RegUseUpperTable : vu1RegUseUpperTable; }
  static const VuRegUseOps<128>& LowerUse() { return Unit == 0 ? vu0RegUseLowerTable : vu1RegUseLowerTable; }
};

uint32_t& Tpc(VuRegisters& regs)
{
  return vuControl(regs, VuReg::Tpc);
}

void DecreaseBackup(VuRegisters& regs, uint64_t before)
{
  const uint64_t elapsed = regs.cycle - before;
  regs.viBackupCycles = elapsed >= regs.viBackupCycles ? 0 : static_cast<uint8_t>(regs.viBackupCycles - elapsed);
}

// The D and T bits stop the unit at the end of this pair when FBRST enables them.
template <int Unit>
void CheckBreakBits(VuRegisters& regs, uint32_t upper)
{
  // On its own thread VU1 takes FBRST as its program start passed it, and a stop is posted.
  const bool on_thread = Unit == 1 && vuOnVu1Thread();
  const uint32_t fbrst = on_thread ? mtvuThread.fbrst : vuControl(vu0Regs, VuReg::Fbrst);
  const uint32_t shift = Unit == 0 ? 0 : 8;
  struct Break
  {
    uint32_t bit;
    uint32_t enable;
    uint32_t stopped;
  };
  constexpr Break kBreaks[2] = {{kDBit, 0x4, VpuStat::Vu0DStop}, {kTBit, 0x8, VpuStat::Vu0TStop}};
  for (const Break& b : kBreaks)
  {
    if ((upper & b.bit) && (fbrst & (b.enable << shift)))
    {
      vuRunState(Unit) |= b.stopped << shift;
      if (on_thread)
        mtvuThread.PostStopped();
      else
        eeRaiseIntcIrq(kVuLimits[Unit].stopIntcLine);
      regs.ebitCountdown = 1;
    }
  }
}

// Runs the lower operation of a pair after the upper one. The lower half does not run when both
// write the same VF register, or when the upper is CLIP and the lower writes the clip flag; it
// sees a VF register the upper wrote, and the clip flag next to CLIP, as they were before the
// upper ran.
template <int Unit>
void RunPair(VuRegisters& regs, uint32_t upper, uint32_t lower, const VuRegUse& upper_use, const VuRegUse& lower_use)
{
  uint32_t shared = upper_use.vfWrite;
  bool discard = false;
  VuVector old_vf{};
  if (shared != 0)
  {
    discard = lower_use.vfWrite == shared;
    if (lower_use.vfRead0 == shared || lower_use.vfRead1 == shared)
      old_vf = regs.VF[shared];
    else
      shared = 0;
  }
  bool keep_clip = false;
  uint32_t old_clip = 0;
  if (upper_use.viWrite & upper_use.viRead & VuUse::Clip)
  {
    discard = discard || (lower_use.viWrite & VuUse::Clip) != 0;
    if (lower_use.viRead & VuUse::Clip)
    {
      old_clip = vuControl(regs, VuReg::Clip);
      keep_clip = true;
    }
  }
  regs.code = upper;
  UnitTables<Unit>::Upper()[upper & 63]();
  if (discard)
    return;
  if (shared != 0)
    std::swap(regs.VF[shared], old_vf);
  if (keep_clip)
    std::swap(vuControl(regs, VuReg::Clip), old_clip);
  regs.code = lower;
  UnitTables<Unit>::Lower()[lower >> 25]();
  if (shared != 0)
    regs.VF[shared] = old_vf;
  if (keep_clip)
    vuControl(regs, VuReg::Clip) = old_clip;
}

// Enters the pair's halves into their pipelines.
void Issue(VuRegisters& regs, const VuRegUse& upper_use, const VuRegUse& lower_use)
{
  const bool fmac_pair = upper_use.pipe == VuPipe::Fmac || lower_use.pipe == VuPipe::Fmac;
  VuFmacEntry& entry = regs.fmac[regs.fmacWritePos];
  if (fmac_pair)
  {
    entry = VuFmacEntry{};
    regs.fmacCount += 1;
  }
  auto fill_flags = [&regs, &entry] {
    entry.startCycle = regs.cycle;
    entry.latency = 4;
    entry.macFlag = regs.macFlag;
    entry.statusFlag = regs.statusFlag;
    entry.clipFlag = regs.clipFlag;
  };
  if (upper_use.pipe == VuPipe::Fmac)
  {
    entry.regUpper = upper_use.vfWrite;
    entry.xyzwUpper = upper_use.vfWriteMask;
    entry.flagMask = upper_use.viWrite;
    fill_flags();
  }
  switch (lower_use.pipe)
  {
    case VuPipe::Fmac:
      entry.regLower = lower_use.vfWrite;
      entry.xyzwLower = lower_use.vfWriteMask;
      entry.flagMask |= lower_use.viWrite;
      fill_flags();
      break;
    case VuPipe::Fdiv:
      if (lower_use.viWrite & VuUse::Q)
      {
        regs.fdiv.enable = 1;
        regs.fdiv.startCycle = regs.cycle;
        regs.fdiv.latency = lower_use.cycles;
        regs.fdiv.value = regs.pendingQ.lane[0];
        regs.fdiv.statusFlag = regs.statusFlag;
      }
      break;
    case VuPipe::Efu:
      if (lower_use.viWrite & VuUse::P)
      {
        regs.efu.enable = 1;
        regs.efu.startCycle = regs.cycle;
        regs.efu.latency = lower_use.cycles;
        regs.efu.value = regs.pendingP.lane[0];
      }
      break;
    case VuPipe::Ialu:
      if (lower_use.cycles != 0)
      {
        VuIaluEntry& ialu = regs.ialu[regs.ialuWritePos];
        ialu = VuIaluEntry{};
        ialu.regMask = lower_use.viWrite;
        ialu.startCycle = regs.cycle;
        ialu.latency = lower_use.cycles;
        regs.ialuWritePos = (regs.ialuWritePos + 1) & 3;
        regs.ialuCount += 1;
      }
      break;
    default:
      break;
  }
}

// The program ends after this pair: the pipelines drain at once and the unit stops.
template <int Unit>
void EndProgram(VuRegisters& regs)
{
  regs.viBackupCycles = 0;
  vuFlushPipelines(regs);
  // On its own thread VU1 leaves the EE's registers alone and posts its end instead.
  const bool on_thread = Unit == 1 && vuOnVu1Thread();
  vuRunState(Unit) &= ~(Unit == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running);
  if (!on_thread)
    vifRegisters(Unit).stat.value &= ~VifStat::Vew;
  if (Unit == 1)
  {
    // The rest of a kick goes out at once.
    if (regs.xgkickEnabled)
      vu1XgkickTransfer(0, true);
    if (on_thread)
      mtvuThread.PostProgramEnded();
    else if (g_emulator_config.Speedhacks.vu1Instant)
      regs.xgkickLastCycle = eeCpuRegs.cycle;
  }
}

// The pipelines retire what has completed by now; on VU1 a running kick sends what the cycles
// since its last slice allow.
template <int Unit>
void Advance(VuRegisters& regs)
{
  vuAdvancePipelines(regs);
  if (Unit == 1 && regs.xgkickEnabled)
    vu1XgkickTransfer(static_cast<int32_t>(regs.cycle - regs.xgkickLastCycle - 1), false);
}

// One instruction pair at TPC (a byte address).
template <int Unit>
void Step(VuRegisters& regs)
{
  if (Unit == 0)
    Tpc(regs) &= kVuLimits[0].tpcMask;
  regs.cycle += 1;
  const uint64_t before = regs.cycle - 1;
  uint32_t pair[2];
  std::memcpy(pair, regs.microMem + Tpc(regs), sizeof(pair));
  const uint32_t lower = pair[0];
  const uint32_t upper = pair[1];
  Tpc(regs) += 8;

  if (upper & kEBit)
    regs.ebitCountdown = 2;
  if (Unit == 0 && (upper & kMBit))
    regs.execFlags |= kExecMBit;
  CheckBreakBits<Unit>(regs, upper);

  regs.code = upper;
  VuRegUse upper_use{};
  UnitTables<Unit>::UpperUse()[upper & 63](&upper_use);
  if (upper_use.pipe == VuPipe::Fmac)
    vuStallForFmacReads(regs, upper_use);

  VuRegUse lower_use{};
  if (upper & kIBit)
  {
    Advance<Unit>(regs);
    DecreaseBackup(regs, before);
    regs.code = upper;
    UnitTables<Unit>::Upper()[upper & 63]();
    // The upper operation of this pair still reads the old I.
    vuControl(regs, VuReg::I) = lower;
  }
  else
  {
    regs.code = lower;
    UnitTables<Unit>::LowerUse()[lower >> 25](&lower_use);
    vuStallLower(regs, lower_use);
    Advance<Unit>(regs);
    DecreaseBackup(regs, before);
    RunPair<Unit>(regs, upper, lower, upper_use, lower_use);
  }

  Issue(regs, upper_use, lower_use);

  if (regs.branchCountdown != 0 && --regs.branchCountdown == 0)
  {
    Tpc(regs) = regs.branchTarget;
    if (regs.takeDelayBranch == 1)
    {
      // The branch taken in the delay slot runs one pair at the first target.
      if (Unit == 0)
        LogVerboseWarning("VU0 - Branch/Jump in Delay Slot");
      regs.branchCountdown = 1;
      regs.branchTarget = regs.delayBranchTarget;
      regs.takeDelayBranch = 0;
    }
  }
  if (regs.ebitCountdown != 0 && --regs.ebitCountdown == 0)
    EndProgram<Unit>(regs);
  if (upper_use.pipe == VuPipe::Fmac || lower_use.pipe == VuPipe::Fmac)
    regs.fmacWritePos = (regs.fmacWritePos + 1) & 3;
}

// VU0's cycle count scaled by the EE cycle rate, as the EE's own count is.
uint64_t ScaledCycles(uint64_t ran)
{
  const int rate = g_emulator_config.Speedhacks.EECycleRate;
  if (rate == 0 || (rate > 0 && g_emulator_config.Gamefixes.VUSync))
    return ran;
  static constexpr float kMultipliers[4] = {2.0f, 1.6666667f, 1.3333333f, 1.0f};
  static constexpr float kDivisors[3] = {1.3f, 1.8f, 3.0f};
  const int64_t low = static_cast<int64_t>(ran & 0xFFFFFFFFu);
  const int k = static_cast<int>(rate < low ? rate : low);
  const float cycles = static_cast<float>(ran);
  return static_cast<uint64_t>(k <= 0 ? cycles * kMultipliers[k + 3] : cycles / kDivisors[k - 1]);
}

} // namespace

BaseVUmicroCPU::~BaseVUmicroCPU() = default;

template <int Unit>
const char* InterpVU<Unit>::ShortLabel() const
{
  return Unit == 0 ? "intVU0" : "intVU1";
}

template <int Unit>
const char* InterpVU<Unit>::LongLabel() const
{
  return Unit == 0 ? "VU0 Interpreter" : "VU1 Interpreter";
}

template <int Unit>
void InterpVU<Unit>::ResetUnit()
{
  LogVerboseWarning(Unit == 0 ? "VU0 Int Reset" : "VU1 Int Reset");
  VuRegisters& regs = vuRegisterFiles[Unit];
  regs.fmacReadPos = regs.fmacWritePos = regs.fmacCount = 0;
  regs.ialuReadPos = regs.ialuWritePos = regs.ialuCount = 0;
}

template <int Unit>
void InterpVU<Unit>::SetStartAddress(uint32_t address)
{
  vuRegisterFiles[Unit].startPC = address;
}

template <int Unit>
void InterpVU<Unit>::ExecuteCycles(uint32_t cycles)
{
  VuRegisters& regs = vuRegisterFiles[Unit];
  ScopedVuFpControl control(Unit);
  const uint32_t running = Unit == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running;
  const bool on_thread = Unit == 1 && vuOnVu1Thread();
  const uint32_t& run_state = vuRunState(Unit);
  Tpc(regs) *= 8;
  if (Unit == 0)
    regs.execFlags &= ~kExecMBit;
  const uint64_t start = regs.cycle;
  if (cycles > 0)
  {
    while (regs.cycle - start < cycles)
    {
      if (!(run_state & running))
      {
        // A stopped unit still takes its pending branch, so that TPC names where it resumes.
        const bool take = Unit == 0 ? regs.branchCountdown != 0 : regs.branchCountdown == 1;
        if (take)
        {
          Tpc(regs) = regs.branchTarget;
          regs.branchCountdown = 0;
        }
        break;
      }
      if (Unit == 0 && (regs.execFlags & kExecMBit))
        break;
      if (Unit == 1)
        Tpc(regs) &= kVuLimits[1].tpcMask;
      Step<Unit>(regs);
    }
  }
  Tpc(regs) /= 8;
  if (Unit == 0)
    regs.cycle = start + ScaledCycles(regs.cycle - start);
  if (!on_thread)
    regs.eeCycleLead = regs.cycle - eeCpuRegs.cycle + 1;
}

template <int Unit>
void InterpVU<Unit>::StepOnce()
{
  VuRegisters& regs = vuRegisterFiles[Unit];
  ScopedVuFpControl control(Unit);
  if (Unit == 1)
    Tpc(regs) &= kVuLimits[1].tpcMask;
  Step<Unit>(regs);
}

template class InterpVU<0>;
template class InterpVU<1>;

InterpVU0 vu0Interpreter;
InterpVU1 vu1Interpreter;
BaseVUmicroCPU* activeVu0Cpu = &vu0Interpreter;
BaseVUmicroCPU* activeVu1Cpu = &vu1Interpreter;
