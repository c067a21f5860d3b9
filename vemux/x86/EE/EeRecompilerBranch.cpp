// The generators of the EE's branches and jumps. Each ends the block: it compiles its delay slot
// itself (ahead of the compare when the slot cannot change the branch's operands, else once per
// path from the same saved state) and leaves every path for a known address or for the address
// in EAX. Operands known at compile time decide the branch there.
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/EE/EeRecompilerLoop.h"
#include "vemux/x86/EE/EeRecompilerMemory.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EE/EeRecTemplates.h"
#include "vemux/x86/RegCache/RegCache.h"

#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeFpu.h"
#include "vemux/EE/EeInterpreterFields.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/Vtlb.h"

#include <iterator>

using namespace x86Emitter;

namespace {

uint32_t AfterSlot()
{
  return recCompilePc + 4;
}

void CompileDelaySlot()
{
  recCompileInstruction(true, false);
}

int64_t Known(int gpr)
{
  return static_cast<int64_t>(eeRecConstValues[gpr]);
}
bool KnownWithoutRegister(int gpr)
{
  return eeRecIsConst(gpr) && _checkX86reg(AllocGpr, gpr, AllocMode::Read) < 0;
}
bool FitsImm32(int64_t value)
{
  return value == static_cast<int32_t>(value);
}
MemOperand Gpr64(int gpr)
{
  return recMem(&eeCpuRegs.gpr[gpr].u64[0], 8);
}

// A decided branch: an ordinary one runs its slot either way, a likely one only when taken (the
// not-taken path still steps over the slot).
void FinishKnown(bool taken, bool likely)
{
  const uint32_t target = recBranchTarget();
  if (likely && !taken)
  {
    recCompilePc += 4;
    recEmitBranchJump(recCompilePc);
    return;
  }
  recDelaySlotNotTaken = !taken;
  CompileDelaySlot();
  recDelaySlotNotTaken = false;
  recEmitBranchJump(taken ? target : recCompilePc);
}

constexpr int kLowWord = AllocMode::Read | AllocMode::Low32;

// The width a compare of host register `reg` (or -1) takes: 4 when its sign extension is pending
// and `wordOnly` says the other side is a sign-extended word too (the 64-bit values then compare as
// their words do), else 8 with the sign extension completed first.
int CompareSize(int reg, bool wordOnly)
{
  if (reg >= 0 && _isSext32PendingX86reg(reg) && wordOnly)
    return 4;
  if (reg >= 0)
    _sext32X86reg(reg);
  return 8;
}

// Whether the value of `gpr`, held in host register `reg`, is its low word sign-extended: its sign
// extension is pending, or it is a loop's GPR that only holds such values.
bool WordValue(int reg, int gpr)
{
  return _isSext32PendingX86reg(reg) || ((recLoopWordGprs() >> gpr) & 1);
}

// The flags of `gpr` - 0, for the equality and signed tests: TEST of the host register `reg`
// sets them as CMP with 0 does (ZF, SF, OF and CF clear) in fewer bytes, on the low word when the
// sign extension is pending (the word's sign and zero test are the value's); without one, CMP of
// the register file's copy is shorter than loading it.
void CompareWithZero(int gpr, int reg)
{
  if (reg >= 0)
  {
    const int size = CompareSize(reg, true);
    EmitTestRegReg(RegOperand{size, reg}, RegOperand{size, reg});
  }
  else
  {
    EmitAluMemImm(kCmp, Gpr64(gpr), 0);
  }
}

// The set-on-less-than just before left its compare of `gpr` in the flags: nothing was emitted
// since, and its host register still holds the result.
bool FlagsFromSetLess(int gpr)
{
  const RecSetLessFlags& flags = recSetLessFlags;
  if (flags.end != GetCodePointer() || flags.gpr != gpr)
    return false;
  const X86RegEntry& entry = X86AllocTable[flags.reg];
  return entry.inUse && entry.kind == AllocGpr && entry.reg == gpr;
}

// CMP of a GPR against a known 64-bit value, for the equality tests.
void CompareWithKnown(int gpr, int64_t value)
{
  _evictGPRfromXMM(gpr, EvictAction::SyncAndFree);
  const int reg = _checkX86reg(AllocGpr, gpr, kLowWord);
  if (value == 0)
  {
    CompareWithZero(gpr, reg);
    return;
  }
  const int size = CompareSize(reg, FitsImm32(value));
  if (!FitsImm32(value))
    EmitMovRegImm64(RAX, value, false);
  if (reg >= 0 && FitsImm32(value))
    EmitAluRegImm(kCmp, RegOperand{size, reg}, static_cast<int32_t>(value));
  else if (reg >= 0)
    EmitAluRegReg(kCmp, RegOperand{8, reg}, RAX);
  else if (FitsImm32(value))
    EmitAluMemImm(kCmp, Gpr64(gpr), static_cast<int32_t>(value));
  else
    EmitAluMemReg(kCmp, Gpr64(gpr), RAX);
}

// Writes back (as recFlushForBranch does), compares rs with rt over 64 bits and opens a rel32
// jump taken when they are equal (`jumpIfEqual`) or differ. A set-on-less-than's result against
// r0 right after it needs no compare: the write-back keeps the flags, and the result is 0 exactly
// when the set-on-less-than's condition failed.
uint8_t* CompareEq(bool jumpIfEqual)
{
  const int rs = recRs(), rt = recRt();
  ConditionCode equal = kCondE;
  if (KnownWithoutRegister(rs) || KnownWithoutRegister(rt))
  {
    const bool rsKnown = KnownWithoutRegister(rs);
    const int gpr = rsKnown ? rt : rs;
    const int64_t value = Known(rsKnown ? rs : rt);
    const bool fromSetLess = value == 0 && FlagsFromSetLess(gpr);
    recFlushForBranch();
    if (fromSetLess)
      equal = recSetLessFlags.condition ^ 1;
    else
      CompareWithKnown(gpr, value);
  }
  else
  {
    _evictGPRfromXMM(rt, EvictAction::SyncAndFree);
    const int s = _obtainX86reg(AllocGpr, rs, kLowWord);
    const int t = _checkX86reg(AllocGpr, rt, kLowWord);
    recFlushForBranch();
    // Two values that are their low words sign-extended compare as words.
    const bool words = t >= 0 && WordValue(s, rs) && WordValue(t, rt);
    const int size = words ? 4 : CompareSize(s, false);
    if (t >= 0)
      EmitAluRegReg(kCmp, RegOperand{size, s}, RegOperand{words ? 4 : CompareSize(t, false), t});
    else
      EmitAluRegMem(kCmp, RegOperand{8, s}, Gpr64(rt));
  }
  return EmitJumpRel32(jumpIfEqual ? equal : equal ^ 1, 0);
}

// Writes back (as recFlushForBranch does) and compares rs with 0 (signed, 64 bits).
void CompareRsWithZero()
{
  const int rs = recRs();
  const int reg = _checkX86reg(AllocGpr, rs, kLowWord);
  recFlushForBranch();
  CompareWithZero(rs, reg);
}

// BEQ, BNE and their likely forms.
template <bool Equal, bool Likely>
void recBranchEq()
{
  const int rs = recRs(), rt = recRt();
  const uint32_t target = recBranchTarget();
  if (eeRecIsConst(rs) && eeRecIsConst(rt))
  {
    FinishKnown((Known(rs) == Known(rt)) == Equal, Likely);
    return;
  }
  if (rs == rt && !Likely)
  {
    FinishKnown(Equal, false);
    return;
  }
  const bool swapped = !Likely && recSwapDelaySlotIfSafe(rs, rt, 0, true);
  // The open jump skips the taken path.
  uint8_t* const notTaken = CompareEq(!Equal);
  recFinishCondBranch(target, notTaken, Likely, swapped);
}

enum SignTest
{
  kLessOrEqualZero,
  kGreaterThanZero,
  kLessThanZero,
  kGreaterOrEqualZero,
};

bool SignTaken(int test, int64_t value)
{
  switch (test)
  {
    case kLessOrEqualZero:
      return value <= 0;
    case kGreaterThanZero:
      return value > 0;
    case kLessThanZero:
      return value < 0;
    default:
      return value >= 0;
  }
}

// The jump that skips the taken path of a sign test.
uint8_t* OpenNotTaken(int test)
{
  switch (test)
  {
    case kLessOrEqualZero:
      return OpenJg32(0);
    case kGreaterThanZero:
      return OpenJle32(0);
    case kLessThanZero:
      return OpenJge32(0);
    default:
      return OpenJl32(0);
  }
}

// r31 = the address after the delay slot, stored at once whether or not the branch is taken.
void LinkNow()
{
  recConstForget(31);
  recFlushEverything();
  recDeleteGpr(31, false);
  EmitMovRegImm(RAX, AfterSlot(), false);
  EmitMovMemReg(Gpr64(31), RAX);
}

// BLEZ, BGTZ, BLTZ, BGEZ, their likely and their and-link forms.
template <int Test, bool Likely, bool Link>
void recBranchSign()
{
  const int rs = recRs();
  const uint32_t target = recBranchTarget();
  if (Link)
    LinkNow();
  if (eeRecIsConst(rs))
  {
    FinishKnown(SignTaken(Test, Known(rs)), Likely);
    return;
  }
  const bool swapped = !Likely && recSwapDelaySlotIfSafe(rs, 0, 0, true);
  CompareRsWithZero();
  recFinishCondBranch(target, OpenNotTaken(Test), Likely, swapped);
}

// The target of J and JAL, from the delay slot's address; the game fix that needs it translates
// it to a physical address at compile time.
uint32_t JumpTarget()
{
  const uint32_t target = (recCompilePc & 0xF0000000) | ((eeCpuRegs.code & 0x03FFFFFF) << 2);
  return g_emulator_config.Gamefixes.GoemonTlb ? vtlbVirtualToPhysical(target) : target;
}

// `gpr` becomes the known link value, stored no earlier than something needs it.
void LinkKnown(int gpr, uint32_t value)
{
  recDeleteGpr(gpr, false);
  eeRecConstMask |= 1u << gpr;
  eeRecConstFlushed &= ~(1u << gpr);
  eeRecConstValues[gpr] = value;
}

void recJ()
{
  const uint32_t target = JumpTarget();
  CompileDelaySlot();
  recEmitBranchJump(target);
}

void recJAL()
{
  LinkKnown(31, AfterSlot());
  recJ();
}

// JR and JALR (`link` is rd, or -1). The target is read before the delay slot runs: into a
// write-back register when the slot cannot be compiled ahead (it may be evicted to the register
// file's scratch word while the slot compiles), else straight from rs afterwards. The game fix
// that translates jump targets always takes the write-back register, with the target's physical
// address in it.
template <bool Link>
void recJumpRegister()
{
  const int link = Link ? recRd() : -1;
  const int rs = recRs();
  const uint32_t after = AfterSlot();
  const bool translate = g_emulator_config.Gamefixes.GoemonTlb;
  const bool swapped = !translate && link != rs && recSwapDelaySlotIfSafe(rs, 0, link > 0 ? link : 0, true);
  int w = -1;
  if (!swapped)
  {
    w = _obtainX86reg(AllocEePcWriteback, 0, AllocMode::Write | AllocMode::CalleeSaved);
    const RegOperand target{4, w};
    recLoadGPRToHost(target, rs, true);
    if (translate)
    {
      EmitMovRegReg(ECX, target);
      vtlbGenVirtualToPhysical();
      EmitMovRegReg(target, EAX);
    }
  }
  if (link > 0)
    LinkKnown(link, after);
  if (swapped)
  {
    recLoadGPRToHost(EAX, rs, true);
  }
  else
  {
    CompileDelaySlot();
    const X86RegEntry& entry = X86AllocTable[w];
    if (entry.inUse && entry.kind == AllocEePcWriteback)
    {
      EmitMovRegReg(EAX, RegOperand{4, w});
      _dropX86reg(w);
    }
    else
    {
      EmitMovRegMem(EAX, recMem(&eeCpuRegs.jumpTargetScratch, 4));
    }
  }
  recEmitJumpToRegister();
}

constexpr uint32_t BranchMain(uint32_t opcode)
{
  return opcode << 26;
}
constexpr uint32_t BranchRegimm(uint32_t rt)
{
  return (1u << 26) | (rt << 16);
}

const EeRecGeneratorEntry kBranchGenerators[] = {
  {BranchMain(2), recJ},
  {BranchMain(3), recJAL},
  {8, recJumpRegister<false>},
  {9, recJumpRegister<true>},
  {BranchMain(4), recBranchEq<true, false>},
  {BranchMain(5), recBranchEq<false, false>},
  {BranchMain(20), recBranchEq<true, true>},
  {BranchMain(21), recBranchEq<false, true>},
  {BranchMain(6), recBranchSign<kLessOrEqualZero, false, false>},
  {BranchMain(7), recBranchSign<kGreaterThanZero, false, false>},
  {BranchMain(22), recBranchSign<kLessOrEqualZero, true, false>},
  {BranchMain(23), recBranchSign<kGreaterThanZero, true, false>},
  {BranchRegimm(0), recBranchSign<kLessThanZero, false, false>},
  {BranchRegimm(1), recBranchSign<kGreaterOrEqualZero, false, false>},
  {BranchRegimm(2), recBranchSign<kLessThanZero, true, false>},
  {BranchRegimm(3), recBranchSign<kGreaterOrEqualZero, true, false>},
  {BranchRegimm(16), recBranchSign<kLessThanZero, false, true>},
  {BranchRegimm(17), recBranchSign<kGreaterOrEqualZero, false, true>},
  {BranchRegimm(18), recBranchSign<kLessThanZero, true, true>},
  {BranchRegimm(19), recBranchSign<kGreaterOrEqualZero, true, true>},
};

} // namespace

