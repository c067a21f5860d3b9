// Compiling one EE instruction with its debugger hook and cycle weight, the delay-slot swap, the
// two-path finish of coprocessor branches, and the code that ends a block.
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/EE/EeCarriedRegisters.h"
#include "vemux/x86/EE/EeRecompilerLoop.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EeCycleRegister.h"
#include "vemux/x86/EeInstUsage.h"
#include "vemux/x86/RegCache/RegCache.h"

#include "common/Logger.h"
#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeExceptions.h"
#include "vemux/EE/EeInterpreter.h"
#include "vemux/EE/EeLinks.h"
#include "vemux/EE/EeOpcodes.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/VM/VMManager.h"

#include <cstring>

using namespace x86Emitter;

uint32_t recBlockCycles = 0;
uint32_t recBlockEndPc = 0;
uint32_t recBlockStartPc = 0;
uint32_t recBranchTargetPc = 0;
bool recInDelaySlot = false;
bool recDelaySlotNotTaken = false;
uint32_t recSwappedBranch = 0;
bool recMaySignalException = false;
bool recBlockIsIdleLoop = false;
BASEBLOCK* recCurrentBlockEntry = nullptr;
BlockIndexEntry* recCurrentBlockRecord = nullptr;

namespace {

constexpr uint32_t kConfigDoubleIssue = 1u << 18;

struct SavedCompileState
{
  uint32_t blockCycles;
  uint64_t constValues[32];
  uint32_t constMask;
  uint32_t constFlushed;
  EeInstUsage* usage;
  X86RegEntry x86[16];
  XmmRegEntry xmm[16];
};
SavedCompileState s_saved;

bool IsBranchWord(uint32_t word)
{
  const uint32_t op = word >> 26;
  const uint32_t rt = (word >> 16) & 31;
  if ((op >= 2 && op <= 7) || (op >= 20 && op <= 23))
    return true;
  if (op == 0)
    return (word & 63) == 8 || (word & 63) == 9;
  if (op == 1)
    return rt < 4 || (rt >= 16 && rt < 20);
  return false;
}

void EndInstruction()
{
  _endInstructionX86();
  _endInstructionXMM();
}

void NextPc()
{
  recCompilePc += 4;
  recPcFlushed = false;
  recCodeFlushed = false;
}

void ClearCauseBdIfNeeded()
{
  if (recMaySignalException)
    EmitAluMemImm(kAnd, recMem(&eeCpuRegs.cop0[Cop0::Cause], 4), static_cast<int32_t>(~kEeCauseBd));
}

// Where each register is next touched in the block, by record index: found at `from`, valid for
// any later position up to the touch itself (no record between touches it), so that a register
// is looked for once per touch instead of once per instruction.
struct NextTouch
{
  int32_t from;
  int32_t at; // -1: not touched again up to the block's end
  int32_t end;
};
constexpr int kTouchKinds = 9;
constexpr int kTouchRegs = 64;
NextTouch s_nextTouch[kTouchKinds][kTouchRegs];

// The 1-based position of the next record from `position` that touches the register, 0 when none
// up to `end` (exclusive) does.
int NextTouchOf(int kind, int reg, int position, int end)
{
  if (kind >= kTouchKinds || reg < 0 || reg >= kTouchRegs)
    return recInstUsageFirstTouch(recInstCache + position, end - position, static_cast<uint8_t>(kind),
                                  static_cast<uint8_t>(reg));
  NextTouch& touch = s_nextTouch[kind][reg];
  if (touch.end != end || position < touch.from || (touch.at >= 0 && position > touch.at))
  {
    const int n = recInstUsageFirstTouch(recInstCache + position, end - position, static_cast<uint8_t>(kind),
                                         static_cast<uint8_t>(reg));
    touch = {position, n > 0 ? position + n - 1 : -1, end};
  }
  return touch.at < 0 ? 0 : touch.at - position + 1;
}

template <typename Entry>
void RefreshAge(Entry& entry, int position, int end)
{
  if (!entry.inUse)
    return;
  const int n = NextTouchOf(entry.kind, entry.reg, position, end);
  entry.age = static_cast<uint16_t>(n > 0 ? 1000 - n : 0);
}

// Each allocation's age from where its register is next touched, so the register touched latest
// goes first.
void RefreshAges()
{
  if (!recCurrentUsage || recBlockEndPc < recCompilePc)
    return;
  const int count = static_cast<int>((recBlockEndPc - recCompilePc) / 4 + 1);
  if (recCurrentUsage + count > recInstCache + recInstCacheCount)
    return;
  const int position = static_cast<int>(recCurrentUsage - recInstCache);
  for (X86RegEntry& entry : X86AllocTable)
    RefreshAge(entry, position, position + count);
  for (XmmRegEntry& entry : XmmAllocTable)
    RefreshAge(entry, position, position + count);
}

// A record without a generator runs its interpreter body; the call ends the block.
void CompileThroughInterpreter(const EeOpcodeRecord& record)
{
  recEmitInterpreterCallWithEventTest(record.interpret);
}

// The breakpoint code of an instruction with a breakpoint (or one in its delay slot), else the
// memory-check code of one whose access (or its delay slot's) a memory check may see: both leave
// compiled code before the instruction, with everything written back, when the debugger stops
// the machine.
void EmitDebuggerHooks()
{
  if (eeBreakpointFlagsAt(recCompilePc) != 0)
  {
    recFlushForCall(0x3FF);
    EmitCallRegArgs32(HostFunction(recCheckBreakpointAtRun));
    EmitCallRegArgs32(HostFunction(recClearBreakpointSkip));
    return;
  }
  const int kind = eeMemoryCheckKindAt(recCompilePc);
  if (kind == 0)
    return;
  const uint32_t word = recWordAt(kind == 1 ? recCompilePc : recCompilePc + 4);
  const EeOpcodeRecord& record = eeLookupOpcode(word);
  const uint32_t sizeClass = record.flags & 7;
  if (sizeClass >= 1 && sizeClass <= 5)
  {
    const uint32_t bytes = 1u << (sizeClass - 1);
    const bool store = (record.flags & 0x200) != 0;
    recFlushForCall(0x3FF);
    recLoadGPRToHost(ECX, static_cast<int>((word >> 21) & 31), false);
    const int32_t offset = static_cast<int16_t>(word & 0xFFFF);
    if (offset != 0)
      EmitAluRegImm(kAdd, ECX, offset);
    if (bytes == 16)
      EmitAluRegImm(kAnd, ECX, -16);
    EmitMovRegImm(EDX, static_cast<int32_t>(bytes | (store ? 0x100 : 0)), false);
    EmitCallRegArgs32(HostFunction(recMemoryCheckAtRun));
  }
  EmitCallRegArgs32(HostFunction(recClearBreakpointSkip));
}

// The machine pauses and compiled code is left with the EE state as before the instruction.
[[noreturn]] void StopForDebugger()
{
  VMManager::PauseOrResume(true);
  jmpctx_resume(&recExitContext, 1);
}

// The record of the instruction at recCompilePc becomes the current one.
void AdvanceUsage()
{
  if (recCurrentUsage)
    recCurrentUsage++;
  RefreshAges();
  if (recCurrentUsage && (recCurrentUsage->info & 0x8000))
    _releaseVFXMMregs();
}

void CountCycles(uint32_t word, const EeOpcodeRecord& record)
{
  const uint32_t factor = (eeCpuRegs.cop0[Cop0::Config] & kConfigDoubleIssue) ? 1 : 2;
  recBlockCycles += (word == 0 ? 9 : record.cycles) * factor;
}

} // namespace

