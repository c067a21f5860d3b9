// The small functions a reset writes at the start of a unit's code area: the entry and exit of
// generated code, the resume entry after an XGKICK, the wait for the VU1 thread, and the copy and
// comparison of pipeline states.
#include "common/emitter/Emitter.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/GSVectorLevel.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuCallbacks.h"
#include "vemux/x86/microVU/MicroVuProgramCache.h"

using namespace x86Emitter;

namespace {

MemOperand At(RegOperand base, int32_t displacement, int size)
{
  MemOperand mem = MakeMemOperand(base, NoRegister, 0, displacement);
  mem.access_size = size;
  return mem;
}

RegOperand Ymm(int i)
{
  return RegOperand{32, i};
}

// The unit's control word, loaded by every entry before anything of the run (the program look-up
// and compilation included) and kept until the caller's word comes back after the run's
// accounting: the caller's MXCSR may unmask exceptions, and the configured word may change after
// the entries are written.
void LoadVuControlWord(const MicroVuUnit& unit)
{
  const auto& cpu = g_emulator_config.Cpu;
  EmitLdmxcsr(mvuMem(unit.index == 0 ? &cpu.VU0FPCR : &cpu.VU1FPCR, 4));
}

// The caller's MXCSR, put back by the exits.
void SaveHostMxcsr(MicroVuUnit& unit)
{
  EmitStmxcsr(mvuMem(&unit.hostMxcsr, 4));
}

void RestoreHostMxcsr(const MicroVuUnit& unit)
{
  EmitLdmxcsr(mvuMem(&unit.hostMxcsr, 4));
}

// Lane 0 Q, 1 pending Q, 2 P, 3 pending P (P only on VU1).
void BuildPqRegister(const MicroVuUnit& unit)
{
  VuRegisters& regs = vuRegisterFiles[unit.index];
  EmitSimdLoad(kMovaps, XMM15, mvuMem(&regs.VI[VuReg::Q], 16));
  EmitSimdLoad(kMovaps, XMM14, mvuMem(&regs.VI[VuReg::P], 16));
  EmitShufps(XMM15, XMM15, XMM14, 0x00);
  EmitSimdRegRegImm(kPshuf.d, XMM15, XMM15, 0xE1);
  EmitMovssLoad(XMM14, mvuMem(&regs.pendingQ, 4));
  EmitMovssRegs(XMM15, XMM15, XMM14);
  EmitSimdRegRegImm(kPshuf.d, XMM15, XMM15, 0xE1);
  if (unit.index == 1)
  {
    EmitSimdRegRegImm(kPshuf.d, XMM15, XMM15, 0x1B);
    EmitMovssLoad(XMM14, mvuMem(&regs.pendingP, 4));
    EmitMovssRegs(XMM15, XMM15, XMM14);
    EmitSimdRegRegImm(kPshuf.d, XMM15, XMM15, 0x1B);
  }
}

void LoadStatusInstances(const MicroVuUnit& unit)
{
  VuRegisters& regs = vuRegisterFiles[unit.index];
  for (int i = 0; i < 4; i++)
    EmitMovRegMem(kMvuStatusRegs[i], mvuMem(&regs.microStatusFlags[i], 4));
}

void EmitEntry(MicroVuUnit& unit)
{
  VuRegisters& regs = vuRegisterFiles[unit.index];
  StackFrameRecord frame;
  unit.entry = GetCodePointer();
  EmitFunctionPrologue(&frame, false, true, 0);
  SaveHostMxcsr(unit);
  LoadVuControlWord(unit);
  EmitCallRegArgs32(unit.index == 0 ? HostFunction(mVULookupProgram0) : HostFunction(mVULookupProgram1));
  BuildPqRegister(unit);
  EmitSimdLoad(kMovaps, XMM0, mvuMem(regs.microMacFlags, 16));
  EmitSimdStore(kMovaps, mvuMem(unit.macFlag, 16), XMM0);
  EmitSimdLoad(kMovaps, XMM0, mvuMem(regs.microClipFlags, 16));
  EmitSimdStore(kMovaps, mvuMem(unit.clipFlag, 16), XMM0);
  LoadStatusInstances(unit);
  EmitIndirectViaReg(kJmp, RAX);

  unit.exit = GetCodePointer();
  EmitCallRegArgs32(unit.index == 0 ? HostFunction(mVUAfterRun0) : HostFunction(mVUAfterRun1));
  RestoreHostMxcsr(unit);
  EmitFunctionEpilogue(frame);
  EmitRet();
}

void EmitResumeEntry(MicroVuUnit& unit)
{
  VuRegisters& regs = vuRegisterFiles[unit.index];
  StackFrameRecord frame;
  unit.entryXg = GetCodePointer();
  EmitFunctionPrologue(&frame, false, true, 0);
  SaveHostMxcsr(unit);
  LoadVuControlWord(unit);
  EmitSimdLoad(kMovaps, XMM15, mvuMem(unit.xmmSave[15], 16));
  LoadStatusInstances(unit);
  EmitIndirectViaMem(kJmp, mvuMem(&unit.resumeXg, 8));

  unit.exitXg = GetCodePointer();
  for (int i = 0; i < 4; i++)
    EmitMovMemReg(mvuMem(&regs.microStatusFlags[i], 4), kMvuStatusRegs[i]);
  RestoreHostMxcsr(unit);
  EmitFunctionEpilogue(frame);
  EmitRet();
}

void EmitWaitVu1Thread(MicroVuUnit& unit)
{
  static constexpr RegOperand kSaved[] = {RAX, RDX, R8, R9, R10, R11};
  constexpr int kPushes = 6;
  const int32_t reserve = kPushes % 2 == 0 ? 0x88 : 0x80;
  unit.waitVu1Thread = GetCodePointer();
  for (RegOperand reg : kSaved)
    EmitPushReg(reg);
  EmitAluRegImm(kSub, RSP, reserve);
  for (int i = 0; i < 6; i++)
    EmitSimdStore(kMovaps, At(RSP, 0x20 + 16 * i, 16), mvuXmm(i));
  EmitCallRegArgs32(HostFunction(mVUWaitVu1Thread));
  for (int i = 5; i >= 0; i--)
    EmitSimdLoad(kMovaps, mvuXmm(i), At(RSP, 0x20 + 16 * i, 16));
  EmitAluRegImm(kAdd, RSP, reserve);
  for (int i = kPushes - 1; i >= 0; i--)
    EmitPopReg(kSaved[i]);
  EmitRet();
}

void EmitCopySavedState(MicroVuUnit& unit)
{
  unit.copySavedState = GetCodePointer();
  EmitLoadAddress(RDX, &unit.savedState);
  if (g_vector_isa_level >= 1)
  {
    for (int i = 0; i < 3; i++)
      EmitVmovupsLoad(Ymm(i), At(RAX, 32 * i, 32));
    for (int i = 0; i < 3; i++)
      EmitVmovupsStore(At(RDX, 32 * i, 32), Ymm(i));
    EmitVzeroupper();
  }
  else
  {
    for (int i = 0; i < 6; i++)
      EmitSimdLoad(kMovapsMovups, mvuXmm(i), At(RAX, 16 * i, 16));
    for (int i = 0; i < 6; i++)
      EmitSimdStore(kMovapsMovups, At(RDX, 16 * i, 16), mvuXmm(i));
  }
  EmitRet();
}

// EAX = 0 exactly when the 96 bytes at RCX and RDX are equal.
void EmitCompareStates(MicroVuUnit& unit)
{
  unit.compareStates = GetCodePointer();
  if (g_vector_isa_level >= 2)
  {
    EmitVmovupsLoad(YMM0, At(RCX, 0, 32));
    EmitVpcmpeqdMem(YMM0, YMM0, At(RDX, 0, 32));
    EmitVpmovmskb(EAX, YMM0);
    EmitAluRegImm(kXor, EAX, -1);
    ForwardJump differ;
    BeginForwardJump(&differ, 1, kCondNZ);
    EmitVmovupsLoad(YMM0, At(RCX, 32, 32));
    EmitVmovupsLoad(YMM1, At(RCX, 64, 32));
    EmitVpcmpeqdMem(YMM0, YMM0, At(RDX, 32, 32));
    EmitVpcmpeqdMem(YMM1, YMM1, At(RDX, 64, 32));
    EmitVpand(YMM0, YMM0, YMM1);
    EmitVpmovmskb(EAX, YMM0);
    EmitUnaryGroupReg(kNot, EAX);
    SetForwardJumpTarget(differ, 1);
    EmitVzeroupper();
    EmitRet();
    return;
  }
  // Both sides are loaded unaligned, so that a state anywhere in memory can be compared.
  EmitSimdLoad(kMovapsMovups, XMM0, At(RCX, 0, 16));
  EmitSimdLoad(kMovapsMovups, XMM1, At(RCX, 16, 16));
  EmitSimdLoad(kMovapsMovups, XMM2, At(RDX, 0, 16));
  EmitSimdLoad(kMovapsMovups, XMM3, At(RDX, 16, 16));
  EmitSimdRegReg(kPcmpeq.d, XMM0, XMM2);
  EmitSimdRegReg(kPcmpeq.d, XMM1, XMM3);
  EmitSimdRegReg(kPand, XMM0, XMM1);
  EmitMovmskps(EAX, XMM0);
  EmitAluRegImm(kXor, EAX, 0xF);
  ForwardJump differ;
  BeginForwardJump(&differ, 1, kCondNZ);
  for (int i = 0; i < 4; i++)
  {
    EmitSimdLoad(kMovapsMovups, mvuXmm(i), At(RCX, 32 + 16 * i, 16));
    EmitSimdLoad(kMovapsMovups, XMM4, At(RDX, 32 + 16 * i, 16));
    EmitSimdRegReg(kPcmpeq.d, mvuXmm(i), XMM4);
  }
  EmitSimdRegReg(kPand, XMM0, XMM1);
  EmitSimdRegReg(kPand, XMM2, XMM3);
  EmitSimdRegReg(kPand, XMM0, XMM2);
  EmitMovmskps(EAX, XMM0);
  EmitAluRegImm(kXor, EAX, 0xF);
  SetForwardJumpTarget(differ, 1);
  EmitRet();
}

} // namespace

void mVUEmitStubs(MicroVuUnit& unit)
{
  EmitEntry(unit);
  EmitResumeEntry(unit);
  EmitWaitVu1Thread(unit);
  EmitCopySavedState(unit);
  EmitCompareStates(unit);
}
