// The COP2 words that are not VU0 arithmetic: the transfers between EE GPRs and VU0's registers
// with their synchronisation, and the micro-program calls.
#include "vemux/x86/microVU/MicroVuMacro.h"

#include "common/Logger.h"
#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/VU/VuProgramControl.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/AllocKind.h"
#include "vemux/x86/CompileState.h"
#include "vemux/x86/EE/EeAnalysis.h"
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/EeCycleRegister.h"
#include "vemux/x86/EeInstUsage.h"
#include "vemux/x86/RegCache/RegCache.h"
#include "vemux/x86/RegCache/RegCacheHomes.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuEmit.h"

using namespace x86Emitter;

namespace {

// A catch-up runs VU0 only when the EE is at least this many cycles ahead.
constexpr int64_t kCatchUpThreshold = 4;

uint32_t Code()
{
  return eeCpuRegs.code;
}
int Rt()
{
  return static_cast<int>((Code() >> 16) & 31);
}
int Fd()
{
  return static_cast<int>((Code() >> 11) & 31);
}
bool Interlocked()
{
  return (Code() & 1) != 0;
}

MemOperand Vi(int slot, int size = 4)
{
  return mvuMem(&vu0Regs.VI[slot], size);
}

MemOperand GprHome(int gpr)
{
  return mvuMem(&eeCpuRegs.gpr[gpr], 16);
}

RegOperand Xmm(int xmm)
{
  return RegOperand{16, xmm};
}

bool Vu0Running()
{
  return (vpuStat() & VpuStat::Vu0Running) != 0;
}

int64_t EeLead()
{
  int64_t lead = static_cast<int64_t>(eeCpuRegs.cycle - vu0Regs.cycle);
  const auto& fixes = g_emulator_config.Gamefixes;
  if (fixes.VUSync || fixes.FullVU0Sync)
    lead -= static_cast<int64_t>(vu0Regs.eeCycleLead);
  return lead;
}

VEMUX_JIT_CALL void CatchUpVu0(uint32_t exact)
{
  if (Vu0Running() && EeLead() >= kCatchUpThreshold)
    vu0SyncToEe(exact != 0);
}

VEMUX_JIT_CALL void FinishVu0()
{
  if (Vu0Running())
    vu0FinishMicroProgram();
}

VEMUX_JIT_CALL void RunVu0ToInterlock()
{
  if (!Vu0Running())
    return;
  if (EeLead() >= kCatchUpThreshold)
    vu0SyncToEe(true);
  cop2Interlock();
}

VEMUX_JIT_CALL void CallVu0Micro(uint32_t start)
{
  vu0FinishMicroProgram();
  vu0ExecMicro(static_cast<int32_t>(start));
}

VEMUX_JIT_CALL void CallVu0MicroAtCmsar0()
{
  vu0FinishMicroProgram();
  vu0ExecMicro(static_cast<int32_t>(vuControl(vu0Regs, VuReg::Cmsar0)));
}

// FBRST: the stored value keeps bits 2, 3, 10 and 11; bits 1 and 9 reset VU0 and VU1.
VEMUX_JIT_CALL void WriteFbrst(uint32_t value)
{
  vuControl(vu0Regs, VuReg::Fbrst) = value & 0xC0C;
  if (value & 0x1)
    LogError("fixme: VU0 Force Break");
  if (value & 0x2)
    vu0ForceReset();
  if (value & 0x100)
    LogError("fixme: VU1 Force Break");
  if (value & 0x200)
    vu1ForceReset();
}

// CMSAR1: a running VU1 program is finished (its time charged to the EE), then VU1 starts at the
// written address.
VEMUX_JIT_CALL void StartVu1(uint32_t value)
{
  vu1FinishMicroProgram(true);
  vu1StartMicroProgram(static_cast<int32_t>(value & 0xFFFF));
}

// The EE cycle counter brought up to this instruction, so that VU0 runs to the right cycle.
void CommitBlockCycles()
{
  EmitAluRegImm(kAdd, kEeCycleReg, static_cast<int32_t>(recComputeBlockCycles()));
}

void FlushForVu0Call()
{
  recFlushForCall(FlushFlags::ReleaseVu0 | FlushFlags::ReleaseXmm);
}

// Without the interlock bit the transfers synchronise as the analysis asks.
void AnalysisSync()
{
  using namespace EeCop2Info;
  const uint32_t info = mVUMacroInfo();
  if (info & SyncVu0)
    mVUMacroVu0CatchUp();
  else if (info & FinishMicro)
    mVUMacroFinishVu0();
}

void TransferSync(bool isWrite)
{
  if (Interlocked())
    mVUMacroInterlockSync(isWrite);
  else
    AnalysisSync();
}

bool ReadLater(int kind, int index)
{
  return eeUsageReadLater(regCacheUsage(kind, index));
}

// Makes XMM register `xmm` the home of (kind, index), which it now holds and which is newer than
// its home; the old occupant is released first (written back, and forgotten by the VU recompiler
// when it was a VF register).
void ReassignXmm(int xmm, int kind, int index)
{
  const int old = _checkXMMreg(kind, index, 0);
  if (old >= 0 && old != xmm)
    _dropXMMreg(old);
  _setXMMregEntry(xmm, kind, index, AllocMode::Read | AllocMode::Write, true);
}

void StoreStatus()
{
  // Only the sticky bits 6-11 are written.
  if (Rt() != 0)
  {
    recLoadGPRToHost(EAX, Rt(), false);
    EmitAluRegImm(kAnd, EAX, 0xFC0);
    EmitAluMemImm(kAnd, Vi(VuReg::Status), 0x3F);
    EmitAluMemReg(kOr, Vi(VuReg::Status), EAX);
  }
  else
  {
    EmitAluMemImm(kAnd, Vi(VuReg::Status), 0x3F);
  }
  // A micro program starts from the four status instances.
  EmitMovRegMem(EDX, Vi(VuReg::Status));
  mVUMacroStatusToWorking(EAX, EDX, ECX);
  for (uint32_t& instance : vu0Regs.microStatusFlags)
    EmitMovMemReg(mvuMem(&instance, 4), EAX);
}

void StoreI()
{
  const RegOperand x = Xmm(_bindVFtoXMMreg(33, AllocMode::Write));
  if (Rt() == 0)
  {
    EmitSimdRegReg(kPxor, x, x);
    return;
  }
  recLoadGPRToHost(EAX, Rt(), false);
  EmitMovdToXmm(x, EAX);
  EmitShufps(x, x, x, 0);
}

void StoreVi(int id)
{
  const int e = _cacheVIinX86IfUsed(id, AllocMode::Write);
  recLoadGPRToHost(EAX, Rt(), false);
  if (e >= 0)
    EmitMovExtend16(kZeroExtend, RegOperand{4, e}, AX);
  else
    EmitMovMemReg(Vi(id, 2), AX);
}

} // namespace

