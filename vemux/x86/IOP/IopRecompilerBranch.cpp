// The IOP's branch and jump generators. Branches on known registers compile only the path taken;
// the others compare once and compile both paths, with a safe delay slot compiled once ahead of
// the compare and any other delay slot on each path.
#include "vemux/x86/IOP/IopRecGenSupport.h"
#include "vemux/x86/IOP/IopRecGenerators.h"

#include "vemux/x86/CompileState.h"

using namespace x86Emitter;
using namespace IopRecFields;

namespace {

uint32_t Target()
{
  return iopRecPc + (Simm() << 2);
}
uint32_t After()
{
  return iopRecPc + 4;
}

// The delay slot, then a jump to `target`: for decided branches and jumps.
void SlotThenJump(uint32_t target)
{
  iopRecCompileInstruction(true, false);
  iopRecEmitJumpToImmediate(target);
}

// The comparison's operand that is not `reg`'s constant: its host register or its home.
void CompareWithConst(int reg, uint32_t value)
{
  const int host = _checkX86reg(AllocIopGpr, reg, AllocMode::Read);
  if (host >= 0)
    EmitAluRegImm(kCmp, R32(host), static_cast<int32_t>(value));
  else
    EmitAluMemImm(kCmp, Home(reg), static_cast<int32_t>(value));
}

// CMP of rs and rt; then an open JNE rel32.
uint8_t* iopRecGenBranchCompare(int mode)
{
  const int rs = Rs(), rt = Rt();
  if (mode == 1)
    CompareWithConst(rt, Const(rs));
  else if (mode == 2)
    CompareWithConst(rs, Const(rt));
  else
  {
    const int s = _obtainX86reg(AllocIopGpr, rs, AllocMode::Read);
    const int t = _checkX86reg(AllocIopGpr, rt, AllocMode::Read);
    if (t >= 0)
      EmitAluRegReg(kCmp, R32(s), R32(t));
    else
      EmitAluRegMem(kCmp, R32(s), Home(rt));
  }
  return OpenJnz32(0);
}

// The two paths of a compare: the path after the open jump goes to `first`, the open jump's to
// `second`.
void TwoPaths(uint8_t* open, bool swapped, uint32_t first, uint32_t second)
{
  if (swapped)
  {
    iopRecEmitJumpToImmediate(first);
    AlignCode16(open);
  }
  else
  {
    iopRecPushCompileState();
    SlotThenJump(first);
    AlignCode16(open);
    iopRecPc -= 4;
    iopRecPopCompileState();
    iopRecCompileInstruction(true, false);
  }
  iopRecEmitJumpToImmediate(second);
}

int Mode()
{
  const int rs = Rs(), rt = Rt();
  if (iopRecIsConst(rs) && _checkX86reg(AllocIopGpr, rs, 0) < 0)
    return 1;
  if (iopRecIsConst(rt) && _checkX86reg(AllocIopGpr, rt, 0) < 0)
    return 2;
  return 0;
}

template <bool Equal>
void EqualityBranch()
{
  const int rs = Rs(), rt = Rt();
  const uint32_t target = Target(), after = After();
  if (iopRecIsConst(rs) && iopRecIsConst(rt))
  {
    SlotThenJump((Const(rs) == Const(rt)) == Equal ? target : after);
    return;
  }
  if (rs == rt)
  {
    SlotThenJump(Equal ? target : after);
    return;
  }
  const int mode = Mode();
  const bool swapped = iopRecSwapDelaySlotIfSafe(rs, rt, 0);
  iopRecFlushAllDirty();
  uint8_t* const open = iopRecGenBranchCompare(mode);
  // The open JNE leads to the different-operands path.
  if (Equal)
    TwoPaths(open, swapped, target, after);
  else
    TwoPaths(open, swapped, after, target);
}

// 0 BLTZ, 1 BGEZ, 2 BLEZ, 3 BGTZ.
template <int Test, bool Link>
void SignBranch()
{
  const int rs = Rs();
  const uint32_t target = Target(), after = After();
  if (Link)
  {
    iopRecDeleteGpr(31, 1);
    iopRecSetConst(31, after);
  }
  if (iopRecIsConst(rs))
  {
    const int32_t v = static_cast<int32_t>(Const(rs));
    const bool taken = Test == 0 ? v < 0 : Test == 1 ? v >= 0 : Test == 2 ? v <= 0 : v > 0;
    SlotThenJump(taken ? target : after);
    return;
  }
  const bool swapped = iopRecSwapDelaySlotIfSafe(rs, 0, 0);
  iopRecFlushAllDirty();
  CompareWithConst(rs, 0);
  static constexpr ConditionCode kTaken[] = {kCondL, kCondGE, kCondLE, kCondG};
  uint8_t* const open = EmitJumpRel32(kTaken[Test], 0);
  TwoPaths(open, swapped, after, target);
}

void Jump()
{
  SlotThenJump((iopRecPc & 0xF0000000) | ((Code() & 0x03FFFFFF) << 2));
}

void JAL()
{
  iopRecDeleteGpr(31, 1);
  iopRecSetConst(31, iopRecPc + 4);
  Jump();
}

// EAX = rs after a swapped delay slot.
void TargetToEaxSwapped(int rs)
{
  if ((iopRecIsConst(rs) && !((iopRecConstFlushed >> rs) & 1)) || _x86regHasMode(AllocIopGpr, rs, 0))
    EmitMovRegReg(EAX, R32(_obtainX86reg(AllocIopGpr, rs, AllocMode::Read)));
  else
    iopRecMoveGprToHost(0, rs);
}

// The target waits in the PC write-back register while the delay slot runs.
int LoadTargetBeforeSlot(int rs)
{
  const int w = _obtainX86reg(AllocIopPcWriteback, 0, AllocMode::Write | AllocMode::CalleeSaved);
  iopRecMoveGprToHost(w, rs);
  return w;
}

void TargetToEaxAfterSlot(int w)
{
  X86RegEntry& entry = X86AllocTable[w];
  if (entry.inUse && entry.kind == AllocIopPcWriteback)
  {
    EmitMovRegReg(EAX, R32(w));
    _dropX86reg(w);
  }
  else
  {
    EmitMovRegMem(EAX, MakeMemAtPointer(&iopCpuRegs.recBranchSlot));
  }
}

void JR()
{
  const int rs = Rs();
  if (iopRecSwapDelaySlotIfSafe(rs, 0, 0))
  {
    TargetToEaxSwapped(rs);
  }
  else
  {
    const int w = LoadTargetBeforeSlot(rs);
    iopRecCompileInstruction(true, false);
    TargetToEaxAfterSlot(w);
  }
  iopRecEmitJumpToRegister();
}

void JALR()
{
  const int rs = Rs(), rd = Rd();
  const uint32_t link = iopRecPc + 4;
  int w = -1;
  bool swapped = false;
  if (rd == rs || !(swapped = iopRecSwapDelaySlotIfSafe(rs, 0, rd)))
    w = LoadTargetBeforeSlot(rs);
  if (rd != 0)
  {
    iopRecDeleteGpr(rd, 1);
    iopRecSetConst(rd, link);
  }
  if (w < 0)
  {
    TargetToEaxSwapped(rs);
  }
  else
  {
    if (!swapped)
      iopRecCompileInstruction(true, false);
    TargetToEaxAfterSlot(w);
  }
  iopRecEmitJumpToRegister();
}

} // namespace

namespace IopRecBranchGenerators {
const IopRecGenerator Beq = EqualityBranch<true>, Bne = EqualityBranch<false>, Bltz = SignBranch<0, false>,
                      Bgez = SignBranch<1, false>, Blez = SignBranch<2, false>, Bgtz = SignBranch<3, false>,
                      Bltzal = SignBranch<0, true>, Bgezal = SignBranch<1, true>, J = Jump, Jal = JAL, Jr = JR,
                      Jalr = JALR;
} // namespace IopRecBranchGenerators