bool recNextInstructionJoinable()
{
  return !recInDelaySlot && recCurrentUsage && recCompilePc < recBlockEndPc;
}

RecSetLessFlags recSetLessFlags = {nullptr, -1, -1, 0};

void recNoteSetLessFlags(int reg, int gpr, int condition)
{
  recSetLessFlags.end = nullptr;
  if (gpr == 0 || !recNextInstructionJoinable())
    return;
  const uint32_t word = recWordAt(recCompilePc);
  const uint32_t op = word >> 26;
  const int rs = static_cast<int>((word >> 21) & 31), rt = static_cast<int>((word >> 16) & 31);
  const bool equalityBranch = op == 4 || op == 5 || op == 20 || op == 21;
  if (equalityBranch && ((rs == gpr && rt == 0) || (rs == 0 && rt == gpr)))
    recSetLessFlags = {GetCodePointer(), reg, gpr, condition};
}

void recJoinNextInstruction()
{
  const uint32_t word = recWordAt(recCompilePc);
  NextPc();
  AdvanceUsage();
  CountCycles(word, eeLookupOpcode(word));
}

void recForgetNextTouches()
{
  for (auto& kind : s_nextTouch)
    for (NextTouch& touch : kind)
      touch.end = -1;
}

uint32_t recScaledBlockCycles(uint32_t c)
{
  const int rate = g_emulator_config.Speedhacks.EECycleRate;
  uint32_t result;
  if (rate == 0 || c <= 40 || rate > 3 || rate < -99)
    result = c >> 3;
  else if (rate >= 2)
    result = c >> (rate + 2);
  else if (rate == 1)
    result = static_cast<uint32_t>(static_cast<float>(c >> 3) / 1.3f);
  else if (rate == -1)
    result = (c >= 81 && c <= 168) ? (c * 7) >> 5 : (c * 5) >> 5;
  else
    result = (c * static_cast<uint32_t>(3 - 2 * rate)) >> 5;
  return result ? result : 1;
}

