#include "vemux/x86/EE/EeRecompilerLoop.h"

#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/EE/EeRecompilerLoopRegion.h"
#include "vemux/x86/EE/EeUsageOps.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EeCycleRegister.h"
#include "vemux/x86/RegCache/RegCache.h"

#include "common/emitter/Emitter.h"
#include "vemux/EE/EeInterpreter.h"
#include "vemux/EE/EeOpcodes.h"
#include "vemux/EE/EeRegisters.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>
#include <vector>

using namespace x86Emitter;

namespace {

bool s_enabled = true;
bool s_active = false;
int s_loopBlocks = 0;
// The loop's GPRs (HI and LO as 32 and 33, their lower halves) and the host register each lives in.
constexpr int kHeldCount = 34;
uint64_t s_set = 0;
int8_t s_home[kHeldCount];
// The loop's GPRs whose every value is its low word sign-extended: their homes may keep a pending
// sign extension from pass to pass, completed where the whole register is read or written back.
uint64_t s_wordHomes = 0;
// The GPRs the loop only reads, without holding them, that word homes are written from: they must
// come in holding their low words sign-extended too.
uint32_t s_wordSources = 0;
// The GPRs whose every value in the loop is a multiple of 4 and that a word or halfword access's
// address is made from (the loop's own and those it only reads): such an access at one of them
// plus a multiple of its size needs no alignment check.
uint32_t s_alignedGprs = 0;
// The loops whose entry once found a word home holding a value wider than its low word, or an
// aligned GPR holding a value that is not a multiple of 4: they compile again cautiously, with
// every home whole and every access's alignment checked.
std::unordered_set<uint32_t> s_cautiousLoops;
// The blocks compiled with the set held (one for a block looping to itself), the one being
// compiled, and where each one's code starts (null until it is placed).
EeLoopRegion s_region;
int s_current = 0;
uint8_t* s_label[kLoopRegionMaxBlocks];
// The blocks a branch of the same or a later block leads back to: the heads of the loops inside,
// whose code starts on an aligned address.
uint32_t s_loopHeads = 0;
// The loop's edges: the rel32 displacement of each one's jump, the block it leads to and, after
// an event test, the displacement of the jump out taken when an event is due (null without one).
struct Edge
{
  uint8_t* site;
  int block;
  uint8_t* due;
};
std::vector<Edge> s_edges;
// Where a loop's code begins in a fetch window decides how many windows each pass spans.
constexpr uintptr_t kLoopHeadAlignment = 64;
constexpr uint8_t kNop5[] = {0x0F, 0x1F, 0x44, 0x00, 0x00};

// The host registers in the order homes are handed out (those the allocator may use): the ones
// calls keep, then the ones they do not. A loop block calls nothing on its fast paths; a slow path
// that calls out writes back and frees the registers calls clobber, and each edge puts the set in
// its homes again.
constexpr RegOperand kHomeOrder[] = {RSI, RDI, R12, R13, R14, R15, RBX, RBP, R8, R9, R10, R11};

// The GPRs an instruction names (the fields it does not use are zero in every form allowed), and
// HI and LO where it moves to or from one or multiplies or divides.
void CountRegisters(uint32_t word, int* uses)
{
  const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31, rd = (word >> 11) & 31;
  uses[rs]++;
  uses[rt]++;
  if ((word >> 26) != 0)
    return;
  uses[rd]++;
  const uint32_t funct = word & 63;
  if (funct == 16 || funct == 17) // MFHI, MTHI
    uses[EeUsageOps::kHi]++;
  else if (funct == 18 || funct == 19) // MFLO, MTLO
    uses[EeUsageOps::kLo]++;
  else if (funct >= 24 && funct <= 27) // MULT, MULTU, DIV, DIVU
  {
    uses[EeUsageOps::kHi]++;
    uses[EeUsageOps::kLo]++;
  }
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
    if (pc == branchPc ? !recLoopConditionalBranch(word) : !recLoopPlainWork(word))
      return false;
    if (word != 0 && !recGeneratorFor(eeLookupOpcode(word)))
      return false;
    CountRegisters(word, uses);
  }
  return true;
}

