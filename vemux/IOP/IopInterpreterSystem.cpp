#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopInterpreter.h"
#include "vemux/IOP/IopInterpreterBodies.h"
#include "vemux/IOP/IopInterpreterFields.h"
#include "vemux/IOP/IopLinks.h"

using namespace IopField;

namespace {

// The exception decides where execution goes on: in a delay slot it also replaces the branch's
// target, so the branch step does not jump past the vector.
void RaiseAtInstruction(uint32_t cause)
{
  iopCpuRegs.pc -= 4;
  iopRaiseException(cause, iopInDelaySlot);
  if (iopInDelaySlot)
    iopBranchTarget = iopCpuRegs.pc;
}

} // namespace

namespace IopInterp {

VEMUX_JIT_CALL void SYSCALL()
{
  RaiseAtInstruction(kIopExceptionSyscall);
}

VEMUX_JIT_CALL void BREAK()
{
  RaiseAtInstruction(kIopExceptionBreak);
}

// MFC0 and CFC0 share it.
VEMUX_JIT_CALL void MFC0()
{
  SetGpr(Rt(), iopCpuRegs.cop0[Rd()]);
}

// MTC0 and CTC0 share it; a changed Status takes effect at the next event test.
VEMUX_JIT_CALL void MTC0()
{
  iopCpuRegs.cop0[Rd()] = RtValue();
}

VEMUX_JIT_CALL void RFE()
{
  uint32_t& status = iopCpuRegs.cop0[IopCop0::Status];
  status = (status & ~0xFu) | ((status >> 2) & 0xF);
}

VEMUX_JIT_CALL void COP2()
{
  if (!Iop::Links().ExecuteCop2())
    iopInterpUnknownOp();
}

} // namespace IopInterp