uint32_t recComputeBlockCycles()
{
  const int rate = g_emulator_config.Speedhacks.EECycleRate;
  const uint32_t c = recBlockCycles;
  const uint32_t scaled = recScaledBlockCycles(c);
  if (c > 40 && rate >= 2 && rate <= 3)
    recBlockCycles &= (1u << (rate + 2)) - 1;
  else
    recBlockCycles &= 7;
  return scaled;
}

void recCompileInstruction(bool delaySlot, bool swapped)
{
  if (delaySlot)
    EndInstruction();
  else
    EmitDebuggerHooks();

  const uint32_t savedCode = eeCpuRegs.code;
  EeInstUsage* const savedUsage = recCurrentUsage;
  const uint32_t word = recWordAt(recCompilePc);
  eeCpuRegs.code = word;

  if (delaySlot)
    recInDelaySlot = true;
  else
    NextPc();
  AdvanceUsage();

  const EeOpcodeRecord& record = eeCurrentOpcode();
  if (delaySlot && IsBranchWord(word))
  {
    LogVerboseWarning("Branch %x in delay slot!", word);
    EndInstruction();
    NextPc();
    ClearCauseBdIfNeeded();
    recInDelaySlot = false;
    return;
  }

  CountCycles(word, record);
  if (word != 0)
  {
    if (const EeRecGenerator generator = recGeneratorFor(record))
      generator();
    else
      CompileThroughInterpreter(record);
  }

  if (!swapped)
    EndInstruction();
  if (delaySlot)
  {
    NextPc();
    ClearCauseBdIfNeeded();
    recInDelaySlot = false;
  }
  recMaySignalException = false;
  recCheckCop2Usage(word, recCompilePc - 4);

  eeCpuRegs.code = word;
  if (swapped)
  {
    eeCpuRegs.code = savedCode;
    recCurrentUsage = savedUsage;
  }
}