// How `word` leaves the GPR it writes: `written` is that GPR (0 for none), and its value is the
// low word sign-extended when `word` is a 32-bit form, or a bitwise form whose sources (`sources`)
// all hold such values; any other form may leave a wider value (`wide`).
struct GprWrite
{
  int written = 0;
  bool wide = false;
  uint32_t sources = 0;
};

GprWrite WriteOf(uint32_t word)
{
  const uint32_t op = word >> 26, funct = word & 63;
  const int rs = static_cast<int>((word >> 21) & 31), rt = static_cast<int>((word >> 16) & 31);
  GprWrite write;
  if (op == 0)
  {
    if (funct == 17 || funct == 19 || funct == 26 || funct == 27) // MTHI, MTLO, DIV, DIVU
      return write;
    write.written = static_cast<int>((word >> 11) & 31);
    const bool wordResult = funct <= 7 || (funct >= 24 && funct <= 35) || funct == 42 || funct == 43;
    if (funct >= 36 && funct <= 39) // AND, OR, XOR, NOR
      write.sources = (1u << rs) | (1u << rt);
    else
      write.wide = !wordResult;
    return write;
  }
  switch (op)
  {
    case 13: // ORI
    case 14: // XORI
      write.written = rt;
      write.sources = 1u << rs;
      break;
    case 24: // DADDI
    case 25: // DADDIU
    case 39: // LWU
    case 55: // LD
      write.written = rt;
      write.wide = true;
      break;
    case 8: case 9: case 10: case 11: case 12: case 15: // ADDI ... LUI
    case 32: case 33: case 35: case 36: case 37:         // LB, LH, LW, LBU, LHU
      write.written = rt;
      break;
    default:
      break;
  }
  return write;
}

// Calls `visit` with each word of the loop's blocks.
template <typename Visit>
void ForEachLoopWord(Visit visit)
{
  for (int k = 0; k < s_region.count; k++)
  {
    for (uint32_t pc = s_region.start[k]; pc < s_region.end[k]; pc += 4)
      visit(recWordAt(pc));
  }
}

// The GPRs the loop writes.
uint32_t WrittenGprs()
{
  uint32_t written = 0;
  ForEachLoopWord([&](uint32_t word) { written |= 1u << WriteOf(word).written; });
  return written & ~1u;
}

// The set's GPRs that only ever hold their low word sign-extended in the loop (those it never
// writes included: their entry checks them), r0 counting as one, and in `sources` the GPRs the
// loop only reads without holding them (known constants aside) that they are written from. HI and
// LO are kept whole.
uint32_t WordHomes(uint32_t start, uint32_t* sources)
{
  *sources = 0;
  if (s_cautiousLoops.count(start))
    return 0;
  const uint32_t set = static_cast<uint32_t>(s_set);
  const uint32_t readOnly = ~WrittenGprs() & ~set & ~eeRecConstMask & ~1u;
  uint32_t words = set | readOnly | 1u;
  for (bool changed = true; changed;)
  {
    changed = false;
    ForEachLoopWord([&](uint32_t word) {
      const GprWrite write = WriteOf(word);
      const uint32_t bit = 1u << write.written;
      if (write.written != 0 && (words & bit) && (write.wide || (write.sources & ~words) != 0))
      {
        words &= ~bit;
        changed = true;
      }
    });
  }
  ForEachLoopWord([&](uint32_t word) {
    const GprWrite write = WriteOf(word);
    if (write.written != 0 && (words & set & (1u << write.written)))
      *sources |= write.sources & readOnly;
  });
  return words & set;
}

