// The generators of the EE's COP0 instructions: the register moves, the BC0 branches on the DMA
// controller's condition, the TLB instructions, ERET, EI and DI.
#include "vemux/x86/EE/EeRecompiler.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EeCycleRegister.h"
#include "vemux/x86/RegCache/RegCache.h"

#include "common/emitter/Emitter.h"
#include "vemux/EE/EeCop0.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeInterpreterFields.h"
#include "vemux/EE/EeOpcodes.h"
#include "vemux/EE/EeRegisters.h"

#include <iterator>

using namespace x86Emitter;

namespace {

constexpr uint32_t kDmacStatOffset = 0xE010;
constexpr uint32_t kDmacPcrOffset = 0xE020;

VEMUX_JIT_CALL void WriteStatus(uint32_t value)
{
  eeCop0SetStatus(value);
}
VEMUX_JIT_CALL void WriteConfig(uint32_t value)
{
  eeCop0SetConfig(value);
}
VEMUX_JIT_CALL void UpdatePerfCounters()
{
  eeUpdatePerfCounters();
}
VEMUX_JIT_CALL void CheckPccrModes()
{
  eeLogPerfModes();
}


// The current cycle into `reg`, the cycle register taking the block's cycles so far.
void CommitCycle(RegOperand reg)
{
  EmitAluRegImm(kAdd, kEeCycleReg, static_cast<int32_t>(recComputeBlockCycles()));
  EmitMovRegReg(reg, kEeCycleReg);
  EmitAluRegMem(kAdd, reg, eeNextEventInMemory());
}

void CallInterpreterBody()
{
  recEmitInterpreterCall(eeCurrentOpcode().interpret);
}

void CallInterpreterBodyWithEventTest()
{
  recEmitInterpreterCallWithEventTest(eeCurrentOpcode().interpret);
}

// The GPR rt as a fresh 64-bit destination.
int DestinationOf(int rt)
{
  _evictGPRfromXMM(rt, EvictAction::Release);
  eeRecConstMask &= ~(1u << rt);
  return _obtainX86reg(AllocGpr, rt, AllocMode::Write);
}

uint32_t* PerfCounterOf(uint32_t code)
{
  return (code & 2) ? &eeCpuRegs.perfCounter1 : &eeCpuRegs.perfCounter0;
}
uint64_t* PerfUpdateOf(uint32_t code)
{
  return &eeCpuRegs.lastPerfUpdateAt[(code & 2) ? 1 : 0];
}

void recMFC0()
{
  const int rt = recRt(), rd = recRd();
  const uint32_t code = eeCpuRegs.code;
  if (rd == Cop0::Count)
  {
    CommitCycle(RCX);
    EmitMovRegReg(RAX, RCX);
    EmitAluRegMem(kSub, RAX, recMem(&eeCpuRegs.lastCountUpdateAt, 8));
    EmitAluMemReg(kAdd, recMem(&eeCpuRegs.cop0[Cop0::Count], 4), EAX);
    EmitMovMemReg(recMem(&eeCpuRegs.lastCountUpdateAt, 8), RCX);
    if (rt != 0)
      EmitMovsxdRegMem(RegOperand{8, DestinationOf(rt)}, recMem(&eeCpuRegs.cop0[Cop0::Count], 4));
    return;
  }
  if (rt == 0 || rd == 24)
    return;
  const void* source = &eeCpuRegs.cop0[rd];
  if (rd == 25)
  {
    if (code & 1)
    {
      recFlushForCall(0xFFF);
      CommitCycle(RAX);
      EmitCallRegArgs32(HostFunction(UpdatePerfCounters));
      source = PerfCounterOf(code);
    }
    else
    {
      source = &eeCpuRegs.perfControl;
    }
  }
  EmitMovsxdRegMem(RegOperand{8, DestinationOf(rt)}, recMem(source, 4));
}

void recMTC0()
{
  const int rt = recRt(), rd = recRd();
  const uint32_t code = eeCpuRegs.code;
  const bool known = eeRecIsConst(rt);
  const int32_t v = static_cast<int32_t>(eeRecConstValues[rt]);
  auto store = [&](const void* address) {
    if (known)
      EmitMovMemImm(recMem(address, 4), v);
    else
      recStoreGPRLowToMem(address, rt);
  };
  switch (rd)
  {
    case Cop0::Count:
      CommitCycle(RCX);
      EmitMovMemReg(recMem(&eeCpuRegs.lastCountUpdateAt, 8), RCX);
      store(&eeCpuRegs.cop0[Cop0::Count]);
      return;
    case Cop0::Status:
    case Cop0::Config:
      if (!known)
        recLoadGPRToHost64(RCX, rt, true);
      recFlushForCall(0xFFF);
      if (rd == Cop0::Status)
        CommitCycle(RAX);
      if (known)
        EmitCallImmAndReg(HostFunction(rd == Cop0::Status ? WriteStatus : WriteConfig), static_cast<uint32_t>(v));
      else
        EmitCallRegArgs32(HostFunction(rd == Cop0::Status ? WriteStatus : WriteConfig));
      return;
    case 24:
      return;
    case 25:
      if (code & 1)
      {
        CommitCycle(RCX);
        store(PerfCounterOf(code));
        EmitMovMemReg(recMem(PerfUpdateOf(code), 8), RCX);
        return;
      }
      if (code & 0x3E)
        return;
      recFlushForCall(0xFFF);
      CommitCycle(RAX);
      EmitCallRegArgs32(HostFunction(UpdatePerfCounters));
      store(&eeCpuRegs.perfControl);
      EmitCallRegArgs32(HostFunction(CheckPccrModes));
      return;
    default:
      store(&eeCpuRegs.cop0[rd]);
      return;
  }
}

// Taken when (DMAC_STAT | ~DMAC_PCR) & 0x3FF is 0x3FF (true) or is not (false).
void Bc0(bool onTrue, bool likely)
{
  const uint32_t target = recBranchTarget();
  const bool swapped = !likely && recSwapDelaySlotIfSafe(0, 0, 0, false);
  recFlushEverything();
  EmitMovRegMem(EAX, recMem(eeHwRegs + kDmacPcrOffset, 4));
  EmitMovRegImm(ECX, 0x3FF, false);
  EmitUnaryGroupReg(kNot, EAX);
  EmitAluRegMem(kOr, EAX, recMem(eeHwRegs + kDmacStatOffset, 4));
  EmitAluRegReg(kAnd, EAX, ECX);
  EmitAluRegReg(kCmp, EAX, ECX);
  uint8_t* const notTaken = onTrue ? OpenJnz32(0) : OpenJz32(0);
  recFinishCondBranch(target, notTaken, likely, swapped);
}

// DI takes effect one instruction late: the next one is compiled first. EIE is cleared when
// EXL, ERL or EDI is set, or when the mode bits are both clear.
void recDI()
{
  if (!recInDelaySlot)
    recCompileInstruction(false, false);
  const MemOperand status = recMem(&eeCpuRegs.cop0[Cop0::Status], 4);
  EmitMovRegMem(EAX, status);
  EmitTestRegImm(EAX, 0x20006);
  uint8_t* const clear = OpenJnz8(0);
  EmitTestRegImm(EAX, 0x18);
  uint8_t* const keep = OpenJnz8(0);
  PatchJump8(clear);
  EmitAluRegImm(kAnd, EAX, static_cast<int32_t>(0xFFFEFFFF));
  EmitMovMemReg(status, EAX);
  PatchJump8(keep);
}

constexpr uint32_t kCop0 = 16u << 26;
constexpr uint32_t Bc0Word(uint32_t rt)
{
  return kCop0 | (8u << 21) | (rt << 16);
}
constexpr uint32_t C0Word(uint32_t funct)
{
  return kCop0 | (16u << 21) | funct;
}

const EeRecGeneratorEntry kCop0Generators[] = {
  {kCop0, recMFC0},
  {kCop0 | (4u << 21), recMTC0},
  {Bc0Word(0), [] { Bc0(false, false); }},
  {Bc0Word(1), [] { Bc0(true, false); }},
  {Bc0Word(2), [] { Bc0(false, true); }},
  {Bc0Word(3), [] { Bc0(true, true); }},
  {C0Word(0x01), CallInterpreterBody},
  {C0Word(0x02), CallInterpreterBody},
  {C0Word(0x06), CallInterpreterBody},
  {C0Word(0x08), CallInterpreterBody},
  {C0Word(0x18), CallInterpreterBodyWithEventTest},
  {C0Word(0x38), CallInterpreterBodyWithEventTest},
  {C0Word(0x39), recDI},
};

} // namespace

void recRegisterCop0Generators()
{
  recAddGenerators(kCop0Generators, static_cast<int>(std::size(kCop0Generators)));
}