bool recSwapDelaySlotIfSafe(uint32_t rs, uint32_t rt, uint32_t rd, bool allowLoadStore)
{
  if (recInDelaySlot)
    return false;
  const uint32_t word = recWordAt(recCompilePc);
  if (word == 0)
  {
    recCompileInstruction(true, true);
    return true;
  }
  const uint32_t op = word >> 26;
  const uint32_t s = (word >> 21) & 31, t = (word >> 16) & 31, d = (word >> 11) & 31, f = word & 63;
  auto is = [](uint32_t branchReg, uint32_t reg) { return branchReg != 0 && branchReg == reg; };
  const bool immConflict = is(rs, t) || is(rt, t) || is(rd, s) || is(rd, t);
  const bool luiConflict = is(rs, t) || is(rt, t) || is(rd, t);
  const bool rdConflict = is(rs, d) || is(rt, d) || is(rd, s) || is(rd, t);
  bool unsafe;
  switch (op)
  {
    case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 24: case 25:
      unsafe = immConflict;
      break;
    case 15:
      unsafe = luiConflict;
      break;
    case 26: case 27: case 30: case 31: case 55: case 63:
    case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39:
    case 40: case 41: case 42: case 43: case 44: case 45: case 46:
      unsafe = !allowLoadStore || immConflict;
      break;
    case 49: case 54: case 57: case 62:
      unsafe = false;
      break;
    case 0:
      switch (f)
      {
        case 0: case 2: case 3: case 4: case 6: case 7: case 10: case 11: case 20: case 22: case 23: case 24:
        case 25: case 42: case 43: case 44: case 45: case 46: case 47: case 56: case 58: case 59: case 60: case 62:
          unsafe = rdConflict;
          break;
        case 15: case 26: case 27:
          unsafe = false;
          break;
        default:
          unsafe = !(f >= 32 && f <= 39) || rdConflict;
          break;
      }
      break;
    case 16:
      unsafe = (s == 0 || s == 2) ? luiConflict : !(s == 4 || s == 6);
      break;
    case 17:
      if (s == 0 || s == 2)
        unsafe = luiConflict;
      else if (s == 20)
        unsafe = false;
      else // the compares (C.F, C.EQ, C.LT, C.LE) write the C bit a BC1 reads, and stay after it
        unsafe = !((s == 4 || s == 6 || s == 16) && f != 48 && f != 50 && f != 52 && f != 54);
      break;
    case 18:
      unsafe = (s == 1 || s == 2) ? luiConflict : s == 8;
      break;
    case 28:
      switch (f)
      {
        case 8: case 9: case 10: case 40: case 41: case 52: case 54: case 55: case 60: case 62: case 63:
          unsafe = is(rs, d) || is(rt, d) || is(rd, d);
          break;
        default:
          unsafe = true;
          break;
      }
      break;
    default:
      unsafe = true;
      break;
  }
  if (unsafe)
    return false;
  // Only an access faults in such a slot, and a jump always branches.
  recSwappedBranch = allowLoadStore && (eeCpuRegs.code >> 26) != 0 ? eeCpuRegs.code : 0;
  recCompileInstruction(true, true);
  recSwappedBranch = 0;
  return true;
}

void recPushCompileState()
{
  s_saved.blockCycles = recBlockCycles;
  std::memcpy(s_saved.constValues, eeRecConstValues, sizeof(s_saved.constValues));
  s_saved.constMask = eeRecConstMask;
  s_saved.constFlushed = eeRecConstFlushed;
  s_saved.usage = recCurrentUsage;
  std::memcpy(s_saved.x86, X86AllocTable, sizeof(s_saved.x86));
  std::memcpy(s_saved.xmm, XmmAllocTable, sizeof(s_saved.xmm));
}

void recPopCompileState()
{
  recBlockCycles = s_saved.blockCycles;
  std::memcpy(eeRecConstValues, s_saved.constValues, sizeof(s_saved.constValues));
  eeRecConstMask = s_saved.constMask;
  eeRecConstFlushed = s_saved.constFlushed;
  recCurrentUsage = s_saved.usage;
  std::memcpy(X86AllocTable, s_saved.x86, sizeof(s_saved.x86));
  std::memcpy(XmmAllocTable, s_saved.xmm, sizeof(s_saved.xmm));
}

// Both paths start from the compile state at the branch.
void recFinishCondBranch(uint32_t target, uint8_t* notTakenSite, bool likely, bool swapped)
{
  recPushCompileState();
  if (!swapped)
    recCompileInstruction(true, false);
  recEmitBranchJump(target);
  PatchJump32(notTakenSite);
  recPopCompileState();
  if (!swapped && !likely)
  {
    recCompilePc -= 4;
    recDelaySlotNotTaken = true;
    recCompileInstruction(true, false);
    recDelaySlotNotTaken = false;
  }
  recEmitBranchJump(recCompilePc);
}