// Whether `word` leaves a multiple of 4 in the GPR it writes when the GPRs in `aligned` hold such
// values, and in `sources` those of them it relies on.
bool KeepsAlignment(uint32_t word, uint32_t aligned, uint32_t* sources)
{
  const uint32_t op = word >> 26, funct = word & 63;
  const uint32_t rs = (word >> 21) & 31, rt = (word >> 16) & 31, rd = (word >> 11) & 31;
  const uint32_t s = 1u << rs, t = 1u << rt;
  const bool immediateAligned = (word & 3) == 0;
  uint32_t needs = ~0u;
  if (op == 0)
  {
    switch (funct)
    {
      case 0: case 56: needs = ((word >> 6) & 31) >= 2 ? 0 : t; break; // SLL, DSLL
      case 60: needs = 0; break;                                         // DSLL32
      case 4: case 20: needs = t; break;                                 // SLLV, DSLLV
      case 10: case 11: needs = (1u << rd) | s; break;                   // MOVZ, MOVN
      case 32: case 33: case 34: case 35: case 44: case 45: case 46: case 47: // ADD ... DSUBU
      case 37: case 38: needs = s | t; break;                            // OR, XOR
      case 36: needs = (aligned & s) ? s : t; break;                     // AND
      default: break;
    }
  }
  else if (op == 8 || op == 9 || op == 13 || op == 14 || op == 24 || op == 25) // ADDI(U), ORI, XORI, DADDI(U)
    needs = immediateAligned ? s : ~0u;
  else if (op == 12) // ANDI
    needs = immediateAligned ? 0 : s;
  else if (op == 15) // LUI
    needs = 0;
  *sources = needs;
  return needs != ~0u && (needs & ~aligned) == 0;
}

// The size of a halfword or word load or store whose offset is a multiple of it, else 0.
uint32_t AlignedAccessSize(uint32_t word)
{
  const uint32_t op = word >> 26;
  const uint32_t size = (op == 33 || op == 37 || op == 41) ? 2 : (op == 35 || op == 39 || op == 43) ? 4 : 0;
  return size != 0 && (word & (size - 1)) == 0 ? size : 0;
}

// The GPRs that hold multiples of 4 wherever the loop writes them, given that they come in holding
// such values, and that an aligned access's address relies on: the set's, and those the loop only
// reads (but for known constants, whose accesses have known addresses).
uint32_t AlignedGprs(uint32_t start)
{
  if (s_cautiousLoops.count(start))
    return 0;
  uint32_t aligned = static_cast<uint32_t>(s_set) | ~WrittenGprs() | 1u;
  aligned &= ~(eeRecConstMask & ~static_cast<uint32_t>(s_set) & ~1u);
  for (bool changed = true; changed;)
  {
    changed = false;
    ForEachLoopWord([&](uint32_t word) {
      const uint32_t bit = 1u << WriteOf(word).written;
      uint32_t sources;
      if (bit != 1u && (aligned & bit) && !KeepsAlignment(word, aligned, &sources))
      {
        aligned &= ~bit;
        changed = true;
      }
    });
  }
  uint32_t needed = 0;
  ForEachLoopWord([&](uint32_t word) {
    if (AlignedAccessSize(word) != 0)
      needed |= 1u << ((word >> 21) & 31);
  });
  for (bool grown = true; grown;)
  {
    grown = false;
    ForEachLoopWord([&](uint32_t word) {
      const uint32_t bit = 1u << WriteOf(word).written;
      uint32_t sources;
      if (bit != 1u && (needed & aligned & bit) && KeepsAlignment(word, aligned, &sources) &&
          (sources & ~needed) != 0)
      {
        needed |= sources;
        grown = true;
      }
    });
  }
  return aligned & needed & ~1u;
}

// The most used GPRs, as many as there are homes.
void ChooseSet(const int* uses)
{
  int order[kHeldCount - 1];
  for (int k = 0; k < kHeldCount - 1; k++)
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
    s_set |= uint64_t{1} << gpr;
    s_home[gpr] = static_cast<int8_t>(reg);
    if (++next == kHeldCount - 1)
      break;
  }
}

MemOperand Home(int gpr)
{
  if (gpr >= EeUsageOps::kHi)
    return recMem(&(gpr == EeUsageOps::kHi ? eeCpuRegs.hi : eeCpuRegs.lo).u64[0], 8);
  return recMem(&eeCpuRegs.gpr[gpr].u64[0], 8);
}

