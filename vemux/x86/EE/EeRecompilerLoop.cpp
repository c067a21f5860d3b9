#include "vemux/x86/EE/EeRecompilerLoop.h"

#include "vemux/x86/EE/EeRecompiler.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/RegCache/RegCache.h"

#include "common/emitter/Emitter.h"
#include "vemux/EE/EeInterpreter.h"
#include "vemux/EE/EeOpcodes.h"
#include "vemux/EE/EeRegisters.h"

#include <algorithm>
#include <bit>

using namespace x86Emitter;

uint32_t recCompiledCodeCleared = 0;

namespace {

bool s_enabled = true;
bool s_active = false;
int s_loopBlocks = 0;
// The loop's GPRs and the host register each lives in.
uint32_t s_set = 0;
int8_t s_home[32];
uint8_t* s_head = nullptr;

// The host registers calls keep, in the order homes are handed out (those the allocator may use).
constexpr RegOperand kHomeOrder[] = {RSI, RDI, R12, R13, R14, R15, RBX, RBP};

bool IsConditionalBranch(uint32_t word)
{
  const uint32_t op = word >> 26;
  if (op == 1)
    return ((word >> 16) & 31) < 4;
  return (op >= 4 && op <= 7) || (op >= 20 && op <= 23);
}

// Plain integer work the loop's registers can stay in host registers across: ALU, shift, SLT,
// conditional-move, HI/LO, multiply and divide forms, and aligned loads and stores of 8 to 64 bits.
bool IsPlainWork(uint32_t word)
{
  if (word == 0)
    return true;
  const uint32_t op = word >> 26, funct = word & 63;
  switch (op)
  {
    case 0:
      return funct == 0 || (funct >= 2 && funct <= 4) || funct == 6 || funct == 7 || funct == 10 || funct == 11 ||
             (funct >= 16 && funct <= 20) || (funct >= 22 && funct <= 27) || (funct >= 32 && funct <= 39) ||
             (funct >= 42 && funct <= 47) || funct == 56 || (funct >= 58 && funct <= 60) || funct >= 62;
    case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 24: case 25:
    case 32: case 33: case 35: case 36: case 37: case 39: case 55:
    case 40: case 41: case 43: case 63:
      return true;
    default:
      return false;
  }
}

// The GPRs an instruction names (the fields it does not use are zero in every form allowed).
void CountRegisters(uint32_t word, int* uses)
{
  const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31, rd = (word >> 11) & 31;
  uses[rs]++;
  uses[rt]++;
  if ((word >> 26) == 0)
    uses[rd]++;
}

// True when the block qualifies; fills `uses` with how often it names each GPR.
bool Qualifies(uint32_t start, int* uses)
{
  if (!s_enabled || recBranchTargetPc != start || recBlockIsIdleLoop || recBlockEndPc < start + 8 ||
      GetCodePointer() != recCodeCursor)
    return false;
  const uint32_t branchPc = recBlockEndPc - 8;
  for (uint32_t pc = start; pc < recBlockEndPc; pc += 4)
  {
    const uint32_t word = recWordAt(pc);
    if (eeBreakpointFlagsAt(pc) != 0 || eeMemoryCheckKindAt(pc) != 0)
      return false;
    if (pc == branchPc ? !IsConditionalBranch(word) : !IsPlainWork(word))
      return false;
    if (word != 0 && !recGeneratorFor(eeLookupOpcode(word)))
      return false;
    CountRegisters(word, uses);
  }
  return true;
}

// The most used GPRs, as many as there are homes.
void ChooseSet(const int* uses)
{
  int order[31];
  for (int k = 0; k < 31; k++)
    order[k] = k + 1;
  std::stable_sort(std::begin(order), std::end(order), [&](int a, int b) { return uses[a] > uses[b]; });
  s_set = 0;
  std::fill(std::begin(s_home), std::end(s_home), -1);
  int next = 0;
  for (const RegOperand home : kHomeOrder)
  {
    const int reg = home.id;
    if (!_isX86regAllocatable(reg))
      continue;
    const int gpr = order[next];
    if (uses[gpr] == 0)
      break;
    s_set |= 1u << gpr;
    s_home[gpr] = static_cast<int8_t>(reg);
    if (++next == 31)
      break;
  }
}

MemOperand Home(int gpr)
{
  return recMem(&eeCpuRegs.gpr[gpr].u64[0], 8);
}

bool InSet(const X86RegEntry& entry)
{
  return entry.inUse && entry.kind == AllocGpr && entry.reg > 0 && entry.reg < 32 && ((s_set >> entry.reg) & 1);
}

// The loop's GPR `gpr` held in its home, with the value written back at every exit.
void Settle(int gpr)
{
  X86RegEntry& entry = X86AllocTable[s_home[gpr]];
  entry.inUse = 1;
  entry.kind = AllocGpr;
  entry.reg = static_cast<int8_t>(gpr);
  entry.mode = AllocMode::Read | AllocMode::Write;
  entry.needed = 0;
  entry.sextPending = 0;
}

// Frees every entry but the loop's GPRs, then moves the loop's GPRs held elsewhere into their
// homes where those are free; what cannot move (homes taken by each other) is written back.
void GatherSet()
{
  for (int xmm = 0; xmm < 16; xmm++)
  {
    if (XmmAllocTable[xmm].inUse)
      _releaseXMMreg(xmm);
  }
  for (int reg = 0; reg < 16; reg++)
  {
    const X86RegEntry& entry = X86AllocTable[reg];
    if (!entry.inUse || InSet(entry))
      continue;
    if (entry.kind == AllocTemp)
      _dropX86reg(reg);
    else
      _releaseX86regById(reg);
  }
  for (bool moved = true; moved;)
  {
    moved = false;
    for (int reg = 0; reg < 16; reg++)
    {
      const X86RegEntry entry = X86AllocTable[reg];
      if (!entry.inUse)
        continue;
      const int home = s_home[entry.reg];
      if (home == reg || X86AllocTable[home].inUse)
        continue;
      EmitMovRegReg(RegOperand{8, home}, RegOperand{8, reg});
      X86AllocTable[home] = entry;
      _dropX86reg(reg);
      moved = true;
    }
  }
  for (int reg = 0; reg < 16; reg++)
  {
    if (X86AllocTable[reg].inUse && s_home[X86AllocTable[reg].reg] != reg)
      _releaseX86regById(reg);
  }
}

// Every loop GPR in its home: known constants of other GPRs stored, the rest loaded.
void PutSetHome()
{
  _sext32AllX86regs();
  for (uint32_t bits = eeRecConstMask & ~s_set & ~1u; bits; bits &= bits - 1)
    recFlushConstGPR(std::countr_zero(bits));
  GatherSet();
  for (uint32_t bits = s_set; bits; bits &= bits - 1)
  {
    const int gpr = std::countr_zero(bits);
    const RegOperand home{8, s_home[gpr]};
    if (eeRecIsConst(gpr))
      EmitMovRegImm64(home, static_cast<int64_t>(eeRecConstValues[gpr]), false);
    else if (!X86AllocTable[home.id].inUse)
      EmitMovRegMem(home, Home(gpr));
    Settle(gpr);
  }
}

// The loop's GPRs written back and the block left for `stub` with the pc at the block's start.
void EmitLeave(const uint8_t* stub)
{
  for (uint32_t bits = s_set; bits; bits &= bits - 1)
  {
    const int gpr = std::countr_zero(bits);
    EmitMovMemReg(Home(gpr), RegOperand{8, s_home[gpr]});
  }
  EmitMovMemImm(recMem(&eeCpuRegs.pc, 4), static_cast<int32_t>(recBlockStartPc));
  EmitJumpTo(kCondAlways, stub, false);
}

void EmitBackEdge()
{
  recBranchKind = 1;
  PutSetHome();
  const MemOperand cycle = recMem(&eeCpuRegs.cycle, 8);
  EmitMovRegMem(RAX, cycle);
  EmitAluRegImm(kAdd, RAX, static_cast<int32_t>(recScaledBlockCycles(recBlockCycles)));
  EmitMovMemReg(cycle, RAX);
  EmitAluRegMem(kSub, RAX, recMem(&eeCpuRegs.nextEventAt, 8));
  ForwardJump due;
  BeginForwardJump(&due, 4, kCondNS);
  EmitAluMemImm(kCmp, recMem(&recCompiledCodeCleared, 4), 0);
  EmitJumpTo(kCondE, s_head, false);
  EmitLeave(recStubs.lookupDispatch);
  SetForwardJumpTarget(due, 4);
  EmitLeave(recStubs.eventDispatch);
}

} // namespace

void recLoopBegin(uint32_t start)
{
  s_active = false;
  int uses[32] = {};
  if (!Qualifies(start, uses))
    return;
  ChooseSet(uses);
  if (s_set == 0)
    return;
  s_active = true;
  s_loopBlocks++;
  EmitMovMemImm(recMem(&recCompiledCodeCleared, 4), 0);
  for (uint32_t bits = s_set; bits; bits &= bits - 1)
  {
    const int gpr = std::countr_zero(bits);
    EmitMovRegMem(RegOperand{8, s_home[gpr]}, Home(gpr));
    Settle(gpr);
  }
  s_head = GetCodePointer();
}

void recLoopEnd()
{
  s_active = false;
}

void recFlushForBranch()
{
  if (s_active)
    _syncAllXMMregs();
  else
    recFlushEverything();
}

void recEmitTakenJump(uint32_t target)
{
  if (s_active && target == recBlockStartPc)
    EmitBackEdge();
  else
    recEmitJumpToImmediate(target);
}

void recSetLoopModeForTest(bool enabled)
{
  s_enabled = enabled;
}

int recLoopBlocksForTest()
{
  return s_loopBlocks;
}
