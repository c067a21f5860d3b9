// The compilation of one IOP block: the compile-time hooks of boot addresses, the scan to the
// block's end, idle-loop detection, the usage analysis, the instructions one by one, and the code
// every block end shares (cycle accounting in EE cycles, the event test, jumps to known and
// computed addresses).
#include "vemux/x86/IOP/IopAnalysis.h"
#include "vemux/x86/IOP/IopRecGenSupport.h"

#include "vemux/x86/CompileState.h"

#include "common/Logger.h"
#include "common/emitter/Failure.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeOpcodes.h"
#include "vemux/IOP/IopConsole.h"
#include "vemux/IOP/IopDebugChecks.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace x86Emitter;
using namespace IopRecFields;

uint32_t iopRecPc = 0;
int iopRecBranchKind = 0;
uint32_t iopRecBlockCycles = 0;
uint32_t iopRecCyclePenalty = 0;
uint32_t iopRecBlockEndPc = 0xFFFFFFFF;
uint32_t iopRecBranchTargetPc = 0xFFFFFFFF;
bool iopRecBlockIsIdleLoop = false;
bool iopRecInDelaySlot = false;
EeInstUsage* iopRecCurrentUsage = nullptr;

namespace {

BASEBLOCK* s_currentSlot = nullptr;
BlockIndexEntry* s_currentRecord = nullptr;
// Set when the block being compiled ran past the room a block may take.
bool s_overLimit = false;

constexpr uint32_t kEeCyclesPerIopCycle = 8;
constexpr uint32_t kPs1EeCycles = 1280;
constexpr uint32_t kPs1IopCycles = 147;

MemOperand Qword(void* pointer)
{
  MemOperand mem = MakeMemAtPointer(pointer);
  mem.access_size = 8;
  return mem;
}
MemOperand Dword(void* pointer)
{
  MemOperand mem = MakeMemAtPointer(pointer);
  mem.access_size = 4;
  return mem;
}

// The PS1 BIOS's A0, B0 and C0 call vectors: the console capture sees the call, and the block
// runs on as the interpreter's does.
VEMUX_JIT_CALL bool iopPs1BiosCallHook()
{
  iopBiosConsoleCapture();
  return false;
}

void CompileTimeHooks(uint32_t startPc)
{
  if (startPc == 0xBFC4A000)
  {
    iopCpuRegs.gpr[4] = iopRamSize >> 20;
  }
  else if (startPc == 0x1630)
  {
    if (std::strlen(Iop::Links().InjectedModulePath()) > 3 && iopReadMem32(0x20018) == 0x1F)
      iopWriteMem32(0x20094, 0xBFFC0000);
  }
  else if (startPc == 0x890)
  {
    LogVerboseColoured(7, "R3000 Debugger: Branch to 0x890 (SYSMEM). Clearing modules.");
    Iop::Links().ClearIrxModules();
  }
}

bool IsCompileStub(uint32_t pc)
{
  return *iopRecSlotOf(pc) == reinterpret_cast<BASEBLOCK>(iopRecStubs.compile);
}

// The block's end: after a branch's delay slot, at a backward branch's target inside the block,
// before the start of another compiled block or of an unmapped page, or at a 4 KiB page boundary.
uint32_t Scan(uint32_t startPc)
{
  for (uint32_t pc = startPc;; pc += 4)
  {
    if (pc != startPc && (!IsCompileStub(pc) || (pc & 0xFFF) == 0))
      return pc;
    const uint32_t word = iopReadMem32(pc);
    iopCpuRegs.code = word;
    const uint32_t op = word >> 26;
    if (op == 0 && ((word & 63) == 8 || (word & 63) == 9))
      return pc + 8;
    const uint32_t rt = (word >> 16) & 31;
    if ((op == 1 && (rt == 0 || rt == 1 || rt == 16 || rt == 17)) || (op >= 4 && op <= 7))
    {
      const uint32_t target = pc + 4 + (static_cast<uint32_t>(static_cast<int16_t>(word & 0xFFFF)) << 2);
      iopRecBranchTargetPc = target;
      return startPc < target && target < pc ? target : pc + 8;
    }
    if (op == 2 || op == 3)
    {
      iopRecBranchTargetPc = ((pc + 4) & 0xF0000000) | ((word & 0x03FFFFFF) << 2);
      return pc + 8;
    }
  }
}

bool IsIdleLoop(uint32_t startPc, uint32_t end)
{
  if (iopRecBranchTargetPc != startPc)
    return false;
  for (uint32_t pc = startPc; pc < end; pc += 4)
    if (pc != end - 8 && iopReadMem32(pc) != 0)
      return false;
  return true;
}

// An InstCache that cannot grow to the block's size stops the program: analysing into nothing
// would compile the block from garbage.
void Analyse(uint32_t startPc, uint32_t end)
{
  const uint32_t n = (end - startPc) / 4;
  if (n >= iopRecInstCacheSize)
  {
    std::free(iopRecInstCache);
    iopRecInstCacheSize = n + 10;
    iopRecInstCache = static_cast<EeInstUsage*>(std::malloc(sizeof(EeInstUsage) * iopRecInstCacheSize));
    if (!iopRecInstCache)
    {
      iopRecInstCacheSize = 0;
      VEMUX_EMITTER_STOP("Failed to allocate R3000 InstCache array.");
    }
  }
  recInstUsageClear(&iopRecInstCache[n]);
  for (uint32_t k = n; k >= 1; k--)
  {
    iopCpuRegs.code = iopReadMem32(startPc + 4 * (k - 1));
    iopRecInstCache[k - 1] = iopRecInstCache[k];
    iopRecAnalyseInstruction(&iopRecInstCache[k - 1], &iopRecInstCache[k]);
  }
}

void SetUsage(EeInstUsage* usage)
{
  iopRecCurrentUsage = usage;
  recCurrentUsage = usage;
}

// One attempt at the block; false when it ran past the room a block may take.
bool CompileBlock(uint32_t startPc)
{
  SetCodeBase(IopRecCodeBasePointer());
  SetCodePointer(iopRecCodeCursor);
  s_overLimit = false;

  s_currentSlot = iopRecSlotOf(startPc);
  const uint32_t phys = iopRecPhysicalOf(startPc);
  const uintptr_t code = reinterpret_cast<uintptr_t>(GetCodePointer());
  const int found = iopRecBlocks.LastIndex(phys);
  if (found >= 0 && iopRecBlocks[found].startAddress == phys)
  {
    // An entry left by a mirror of the same slot: it takes the new code, and so do its links.
    s_currentRecord = &iopRecBlocks[found];
    s_currentRecord->hostCode = code;
    iopRecBlocks.PointLinks(phys, code);
  }
  else
  {
    s_currentRecord = iopRecBlocks.Add(phys, code);
  }

  iopRecBranchKind = 0;
  iopRecStoreSlot(s_currentSlot, code);
  iopRecBlockCycles = 0;
  iopRecPc = startPc;
  iopRecConstMask = 1;
  iopRecConstFlushed = 1;
  iopRecConstValues[0] = 0;
  _resetX86Table();

  if (iopPs1Mode())
  {
    const uint32_t offset = phys - 0xA0;
    if (offset == 0 || offset == 0x10 || offset == 0x20)
    {
      EmitCallRegArgs32(HostFunction(iopPs1BiosCallHook));
      EmitTestRegReg(AL, AL);
      EmitJumpTo(kCondNE, iopRecStubs.lookupDispatch, false);
    }
  }

  iopRecBlockEndPc = 0xFFFFFFFF;
  iopRecBranchTargetPc = 0xFFFFFFFF;
  const uint32_t end = Scan(startPc);
  iopRecBlockEndPc = end;
  iopRecBlockIsIdleLoop = IsIdleLoop(startPc, end);
  Analyse(startPc, end);

  SetUsage(iopRecInstCache);
  while (iopRecBranchKind == 0 && iopRecPc < end)
  {
    iopRecCompileInstruction(false, false);
    if (GetCodePointer() >= iopRecCodeHardEnd)
      return false;
  }

  s_currentRecord->length = (iopRecPc - startPc) / 4;
  if (!(iopRecPc & 0x10000000))
    iopRecMaxCompiledAddress = std::max(iopRecMaxCompiledAddress, iopRecPc & 0x4FFFFFFF);

  if (iopRecBranchKind == 0)
  {
    EmitAluMemImm(kAdd, Qword(&iopCpuRegs.cycle), static_cast<int32_t>(iopRecBlockCycles));
    iopRecEmitAddEeCycles(iopRecBlockCycles);
    iopRecFlushForCall(IopFlush::ForBlockEnd);
    EmitMovMemImm(Dword(&iopCpuRegs.pc), static_cast<int32_t>(iopRecPc));
    iopRecBlocks.Link(iopRecPhysicalOf(end), EmitJumpRel32(kCondAlways, 0));
    iopRecBranchKind = 3;
  }
  if (GetCodePointer() >= iopRecCodeHardEnd)
    return false;
  s_currentRecord->hostSize = static_cast<uint32_t>(GetCodePointer() - iopRecCodeCursor);
  iopRecCodeCursor = GetCodePointer();
  s_currentSlot = nullptr;
  s_currentRecord = nullptr;
  return true;
}

VEMUX_JIT_CALL bool iopRecCheckBreakpointAtRun()
{
  if (!Iop::Links().BreakpointStopsAt(iopCpuRegs.pc))
    return false;
  iopRecStopMachine();
  return true;
}

// ECX the address, EDX the size with bit 8 set for a store.
VEMUX_JIT_CALL bool iopRecMemoryCheckAtRun(uint32_t address, uint32_t sizeAndStore)
{
  if (!Iop::Links().MemoryCheckStops(iopCpuRegs.pc, address, sizeAndStore & 0xFF, (sizeAndStore & 0x100) != 0))
    return false;
  iopRecStopMachine();
  return true;
}

VEMUX_JIT_CALL void iopRecClearBreakpointSkip()
{
  Iop::Links().ClearBreakpointSkip();
}

// The breakpoint code of an instruction with a breakpoint (or one in its delay slot), else the
// memory-check code of one whose access (or its delay slot's) a memory check may see; both leave
// compiled code before the instruction when the debugger stops the machine.
void EmitDebugChecks()
{
  const auto leaveWhenStopped = [] {
    EmitTestRegReg(AL, AL);
    EmitJumpTo(kCondNE, iopRecStubs.exit, false);
    EmitCallRegArgs32(HostFunction(iopRecClearBreakpointSkip));
  };
  if (iopBreakpointNeeded(iopRecPc) != 0)
  {
    iopRecFlushForCall(IopFlush::ForDebugger);
    EmitCallRegArgs32(HostFunction(iopRecCheckBreakpointAtRun));
    leaveWhenStopped();
    return;
  }
  const int kind = iopMemcheckNeeded(iopRecPc);
  if (kind == 0)
    return;
  const uint32_t word = iopReadMem32(kind == 1 ? iopRecPc : iopRecPc + 4);
  const EeOpcodeRecord& record = eeLookupOpcode(word);
  const uint32_t sizeCode = record.flags & 7;
  if (sizeCode >= 1 && sizeCode <= 4)
  {
    const uint32_t size = 1u << (sizeCode - 1);
    const bool store = (record.flags & 0x200) != 0;
    iopRecFlushForCall(IopFlush::ForDebugger);
    iopRecMoveGprToHost(1, (word >> 21) & 31);
    const int32_t offset = static_cast<int16_t>(word & 0xFFFF);
    if (offset != 0)
      EmitAluRegImm(kAdd, ECX, offset);
    EmitMovRegImm(EDX, size | (store ? 0x100 : 0), false);
    EmitCallRegArgs32(HostFunction(iopRecMemoryCheckAtRun));
    EmitTestRegReg(AL, AL);
    EmitJumpTo(kCondNE, iopRecStubs.exit, false);
  }
  EmitCallRegArgs32(HostFunction(iopRecClearBreakpointSkip));
}

} // namespace

