// The generators of the branches on a coprocessor's condition that the EE reads at run time: BC1x
// on the FPU's C bit and BC2x on whether VU1 runs. Both end the block through the two-path finish,
// as BC0x does.
#include "vemux/x86/EE/EeRecompiler.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EE/EeRecTemplates.h"

#include "common/emitter/Emitter.h"
#include "vemux/EE/EeFpu.h"
#include "vemux/EE/EeInterpreterFields.h"
#include "vemux/EE/EeOpcodes.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeUnitLinks.h"

#include <iterator>

using namespace x86Emitter;

namespace {

// VPU-STAT's bit for a running VU1 micro program.
constexpr uint32_t kVu1Running = 0x100;

// A CTC1 in the delay slot may rewrite the C bit, which the branch reads before the slot runs.
bool SlotWritesFpuControl()
{
  const uint32_t word = recWordAt(recCompilePc);
  return (word >> 26) == 17 && ((word >> 21) & 31) == 6;
}

// Taken when the C bit is set (`onTrue`) or clear. The ordinary forms compile their slot ahead of
// the test when it is safe; the likely forms never do.
template <bool OnTrue, bool Likely>
void recBC1()
{
  const uint32_t target = recBranchTarget();
  const bool swapped = !Likely && !SlotWritesFpuControl() && recSwapDelaySlotIfSafe(0, 0, 0, true);
  recFlushEverything();
  EmitMovRegMem(EAX, recMem(&eeFpuRegs.fcr[31], 4));
  EmitTestRegImm(EAX, static_cast<int32_t>(EeFpuFlags::kCondition));
  uint8_t* const notTaken = OnTrue ? OpenJz32(0) : OpenJnz32(0);
  recFinishCondBranch(target, notTaken, Likely, swapped);
}

VEMUX_JIT_CALL uint32_t Vu1RunningNow()
{
  return Ee::UnitLinks().VpuStat() & kVu1Running;
}

// Taken when VU1 runs (`onTrue`) or does not. The condition is read before the slot runs on either
// path: a slot that starts VU1 (a CTC2 to CMSAR1) must not change the branch.
template <bool OnTrue, bool Likely>
void recBC2()
{
  const uint32_t target = recBranchTarget();
  recFlushEverything();
  // Both paths go on from here without what the call does not keep.
  recFlushForCall(0);
  EmitCallRegArgs32(HostFunction(Vu1RunningNow));
  EmitTestRegReg(EAX, EAX);
  uint8_t* const notTaken = OnTrue ? OpenJz32(0) : OpenJnz32(0);
  recFinishCondBranch(target, notTaken, Likely, false);
}

EeRecCop2Compiler s_cop2Compiler = nullptr;

// One record holds every COP2 word: the branches compile here, the rest through the COP2
// compiler, or as calls of the record's body.
void recCOP2()
{
  using Generator = void (*)();
  static constexpr Generator kBranches[] = {recBC2<false, false>, recBC2<true, false>, recBC2<false, true>,
                                            recBC2<true, true>};
  const uint32_t rt = EeInterpreter::RtField();
  if (EeInterpreter::RsField() == 8 && rt < 4)
    kBranches[rt]();
  else if (!s_cop2Compiler || !s_cop2Compiler())
    recEmitInterpreterCallWithEventTest(eeCurrentOpcode().interpret);
}

constexpr uint32_t Bc1Word(uint32_t rt)
{
  return (17u << 26) | (8u << 21) | (rt << 16);
}

const EeRecGeneratorEntry kCopBranchGenerators[] = {
  {Bc1Word(0), recBC1<false, false>},
  {Bc1Word(1), recBC1<true, false>},
  {Bc1Word(2), recBC1<false, true>},
  {Bc1Word(3), recBC1<true, true>},
  {18u << 26, recCOP2},
};

} // namespace

bool eeBlockHasCop2Interlock = false;

void recSetCop2Compiler(EeRecCop2Compiler compiler)
{
  s_cop2Compiler = compiler;
}

void recRegisterCopBranchGenerators()
{
  recAddGenerators(kCopBranchGenerators, static_cast<int>(std::size(kCopBranchGenerators)));
}
