#include "vemux/IOP/IopInterpreter.h"
#include "vemux/IOP/IopInterpreterBodies.h"
#include "vemux/IOP/IopInterpreterFields.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"

using namespace IopField;

namespace {

// pc already names the delay slot.
uint32_t RelativeTarget()
{
  return iopCpuRegs.pc + (Simm() << 2);
}

uint32_t JumpTarget()
{
  return (iopCpuRegs.pc & 0xF0000000) | (Target() << 2);
}

void BranchIf(bool taken)
{
  if (taken)
    iopInterpDoBranch(RelativeTarget());
}

// An IRX import stub is a J whose delay slot holds "addiu zero, zero, N".
constexpr uint32_t kImportStubMark = 0x2400;

} // namespace

namespace IopInterp {

VEMUX_JIT_CALL void J()
{
  const uint32_t slot = iopReadMem32(iopCpuRegs.pc);
  if ((slot >> 16) == kImportStubMark && Iop::Links().RunImportHook(iopCpuRegs.pc, slot) != 0)
    return;
  iopInterpDoBranch(JumpTarget());
}

VEMUX_JIT_CALL void JAL()
{
  SetGpr(31, iopCpuRegs.pc + 4);
  iopInterpDoBranch(JumpTarget());
}

VEMUX_JIT_CALL void BEQ()
{
  BranchIf(RsValue() == RtValue());
}

VEMUX_JIT_CALL void BNE()
{
  BranchIf(RsValue() != RtValue());
}

VEMUX_JIT_CALL void BLEZ()
{
  BranchIf(static_cast<int32_t>(RsValue()) <= 0);
}

VEMUX_JIT_CALL void BGTZ()
{
  BranchIf(static_cast<int32_t>(RsValue()) > 0);
}

VEMUX_JIT_CALL void JR()
{
  iopInterpDoBranch(RsValue());
}

// The link is written before the target register is read: with rd = rs the jump goes to the link.
VEMUX_JIT_CALL void JALR()
{
  SetGpr(Rd(), iopCpuRegs.pc + 4);
  iopInterpDoBranch(RsValue());
}

VEMUX_JIT_CALL void BLTZ()
{
  BranchIf(static_cast<int32_t>(RsValue()) < 0);
}

VEMUX_JIT_CALL void BGEZ()
{
  BranchIf(static_cast<int32_t>(RsValue()) >= 0);
}

// The link is written whether the branch is taken or not.
VEMUX_JIT_CALL void BLTZAL()
{
  const bool taken = static_cast<int32_t>(RsValue()) < 0;
  SetGpr(31, iopCpuRegs.pc + 4);
  BranchIf(taken);
}

VEMUX_JIT_CALL void BGEZAL()
{
  const bool taken = static_cast<int32_t>(RsValue()) >= 0;
  SetGpr(31, iopCpuRegs.pc + 4);
  BranchIf(taken);
}

} // namespace IopInterp