bool InSet(const X86RegEntry& entry)
{
  return entry.inUse && entry.kind == AllocGpr && entry.reg > 0 && entry.reg < kHeldCount && ((s_set >> entry.reg) & 1);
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
  entry.sextPending = (s_wordHomes >> gpr) & 1;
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
  for (int reg = 0; reg < 16; reg++)
  {
    const X86RegEntry& entry = X86AllocTable[reg];
    if (!InSet(entry) || !((s_wordHomes >> entry.reg) & 1))
      _sext32X86reg(reg);
  }
  for (uint32_t bits = eeRecConstMask & ~static_cast<uint32_t>(s_set) & ~1u; bits; bits &= bits - 1)
    recFlushConstGPR(std::countr_zero(bits));
  GatherSet();
  for (uint64_t bits = s_set; bits; bits &= bits - 1)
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

// The loop's GPRs written back and the block left for `stub` with the pc at `pc`.
void EmitLeave(const uint8_t* stub, uint32_t pc)
{
  for (uint64_t bits = s_set; bits; bits &= bits - 1)
  {
    const int gpr = std::countr_zero(bits);
    if ((s_wordHomes >> gpr) & 1)
      EmitMovsxdRegReg(RegOperand{8, s_home[gpr]}, RegOperand{4, s_home[gpr]});
    EmitMovMemReg(Home(gpr), RegOperand{8, s_home[gpr]});
  }
  EmitMovMemImm(recMem(&eeCpuRegs.pc, 4), static_cast<int32_t>(pc));
  EmitJumpTo(kCondAlways, stub, false);
}

int BlockAt(uint32_t pc)
{
  for (int k = 0; k < s_region.count; k++)
  {
    if (s_region.start[k] == pc)
      return k;
  }
  return -1;
}

// The block end that leads on to block `block` of the loop: the set put in its homes, the
// block's cycles counted and the event test run as at every block end (`eventTest` false: a
// short block running into the next without a branch, which counts its cycles only, as its
// tail does outside loop mode); the jump to the block while no event is due, else a jump to a way
// out after the loop's code that writes the set back and leaves with the pc at the block's start.
// The jump is the loop's own while its code stands: clearing the loop's block points it at a way
// out through the block lookup.
void EmitEdge(int block, bool eventTest)
{
  recBranchKind = 1;
  PutSetHome();
  const int32_t cycles = static_cast<int32_t>(recScaledBlockCycles(recBlockCycles));
  EmitAluRegImm(kAdd, kEeCycleReg, cycles);
  uint8_t* const site = EmitJumpRel32(eventTest ? kCondS : kCondAlways, 0);
  s_edges.push_back({site, block, eventTest ? EmitJumpRel32(kCondAlways, 0) : nullptr});
}

void WriteDisplacement(uint8_t* site, const uint8_t* target)
{
  const int32_t displacement = static_cast<int32_t>(target - (site + 4));
  std::memcpy(site, &displacement, sizeof(displacement));
}

// The ways out after the loop's code, one of each kind for each block an edge leads to: for an
// event that is due, and through the block lookup once the code is cleared.
void EmitLeaves(uint8_t** due, uint8_t** cleared)
{
  for (const Edge& edge : s_edges)
  {
    const uint32_t pc = s_region.start[edge.block];
    if (edge.due && !due[edge.block])
    {
      due[edge.block] = GetCodePointer();
      EmitLeave(recStubs.eventDispatch, pc);
    }
    if (!cleared[edge.block])
    {
      cleared[edge.block] = GetCodePointer();
      EmitLeave(recStubs.lookupDispatch, pc);
    }
  }
}

// Points an edge at its block, or where the block is placed right after it, lets it run on into
// the block: `js block; jmp out` becomes `jns out` and a NOP of the jump's 5 bytes, `jmp block`
// that NOP. The jump or the NOP is guarded: clearing the loop's code points it out of the loop.
void PlaceEdge(const Edge& edge, uint32_t head, uint8_t* due, uint8_t* cleared)
{
  uint8_t* const jump = edge.due ? edge.due : edge.site;
  if (s_label[edge.block] != jump + 4)
  {
    WriteDisplacement(edge.site, s_label[edge.block] ? s_label[edge.block] : cleared);
    if (edge.due)
      WriteDisplacement(edge.due, due);
    recBlocks.GuardInnerJump(head, edge.site, reinterpret_cast<uintptr_t>(cleared));
    return;
  }
  if (edge.due)
  {
    edge.site[-1] = static_cast<uint8_t>(0x80 + kCondNS);
    WriteDisplacement(edge.site, due);
  }
  std::memcpy(jump - 1, kNop5, sizeof(kNop5));
  recBlocks.GuardInnerFallThrough(head, jump - 1, reinterpret_cast<uintptr_t>(cleared));
}

// The region's block that block `block`'s final branch goes to, or -1 for one outside.
int BranchTargetBlock(int block)
{
  return BlockAt(recScanBlockShape(s_region.start[block]).branchTarget);
}

// How much more a use inside an inner loop of a region counts than one outside: the inner loop
// runs its words many times for each pass of the outer one.
constexpr int kInnerLoopWeight = 8;

// The loop's GPRs named by its blocks' words, those of the blocks between an inner loop's head
// and the block that branches back to it weighted.
void CountRegionRegisters(int* uses)
{
  int weight[kLoopRegionMaxBlocks];
  std::fill(std::begin(weight), std::end(weight), 1);
  for (int block = 1; block < s_region.count; block++)
  {
    for (int k = BranchTargetBlock(block); k > 0 && k <= block; k++)
      weight[k] = kInnerLoopWeight;
  }
  for (int k = 0; k < s_region.count; k++)
  {
    int counted[kHeldCount] = {};
    for (uint32_t pc = s_region.start[k]; pc < s_region.end[k]; pc += 4)
    {
      const uint32_t word = recWordAt(pc);
      if ((word >> 26) != 2)
        CountRegisters(word, counted);
    }
    for (int gpr = 0; gpr < kHeldCount; gpr++)
      uses[gpr] += counted[gpr] * weight[k];
  }
}

// A word home must come in holding its low word sign-extended, and an aligned GPR a multiple of 4;
// when one does not, the loop is compiled again cautiously and entered anew (nothing has changed
// yet).
void EmitHomeChecks()
{
  if (s_wordHomes == 0 && s_wordSources == 0 && s_alignedGprs == 0)
    return;
  std::vector<uint8_t*> failed;
  for (uint64_t bits = s_wordHomes | s_wordSources; bits; bits &= bits - 1)
  {
    // A GPR the loop only reads is tested where it is.
    const int gpr = std::countr_zero(bits);
    const int held = (s_set >> gpr) & 1 ? s_home[gpr] : _checkX86reg(AllocGpr, gpr, AllocMode::Read);
    if (held >= 0)
    {
      EmitMovsxdRegReg(RAX, RegOperand{4, held});
      EmitAluRegReg(kCmp, RAX, RegOperand{8, held});
    }
    else
    {
      EmitMovsxdRegMem(RAX, recMem(&eeCpuRegs.gpr[gpr].u32[0], 4));
      EmitAluRegMem(kCmp, RAX, recMem(&eeCpuRegs.gpr[gpr].u64[0], 8));
    }
    failed.push_back(EmitJumpRel32(kCondNE, 0));
  }
  for (uint32_t bits = s_alignedGprs; bits; bits &= bits - 1)
  {
    const int gpr = std::countr_zero(bits);
    const int held = (s_set >> gpr) & 1 ? s_home[gpr] : _checkX86reg(AllocGpr, gpr, AllocMode::Read);
    if (held >= 0)
      EmitTestRegImm(RegOperand{4, held}, 3);
    else
      EmitTestMemImm(recMem(&eeCpuRegs.gpr[gpr].u32[0], 4), 3);
    failed.push_back(EmitJumpRel32(kCondNZ, 0));
  }
  ForwardJump checked;
  BeginForwardJump(&checked, 4, kCondAlways);
  for (uint8_t* site : failed)
    PatchJump32(site);
  const uint32_t start = s_region.start[0];
  EmitMovMemImm(recMem(&eeCpuRegs.pc, 4), static_cast<int32_t>(start));
  EmitCallImmImm(HostFunction(recLoopCompileCautiously), start, 1);
  EmitJumpTo(kCondAlways, recStubs.lookupDispatch, false);
  SetForwardJumpTarget(checked, 4);
}

uint32_t LoopHeads()
{
  uint32_t heads = 1;
  for (int block = 1; block < s_region.count; block++)
  {
    const int target = BranchTargetBlock(block);
    if (target >= 0 && target <= block)
      heads |= 1u << target;
  }
  return heads;
}

// The loop's first block placed: the set loaded into its homes, nothing else held.
void EmitEntry()
{
  s_active = true;
  s_loopBlocks++;
  s_current = 0;
  std::fill(std::begin(s_label), std::end(s_label), nullptr);
  s_edges.clear();
  for (uint64_t bits = s_set; bits; bits &= bits - 1)
  {
    const int gpr = std::countr_zero(bits);
    EmitMovRegMem(RegOperand{8, s_home[gpr]}, Home(gpr));
    Settle(gpr);
  }
  EmitHomeChecks();
  EmitNopsToAlign(kLoopHeadAlignment);
  s_label[0] = GetCodePointer();
}

} // namespace