VEMUX_JIT_CALL void iopRecRecompile(uint32_t startPc)
{
  CompileTimeHooks(startPc);
  if (iopRecCodeCursor >= iopRecCodeLimit)
    iopRecReset();
  if (!CompileBlock(startPc))
  {
    // A block that would pass the area's end is given up with everything compiled before it; it
    // is compiled again into the emptied area.
    iopRecReset();
    if (!CompileBlock(startPc))
      VEMUX_EMITTER_STOP("An IOP block does not fit the room a block may take");
  }
}

void iopRecCompileInstruction(bool delaySlot, bool swappedDelaySlot)
{
  iopRecInDelaySlot = delaySlot;
  const uint32_t code = iopCpuRegs.code;
  EeInstUsage* const usage = iopRecCurrentUsage;
  if (delaySlot)
    _endInstructionX86();
  else
    EmitDebugChecks();

  const uint32_t word = iopReadMem32(iopRecPc);
  iopRecBlockCycles += 1;
  iopRecPc += 4;
  recCompilePc = iopRecPc;
  SetUsage(iopRecCurrentUsage + 1);
  iopCpuRegs.code = word;
  iopRecCyclePenalty = 0;
  iopRecOpcodeTable[word >> 26]();
  iopRecBlockCycles += iopRecCyclePenalty;

  if (swappedDelaySlot)
  {
    iopCpuRegs.code = code;
    SetUsage(usage);
  }
  else
  {
    _endInstructionX86();
  }
}