void mVUMacroVu0CatchUp()
{
  FlushForVu0Call();
  CommitBlockCycles();
  EmitCallImmAndReg(HostFunction(CatchUpVu0), eeBlockHasCop2Interlock ? 1 : 0);
}

void mVUMacroFinishVu0()
{
  FlushForVu0Call();
  EmitCallRegArgs32(HostFunction(FinishVu0));
}

void mVUMacroInterlockSync(bool isWrite)
{
  if (!Interlocked())
    return;
  eeBlockHasCop2Interlock = true;
  if (!(mVUMacroInfo() & EeCop2Info::SyncVu0))
    return;
  FlushForVu0Call();
  CommitBlockCycles();
  EmitCallRegArgs32(isWrite ? HostFunction(RunVu0ToInterlock) : HostFunction(FinishVu0));
}

void mVUMacro_QMFC2()
{
  TransferSync(false);
  const int rt = Rt(), fd = Fd();
  if (rt == 0)
    return;
  const int v = _bindVFtoXMMreg(fd, AllocMode::Read);
  _evictGPRfromX86(rt, EvictAction::Discard);
  eeRecConstMask &= ~(1u << rt);
  if (ReadLater(AllocVuFloat, fd))
  {
    const int g = _cacheGPRinXMMIfUsed(rt, AllocMode::Write);
    if (g >= 0)
      EmitSimdMove(kMovaps, Xmm(g), Xmm(v));
    else
      EmitSimdStore(kMovaps, GprHome(rt), Xmm(v));
    if (fd == 0)
      _releaseXMMreg(v);
    return;
  }
  ReassignXmm(v, AllocGpr, rt);
}