void recLoopBegin(uint32_t start)
{
  s_active = false;
  s_wordHomes = 0;
  s_wordSources = 0;
  s_alignedGprs = 0;
  s_region.count = 0;
  int uses[kHeldCount] = {};
  if (Qualifies(start, uses))
  {
    s_region.count = 1;
    s_region.start[0] = start;
    s_region.end[0] = recBlockEndPc;
  }
  else if (s_enabled && recBranchTargetPc != start && GetCodePointer() == recCodeCursor &&
           recFindLoopRegion(start, &s_region))
  {
    std::fill(std::begin(uses), std::end(uses), 0);
    CountRegionRegisters(uses);
  }
  else
  {
    return;
  }
  ChooseSet(uses);
  s_loopHeads = LoopHeads();
  s_wordHomes = WordHomes(start, &s_wordSources);
  s_alignedGprs = AlignedGprs(start);
  if (s_set != 0)
    EmitEntry();
}

VEMUX_JIT_CALL void recLoopCompileCautiously(uint32_t start, uint32_t words)
{
  s_cautiousLoops.insert(start);
  recDropBlocks(start, words);
}

void recLoopForgetCautiousLoops()
{
  s_cautiousLoops.clear();
}

bool recLoopMayBegin(uint32_t start)
{
  int uses[kHeldCount] = {};
  EeLoopRegion region;
  return Qualifies(start, uses) || (s_enabled && recBranchTargetPc != start && recFindLoopRegion(start, &region));
}