// recCompilePc is the delay slot's address while a branch compiles.
uint32_t recBranchTarget()
{
  return recCompilePc + static_cast<uint32_t>(EeInterpreter::SignedImmediate() * 4);
}

uint8_t* recOpenJumpIfBranchTaken(uint32_t word)
{
  const uint32_t op = word >> 26;
  const int rs = static_cast<int>((word >> 21) & 31), rt = static_cast<int>((word >> 16) & 31);
  ConditionCode taken;
  if (op == 17)
  {
    // BC1F and BC1T.
    EmitTestMemImm(recMem(&eeFpuRegs.fcr[31], 4), static_cast<int32_t>(EeFpuFlags::kCondition));
    taken = (rt & 1) ? kCondNZ : kCondZ;
  }
  else if (op == 4 || op == 5)
  {
    EmitMovRegMem(RAX, Gpr64(rs));
    EmitAluRegMem(kCmp, RAX, Gpr64(rt));
    taken = op == 4 ? kCondE : kCondNE;
  }
  else
  {
    // BLEZ, BGTZ and the REGIMM forms, whose low rt bit asks for rs >= 0.
    EmitAluMemImm(kCmp, Gpr64(rs), 0);
    taken = op == 6 ? kCondLE : op == 7 ? kCondG : (rt & 1) ? kCondGE : kCondL;
  }
  return EmitJumpRel32(taken, 0);
}

void recRegisterBranchGenerators()
{
  recAddGenerators(kBranchGenerators, static_cast<int>(std::size(kBranchGenerators)));
}
