// The IOP's system generators: SYSCALL and BREAK, the COP0 moves and RFE, the GTE through the
// interpreter's routines, and unknown words.
#include "vemux/x86/IOP/IopRecGenSupport.h"
#include "vemux/x86/IOP/IopRecGenerators.h"

#include "common/Logger.h"
#include "vemux/IOP/Gte.h"
#include "vemux/IOP/IopEvents.h"

using namespace x86Emitter;
using namespace IopRecFields;

namespace {

MemOperand Cop0(int reg)
{
  MemOperand mem = MakeMemAtPointer(&iopCpuRegs.cop0[reg]);
  mem.access_size = 4;
  return mem;
}

// The exception is raised at the instruction; when it moved pc the block's cycles so far are
// charged and the dispatcher goes on from the vector, else the block continues.
template <uint32_t Cause>
void Exception()
{
  const uint32_t address = iopRecPc - 4;
  EmitMovMemImm(MakeMemAtPointer(&iopCpuRegs.code), static_cast<int32_t>(Code()));
  EmitMovMemImm(MakeMemAtPointer(&iopCpuRegs.pc), static_cast<int32_t>(address));
  iopRecFlushForCall(IopFlush::ForHooks);
  EmitCallImmImm(HostFunction(iopRaiseException), Cause, iopRecInDelaySlot ? 1 : 0);
  EmitAluMemImm(kCmp, MakeMemAtPointer(&iopCpuRegs.pc), static_cast<int32_t>(address));
  uint8_t* const proceed = OpenJz32(0);
  MemOperand cycle = MakeMemAtPointer(&iopCpuRegs.cycle);
  cycle.access_size = 8;
  EmitAluMemImm(kAdd, cycle, static_cast<int32_t>(iopRecBlockCycles));
  iopRecEmitAddEeCycles(iopRecBlockCycles);
  EmitJumpToPointer(kCondAlways, iopRecStubs.lookupDispatch);
  PatchJump32(proceed);
}

void MFC0()
{
  const int rt = Rt();
  if (rt == 0)
    return;
  const int r = _obtainX86reg(AllocIopGpr, rt, AllocMode::Write);
  EmitMovRegMem(R32(r), Cop0(Rd()));
}

void MTC0()
{
  const int rt = Rt();
  if (iopRecIsConst(rt))
  {
    EmitMovMemImm(Cop0(Rd()), static_cast<int32_t>(Const(rt)));
    return;
  }
  const int r = _obtainX86reg(AllocIopGpr, rt, AllocMode::Read);
  EmitMovMemReg(Cop0(Rd()), R32(r));
}

void RFE()
{
  EmitMovRegMem(EAX, Cop0(IopCop0::Status));
  EmitMovRegReg(ECX, EAX);
  EmitAluRegImm(kAnd, EAX, static_cast<int32_t>(0xFFFFFFF0));
  EmitAluRegImm(kAnd, ECX, 0x3C);
  EmitShiftRegImm(kShr, ECX, 2);
  EmitAluRegReg(kOr, EAX, ECX);
  EmitMovMemReg(Cop0(IopCop0::Status), EAX);
  iopRecFlushForCall(IopFlush::ForHandlers);
  EmitCallRegArgs32(HostFunction(iopCheckPendingIrq));
}

template <void(VEMUX_JIT_CALL* Routine)()>
void GteCall()
{
  iopRecGenInterpreted(Routine);
}

} // namespace

void psxUNK()
{
  LogInfo("psxUNK: %8.8x", Code());
}

namespace IopRecSystemGenerators {
const IopRecGenerator Syscall = Exception<kIopExceptionSyscall>, Break = Exception<kIopExceptionBreak>, Mfc0 = MFC0,
                      Mtc0 = MTC0, Rfe = RFE, Mfc2 = GteCall<Gte::MFC2>, Cfc2 = GteCall<Gte::CFC2>, Mtc2 = GteCall<Gte::MTC2>,
                      Ctc2 = GteCall<Gte::CTC2>;
const IopRecGenerator GteCommands[64] = {
  nullptr,         GteCall<Gte::RTPS>,  nullptr,        nullptr,         nullptr,         nullptr,
  GteCall<Gte::NCLIP>, nullptr,         nullptr,        nullptr,         nullptr,         nullptr,
  GteCall<Gte::OP>,    nullptr,         nullptr,        nullptr,         GteCall<Gte::DPCS>,  GteCall<Gte::INTPL>,
  GteCall<Gte::MVMVA>, GteCall<Gte::NCDS>,  GteCall<Gte::CDP>,  nullptr,         GteCall<Gte::NCDT>,  nullptr,
  nullptr,         nullptr,         nullptr,        GteCall<Gte::NCCS>,  GteCall<Gte::CC>,    nullptr,
  GteCall<Gte::NCS>,   nullptr,         GteCall<Gte::NCT>,  nullptr,         nullptr,         nullptr,
  nullptr,         nullptr,         nullptr,        nullptr,         GteCall<Gte::SQR>,   GteCall<Gte::DCPL>,
  GteCall<Gte::DPCT>,  nullptr,         nullptr,        GteCall<Gte::AVSZ3>, GteCall<Gte::AVSZ4>, nullptr,
  GteCall<Gte::RTPT>,  nullptr,         nullptr,        nullptr,         nullptr,         nullptr,
  nullptr,         nullptr,         nullptr,        nullptr,         nullptr,         nullptr,
  nullptr,         GteCall<Gte::GPF>,   GteCall<Gte::GPL>,  GteCall<Gte::NCCT>,
};
} // namespace IopRecSystemGenerators