uint32_t recLoopNextBlock()
{
  if (!s_active)
    return 0;
  // A block cut before the next one (a compiled block's start) runs on into it, with the event
  // test where its tail would have it.
  if (recBranchKind == 0 && BlockAt(recCompilePc) >= 0)
    EmitEdge(BlockAt(recCompilePc), recCompilePc - recBlockStartPc >= 28);
  if (s_current + 1 >= s_region.count)
    return 0;
  return s_region.start[++s_current];
}

uint64_t recLoopHeldGprs()
{
  return s_active ? s_set : 0;
}

bool recLoopAlignedAccess(int gpr, int32_t offset, int bytes)
{
  return s_active && (bytes == 2 || bytes == 4) && offset % bytes == 0 && ((s_alignedGprs >> gpr) & 1);
}

uint32_t recLoopWordGprs()
{
  return s_active ? static_cast<uint32_t>(s_wordHomes) : 0;
}

void recLoopBlockBegin()
{
  if (s_loopHeads & (1u << s_current))
    EmitNopsToAlign(kLoopHeadAlignment);
  s_label[s_current] = GetCodePointer();
  recBlockStartPc = s_region.start[s_current];
  for (uint64_t bits = s_set; bits; bits &= bits - 1)
    Settle(std::countr_zero(bits));
}

void recLoopEnd()
{
  if (!s_active)
    return;
  s_active = false;
  const uint32_t head = recPhysicalOf(s_region.start[0]);
  uint8_t* due[kLoopRegionMaxBlocks] = {};
  uint8_t* cleared[kLoopRegionMaxBlocks] = {};
  EmitLeaves(due, cleared);
  for (const Edge& edge : s_edges)
    PlaceEdge(edge, head, due[edge.block], cleared[edge.block]);
  s_edges.clear();
  recBranchKind = 1;
  recCompilePc = *std::max_element(s_region.end, s_region.end + s_region.count);
}

void recFlushForBranch()
{
  if (s_active)
    _syncAllXMMregs();
  else
    recFlushEverything();
}

void recEmitBranchJump(uint32_t target)
{
  const int block = s_active ? BlockAt(target) : -1;
  if (block >= 0)
    EmitEdge(block, true);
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