void iopRecEmitAddEeCycles(uint32_t cycles)
{
  MemOperand budget = Dword(&iopCpuRegs.eeCycleBudget);
  if (iopPs1Mode())
  {
    if (cycles != 0xFFFFFFFF)
      EmitMovRegImm(EAX, cycles * kPs1EeCycles, false);
    EmitAluRegMem(kAdd, EAX, Dword(&iopCpuRegs.ps1CycleRemainder));
    EmitMovRegImm(ECX, kPs1IopCycles, false);
    EmitAluRegReg(kXor, EDX, EDX);
    EmitUnaryGroupReg(kDiv, ECX);
    EmitMovMemReg(Dword(&iopCpuRegs.ps1CycleRemainder), EDX);
    EmitAluMemReg(kSub, budget, EAX);
  }
  else if (cycles == 0xFFFFFFFF)
  {
    EmitAluMemReg(kSub, budget, EAX);
  }
  else
  {
    EmitAluMemImm(kSub, budget, static_cast<int32_t>(cycles * kEeCyclesPerIopCycle));
  }
}

void iopRecEmitEventCheck(uint32_t newPc)
{
  if (g_emulator_config.Speedhacks.WaitLoop && iopRecBlockIsIdleLoop && newPc == iopRecBranchTargetPc)
  {
    // The cycle counter jumps to the end of the budget or to the next event, whichever is first.
    // RDX = the IOP cycles the budget's EE cycles buy, rounded up.
    if (iopPs1Mode())
    {
      EmitMovRegMem(EAX, Dword(&iopCpuRegs.eeCycleBudget));
      EmitMovRegImm(EDX, kPs1IopCycles, false);
      EmitUnaryGroupReg(kMul, RDX);
      EmitAluRegImm(kAdd, RAX, kPs1EeCycles - 1);
      EmitMovRegImm(ECX, kPs1EeCycles, false);
      EmitAluRegReg(kXor, EDX, EDX);
      EmitUnaryGroupReg(kDiv, RCX);
      EmitMovRegReg(RDX, RAX);
    }
    else
    {
      EmitMovRegMem(EDX, Dword(&iopCpuRegs.eeCycleBudget));
      EmitAluRegImm(kAdd, RDX, kEeCyclesPerIopCycle - 1);
      EmitShiftRegImm(kShr, RDX, 3);
    }
    EmitMovRegMem(RAX, Qword(&iopCpuRegs.cycle));
    EmitMovRegReg(RCX, RAX);
    EmitAluRegReg(kAdd, RAX, RDX);
    EmitAluRegMem(kCmp, RAX, Qword(&iopCpuRegs.nextEventCycle));
    EmitCmovRegMem(kCondNS, RAX, Qword(&iopCpuRegs.nextEventCycle));
    EmitMovMemReg(Qword(&iopCpuRegs.cycle), RAX);
    EmitAluRegReg(kSub, RAX, RCX);
    // The skipped IOP cycles in the mode's EE-cycle scaling, as running them would take.
    if (iopPs1Mode())
    {
      EmitMovRegImm(EDX, kPs1EeCycles, false);
      EmitUnaryGroupReg(kMul, EDX);
    }
    else
    {
      EmitShiftRegImm(kShl, RAX, 3);
    }
    iopRecEmitAddEeCycles(0xFFFFFFFF);
    EmitJumpTo(kCondLE, iopRecStubs.exit, false);
    EmitCallRegArgs32(HostFunction(iopRunEventTest));
    if (newPc != 0xFFFFFFFF)
    {
      EmitAluMemImm(kCmp, Dword(&iopCpuRegs.pc), static_cast<int32_t>(newPc));
      EmitJumpTo(kCondNE, iopRecStubs.lookupDispatch, false);
    }
    return;
  }
  EmitMovRegMem(R12, Qword(&iopCpuRegs.cycle));
  EmitAluRegImm(kAdd, R12, static_cast<int32_t>(iopRecBlockCycles));
  EmitMovMemReg(Qword(&iopCpuRegs.cycle), R12);
  iopRecEmitAddEeCycles(iopRecBlockCycles);
  EmitJumpTo(kCondLE, iopRecStubs.exit, false);
  EmitAluRegMem(kSub, R12, Qword(&iopCpuRegs.nextEventCycle));
  // No event is due while the difference is negative.
  ForwardJump notDue;
  BeginForwardJump(&notDue, 1, kCondS);
  EmitCallRegArgs32(HostFunction(iopRunEventTest));
  if (newPc != 0xFFFFFFFF)
  {
    EmitAluMemImm(kCmp, Dword(&iopCpuRegs.pc), static_cast<int32_t>(newPc));
    EmitJumpTo(kCondNE, iopRecStubs.lookupDispatch, false);
  }
  SetForwardJumpTarget(notDue, 1);
}

void iopRecEmitJumpToImmediate(uint32_t target)
{
  iopRecBranchKind = 1;
  EmitMovMemImm(Dword(&iopCpuRegs.pc), static_cast<int32_t>(target));
  iopRecFlushForCall(IopFlush::ForBlockEnd);
  iopRecEmitEventCheck(target);
  iopRecBlocks.Link(iopRecPhysicalOf(target), EmitJumpRel32(kCondAlways, 0));
}

void iopRecEmitJumpToRegister()
{
  iopRecBranchKind = 1;
  // Both exits write everything back first: a delay slot's result must reach the register file
  // also when the jump is refused.
  iopRecFlushForCall(IopFlush::ForBlockEnd);
  EmitMovMemReg(Dword(&iopCpuRegs.pc), EAX);
  EmitTestRegImm(EAX, 3);
  uint8_t* const unaligned = OpenJnz32(0);
  iopRecEmitEventCheck(0xFFFFFFFF);
  EmitJumpToPointer(kCondAlways, iopRecStubs.lookupDispatch);
  PatchJump32(unaligned);
  EmitCallImmAndReg(HostFunction(iopRecInvalidJumpHandler), 1);
  EmitJumpToPointer(kCondAlways, iopRecStubs.exit);
}