void mVUMacro_CFC2()
{
  TransferSync(false);
  const int rt = Rt(), id = Fd();
  if (rt == 0)
    return;
  const int reg = _obtainX86reg(AllocGpr, rt, AllocMode::Write);
  const RegOperand r64{8, reg}, r32{4, reg};
  if (id == 0)
  {
    EmitAluRegReg(kXor, r32, r32);
  }
  else if (id < 16)
  {
    const int x = _cacheVIinX86IfUsed(id, AllocMode::Read);
    if (x >= 0)
      EmitMovExtend16(kZeroExtend, r32, RegOperand{2, x});
    else
      EmitMovExtend16Mem(kZeroExtend, r32, Vi(id, 2));
  }
  else if (id == VuReg::R)
  {
    EmitMovsxdRegMem(r64, Vi(id));
    EmitAluRegImm(kAnd, r64, 0x7FFFFF);
  }
  else if (const int i = id == VuReg::I ? _checkXMMreg(AllocVuFloat, 33, AllocMode::Read) : -1; i >= 0)
  {
    EmitMovdFromXmm(r32, Xmm(i));
    EmitMovsxdRegReg(r64, r32);
  }
  else
  {
    EmitMovsxdRegMem(r64, Vi(id));
  }
}

void mVUMacro_QMTC2()
{
  TransferSync(true);
  const int rt = Rt(), fd = Fd();
  if (fd == 0)
    return;
  if (rt == 0)
  {
    const RegOperand x = Xmm(_bindVFtoXMMreg(fd, AllocMode::Write));
    EmitSimdRegReg(kPxor, x, x);
    return;
  }
  const bool pending = eeRecIsConst(rt) && !((eeRecConstFlushed >> rt) & 1);
  const int g = pending || _x86regHasMode(AllocGpr, rt, AllocMode::Write) ? _allocGPRtoXMMreg(rt, AllocMode::Read)
                                                                          : _checkXMMreg(AllocGpr, rt, AllocMode::Read);
  int f = _checkXMMreg(AllocVuFloat, fd, AllocMode::Write);
  if (!ReadLater(AllocGpr, rt) && g >= 0 && g != 15)
  {
    if (f >= 0)
      _dropXMMreg(f);
    ReassignXmm(g, AllocVuFloat, fd);
    return;
  }
  if (f < 0)
    f = _bindVFtoXMMreg(fd, AllocMode::Write);
  if (g >= 0)
    EmitSimdMove(kMovaps, Xmm(f), Xmm(g));
  else
    EmitSimdLoad(kMovaps, Xmm(f), GprHome(rt));
}

void mVUMacro_CTC2()
{
  TransferSync(true);
  const int id = Fd();
  switch (id)
  {
    case 0:
    case VuReg::Mac:
    case VuReg::Tpc:
    case VuReg::VpuStat:
      return;
    case VuReg::Status:
      StoreStatus();
      return;
    case VuReg::R:
      recLoadGPRToHost(EAX, Rt(), false);
      EmitAluRegImm(kAnd, EAX, 0x7FFFFF);
      EmitAluRegImm(kOr, EAX, 0x3F800000);
      EmitMovMemReg(Vi(id), EAX);
      return;
    case VuReg::I:
      StoreI();
      return;
    case VuReg::Fbrst:
    case VuReg::Cmsar1:
      recFlushForCall(FlushFlags::ReleaseVu0);
      recLoadGPRToHost(EAX, Rt(), false);
      EmitCallRegArgs32(id == VuReg::Fbrst ? HostFunction(WriteFbrst) : HostFunction(StartVu1), EAX);
      return;
    default:
      break;
  }
  if (id < 16)
  {
    StoreVi(id);
    return;
  }
  recStoreGPRLowToMem(&vu0Regs.VI[id], Rt());
  // The clip flag a micro program starts from follows the register.
  if (id == VuReg::Clip)
  {
    EmitMovRegMem(EAX, Vi(id));
    EmitMovMemReg(mvuMem(&vu0Regs.clipFlag, 4), EAX);
  }
}

void mVUMacro_VCALLMS()
{
  FlushForVu0Call();
  CommitBlockCycles();
  EmitCallImmAndReg(HostFunction(CallVu0Micro), (Code() >> 6) & 0x7FFF);
}

void mVUMacro_VCALLMSR()
{
  FlushForVu0Call();
  CommitBlockCycles();
  EmitCallRegArgs32(HostFunction(CallVu0MicroAtCmsar0));
}

bool mVUMacroCop2()
{
  if (!mVUSetUpUnits())
    return false;
  switch ((Code() >> 21) & 31)
  {
    case 1:
      mVUMacro_QMFC2();
      break;
    case 2:
      mVUMacro_CFC2();
      break;
    case 5:
      mVUMacro_QMTC2();
      break;
    case 6:
      mVUMacro_CTC2();
      break;
    default:
      if (Code() & (1u << 25))
        mVUMacroSpecial1();
      else
        mVUMacroBadOpcode();
      break;
  }
  return true;
}