void recEmitEventCheck(uint32_t next, const CarriedRegs& carried)
{
  const uint32_t scaled = recScaledBlockCycles(recBlockCycles);
  const MemOperand pc = recMem(&eeCpuRegs.pc, 4);
  // The sum's sign is the test: negative while no event is due (EeCycleRegister.h).
  EmitAluRegImm(kAdd, kEeCycleReg, static_cast<int32_t>(scaled));
  if (g_emulator_config.Speedhacks.WaitLoop && recBlockIsIdleLoop && next == recBranchTargetPc)
  {
    // The idle loop's time runs on to the next event.
    EmitAluRegReg(kXor, EAX, EAX);
    EmitTestRegReg(kEeCycleReg, kEeCycleReg);
    EmitCmovRegReg(kCondS, kEeCycleReg, RAX);
    EmitMovMemImm(pc, static_cast<int32_t>(next));
    EmitJumpTo(kCondAlways, recStubs.eventDispatch, false);
    return;
  }
  if (next == 0xFFFFFFFF)
  {
    EmitJumpTo(kCondS, recStubs.lookupDispatch, false);
    EmitJumpTo(kCondAlways, recStubs.eventDispatch, false);
    return;
  }
  // Not due: on to the linked block. Due, or linked to a block not compiled: pc is stored, and the
  // sign the sum left (set only on the way in through the link) picks the compile stub.
  const CarriedRegs arranged = recArrangeCarried(next, carried);
  uint8_t* const site = EmitJumpRel32(kCondS, 0);
  recBlocks.Link(recPhysicalOf(next), site, reinterpret_cast<uintptr_t>(GetCodePointer()), arranged);
  EmitMovMemImm(pc, static_cast<int32_t>(next));
  EmitJumpTo(kCondS, recStubs.compile, false);
  EmitJumpTo(kCondAlways, recStubs.eventDispatch, false);
}

void recEmitLinkedJump(uint32_t target, const CarriedRegs& carried)
{
  const CarriedRegs arranged = recArrangeCarried(target, carried);
  uint8_t* const site = EmitJumpRel32(kCondAlways, 0);
  recBlocks.Link(recPhysicalOf(target), site, reinterpret_cast<uintptr_t>(GetCodePointer()), arranged);
  EmitMovMemImm(recMem(&eeCpuRegs.pc, 4), static_cast<int32_t>(target));
  EmitJumpTo(kCondAlways, recStubs.compile, false);
}

void recEmitJumpToImmediate(uint32_t target)
{
  recBranchKind = 1;
  const CarriedRegs carried = recCarriedAtExit();
  recFlushForCall(0x1FF);
  recEmitEventCheck(target, carried);
}

void recEmitJumpToRegister()
{
  recBranchKind = 1;
  EmitMovMemReg(recMem(&eeCpuRegs.pc, 4), EAX);
  // Both paths leave the block: the registers are written back first (which may use RAX).
  recFlushForCall(0x1FF);
  EmitTestMemImm(recMem(&eeCpuRegs.pc, 4), 3);
  ForwardJump unaligned;
  BeginForwardJump(&unaligned, 4, kCondNZ);
  recEmitEventCheck(0xFFFFFFFF);
  SetForwardJumpTarget(unaligned, 4);
  EmitCallImmAndReg(HostFunction(recInvalidJumpHandler), 1);
}

VEMUX_JIT_CALL void recCheckBreakpointAtRun()
{
  if (Ee::Links().BreakpointStopsAt(eeCpuRegs.pc))
    StopForDebugger();
}

// ECX the address, EDX the size in bytes with bit 8 set for a store.
VEMUX_JIT_CALL void recMemoryCheckAtRun(uint32_t address, uint32_t sizeAndStore)
{
  if (Ee::Links().MemoryCheckStops(eeCpuRegs.pc, address, sizeAndStore & 0xFF, (sizeAndStore & 0x100) != 0))
    StopForDebugger();
}

VEMUX_JIT_CALL void recClearBreakpointSkip()
{
  Ee::Links().ClearBreakpointSkip();
}
