// The IOP's compile-time register state: known constants, host copies through the shared register
// cache, the flushes before calls, the state saved across a conditional branch's two paths, the
// swap of a safe delay slot ahead of its branch, and the templates that hand generators their
// operands.
#include "vemux/x86/IOP/IopRecGenSupport.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/RegCache/RegCache.h"
#include "vemux/x86/RegCache/RegCacheHomes.h"

#include "common/emitter/Emitter.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/IopBios/IopHleHooks.h"

#include <cstring>

using namespace x86Emitter;
using namespace IopRecFields;

namespace {

constexpr int kIopKind = AllocIopGpr;

struct SavedState
{
  uint32_t blockCycles;
  uint32_t constValues[32];
  uint32_t constMask, constFlushed;
  EeInstUsage* usage;
  X86RegEntry table[16];
};
SavedState s_saved;

int Rename(int to, int fromHost);

// The constant generator has put the value in place.
void MarkConst(int gpr)
{
  iopRecConstMask |= 1u << gpr;
  iopRecConstFlushed &= ~(1u << gpr);
}

void StoreConst(int gpr)
{
  EmitMovMemImm(Home(gpr), static_cast<int32_t>(iopRecConstValues[gpr]));
  iopRecConstFlushed |= 1u << gpr;
}

} // namespace

bool iopRecIsConst(int gpr)
{
  return gpr < 32 && (iopRecConstMask >> gpr) & 1;
}

void iopRecConstForget(int gpr)
{
  if (gpr < 32)
    iopRecConstMask &= ~(1u << gpr);
}

void iopRecSetConst(int gpr, uint32_t value)
{
  iopRecConstValues[gpr] = value;
  iopRecConstMask |= 1u << gpr;
  iopRecConstFlushed &= ~(1u << gpr);
}

bool iopRecNeededLater(int gpr)
{
  return iopRecCurrentUsage && eeUsageReadLater(iopRecCurrentUsage->gpr[gpr]);
}

int iopRecHostIfNeeded(int gpr, int mode)
{
  return iopRecNeededLater(gpr) ? _obtainX86reg(kIopKind, gpr, mode) : _checkX86reg(kIopKind, gpr, mode);
}

void iopRecDeleteGpr(int gpr, int flush)
{
  if (gpr == 0)
    return;
  if (gpr < 32)
  {
    if (flush && iopRecIsConst(gpr) && !((iopRecConstFlushed >> gpr) & 1))
      StoreConst(gpr);
    iopRecConstForget(gpr);
  }
  _evictIOPGPRfromX86(gpr, flush ? EvictAction::Release : EvictAction::Discard);
}

void iopRecMoveGprToHost(int hostReg, int gpr)
{
  if (iopRecIsConst(gpr))
  {
    EmitMovRegImm(R32(hostReg), iopRecConstValues[gpr], false);
    return;
  }
  const int reg = iopRecHostIfNeeded(gpr, AllocMode::Read);
  if (reg >= 0)
  {
    if (reg != hostReg)
      EmitMovRegReg(R32(hostReg), R32(reg));
  }
  else
  {
    EmitMovRegMem(R32(hostReg), Home(gpr));
  }
}

void iopRecFlushForCall(uint32_t flags)
{
  static constexpr int kCallerSaved[] = {0, 1, 2, 8, 9, 10, 11};
  for (int reg : kCallerSaved)
    _releaseX86regById(reg);
  const bool all = (flags & IopFlush::ReleaseX86) && (flags & IopFlush::ReleaseTemps);
  for (int reg : {3, 5, 6, 7, 12, 13, 14, 15})
  {
    const X86RegEntry& entry = X86AllocTable[reg];
    if (!entry.inUse)
      continue;
    const bool temp = entry.kind == AllocTemp;
    if (all || ((flags & IopFlush::ReleaseX86) && !temp) || ((flags & IopFlush::ReleaseTemps) && temp))
      _releaseX86regById(reg);
  }
  if (flags & IopFlush::SyncX86)
    _syncAllX86regs();
  if (flags & IopFlush::Constants)
  {
    for (int gpr = 1; gpr < 32; gpr++)
      if (iopRecIsConst(gpr) && !((iopRecConstFlushed >> gpr) & 1))
        StoreConst(gpr);
  }
  if (flags & IopFlush::StorePc)
    EmitMovMemImm(MakeMemAtPointer(&iopCpuRegs.pc), static_cast<int32_t>(iopRecPc));
}

void iopRecFlushAllDirty()
{
  for (int gpr = 1; gpr < 32; gpr++)
    if (iopRecIsConst(gpr) && !((iopRecConstFlushed >> gpr) & 1))
      StoreConst(gpr);
  _syncAllX86regs();
}

void iopRecPushCompileState()
{
  s_saved.blockCycles = iopRecBlockCycles;
  std::memcpy(s_saved.constValues, iopRecConstValues, sizeof(s_saved.constValues));
  s_saved.constMask = iopRecConstMask;
  s_saved.constFlushed = iopRecConstFlushed;
  s_saved.usage = iopRecCurrentUsage;
  std::memcpy(s_saved.table, X86AllocTable, sizeof(s_saved.table));
}

void iopRecPopCompileState()
{
  iopRecBlockCycles = s_saved.blockCycles;
  std::memcpy(iopRecConstValues, s_saved.constValues, sizeof(s_saved.constValues));
  iopRecConstMask = s_saved.constMask;
  iopRecConstFlushed = s_saved.constFlushed;
  iopRecCurrentUsage = s_saved.usage;
  recCurrentUsage = s_saved.usage;
  std::memcpy(X86AllocTable, s_saved.table, sizeof(s_saved.table));
}

int iopRecTryRenameGpr(int to, int from, int fromHost, int other, uint32_t usage)
{
  if (to == other || to == from || fromHost < 0 || (usage & IopRecUsage::NoRename) ||
      (from != 0 && iopRecNeededLater(from)))
    return -1;
  iopRecConstForget(to);
  return Rename(to, fromHost);
}

bool iopRecSwapDelaySlotIfSafe(int rs, int rt, int rd)
{
  if (iopRecInDelaySlot)
    return false;
  const uint32_t slot = iopReadMem32(iopRecPc);
  const int slotRs = (slot >> 21) & 31;
  const int slotRt = (slot >> 16) & 31;
  const int slotRd = (slot >> 11) & 31;
  const uint32_t op = slot >> 26;
  auto names = [](int reg, int a, int b) { return reg != 0 && (reg == a || reg == b); };
  bool safe;
  if (slot == 0)
    safe = true;
  else if ((op >= 8 && op <= 15) || (op >= 32 && op <= 43) || op == 46)
    safe = !((rs != 0 && rs == slotRt) || (rt != 0 && rt == slotRt) || names(rd, slotRs, slotRt));
  else if (op >= 16 && op <= 19)
  {
    switch (slotRs)
    {
      case 0:
      case 2:
        safe = !((rs != 0 && rs == slotRt) || (rt != 0 && rt == slotRt) || (rd != 0 && rd == slotRt));
        break;
      case 4:
      case 6:
        safe = true;
        break;
      default:
        safe = op == 18;
        break;
    }
  }
  else if (op == 0)
  {
    const uint32_t funct = slot & 63;
    if (funct == 0 || funct == 2 || funct == 3 || funct == 4 || funct == 6 || funct == 7 ||
        (funct >= 32 && funct <= 39) || funct == 42 || funct == 43)
      safe = !((rs != 0 && rs == slotRd) || (rt != 0 && rt == slotRd) || names(rd, slotRs, slotRt));
    else
      safe = funct == 15 || (funct >= 24 && funct <= 27);
  }
  else
    safe = op == 50 || op == 58;
  if (!safe)
    return false;

  const uint32_t code = iopCpuRegs.code;
  EeInstUsage* const usage = iopRecCurrentUsage;
  iopRecInDelaySlot = true;
  _endInstructionX86();
  iopRecBlockCycles += 1;
  iopRecPc += 4;
  iopRecCurrentUsage = usage + 1;
  recCurrentUsage = iopRecCurrentUsage;
  recCompilePc = iopRecPc;
  iopCpuRegs.code = slot;
  iopRecCyclePenalty = 0;
  iopRecOpcodeTable[slot >> 26]();
  iopRecBlockCycles += iopRecCyclePenalty;
  iopCpuRegs.code = code;
  iopRecCurrentUsage = usage;
  recCurrentUsage = usage;
  return true;
}

namespace {

// Marks the register needed for this instruction when it is not a constant.
void MarkNeeded(int gpr)
{
  if (!iopRecIsConst(gpr))
    _markIOPGPRNeededX86(gpr);
}

// The source's host register becomes the destination's; the source's value stays valid in its
// home, where a dirty copy is written first.
int Rename(int to, int fromHost)
{
  X86RegEntry& entry = X86AllocTable[fromHost];
  if (entry.mode & AllocMode::Write)
    _storeX86regHome(fromHost);
  _evictIOPGPRfromX86(to, EvictAction::Discard);
  entry.kind = kIopKind;
  entry.reg = static_cast<int8_t>(to);
  entry.mode = AllocMode::Read | AllocMode::Write;
  entry.needed = 1;
  return fromHost;
}

uint32_t Word(int s, int t, int d)
{
  uint32_t info = 0;
  if (s >= 0)
    info |= IopRecInfo::S | static_cast<uint32_t>(s) << 8;
  if (t >= 0)
    info |= IopRecInfo::T | static_cast<uint32_t>(t) << 12;
  if (d >= 0)
    info |= IopRecInfo::D | static_cast<uint32_t>(d) << 16;
  return info;
}

// Generated code's way to the host's import hooks, whose own convention it cannot call: the
// instruction's address and word, as the interpreter's J passes them.
VEMUX_JIT_CALL uint32_t RunImportHook()
{
  return Iop::Links().RunImportHook(iopCpuRegs.pc - 4, iopCpuRegs.code);
}

// The import hook: ADDIU r0, r0, n in the delay slot of an IRX import stub calls the host's
// routine for function n of the stub's library when it has one.
void ImportHook()
{
  if ((Code() >> 16) != 0x2400)
    return;
  const uint32_t address = iopRecPc - 4;
  const uint32_t table = iopHleFindImportTable(address);
  if (table == 0)
    return;
  const std::string name = iopReadString(table + 12, 8);
  if (!iopHleLookupHook(name, Code() & 0xFFFF))
    return;
  EmitMovMemImm(MakeMemAtPointer(&iopCpuRegs.code), static_cast<int32_t>(Code()));
  EmitMovMemImm(MakeMemAtPointer(&iopCpuRegs.pc), static_cast<int32_t>(iopRecPc));
  iopRecFlushForCall(IopFlush::ForHooks);
  EmitCallRegArgs32(HostFunction(RunImportHook));
  EmitTestRegReg(EAX, EAX);
  EmitJumpTo(kCondNE, iopRecStubs.lookupDispatch, false);
}

} // namespace

void iopRecGenRdRsRt(IopRecConstGen constant, IopRecGen constS, IopRecGen constT, IopRecGen generic, uint32_t usage)
{
  const int rs = Rs(), rt = Rt(), rd = Rd();
  if (rd == 0)
    return;
  if (iopRecIsConst(rs) && iopRecIsConst(rt))
  {
    _evictIOPGPRfromX86(rd, EvictAction::Discard);
    constant();
    MarkConst(rd);
    return;
  }
  MarkNeeded(rs);
  MarkNeeded(rt);
  MarkNeeded(rd);
  int s = _checkX86reg(kIopKind, rs, AllocMode::Read);
  if (s < 0 && ((!iopRecIsConst(rs) && iopRecNeededLater(rs)) || rd == rs))
    s = _obtainX86reg(kIopKind, rs, AllocMode::Read);
  int t = _checkX86reg(kIopKind, rt, AllocMode::Read);
  if (t < 0 && ((!iopRecIsConst(rt) && iopRecNeededLater(rt)) || rd == rt))
    t = _obtainX86reg(kIopKind, rt, AllocMode::Read);
  int d;
  if (s >= 0 && rd != rt && !(usage & IopRecUsage::NoRename) && rd != rs && (rs == 0 || !iopRecNeededLater(rs)))
    d = Rename(rd, s);
  else
    d = _obtainX86reg(kIopKind, rd, AllocMode::Write);
  iopRecConstForget(rd);
  // After a rename S and D name one register, which still holds the source's value.
  const uint32_t info = Word(s, t, d);
  if (iopRecIsConst(rs) && s < 0)
    constS(info);
  else if (iopRecIsConst(rt) && t < 0)
    constT(info);
  else
    generic(info);
}

namespace {

// The one-source templates: `dst` = `src` op a field of the instruction. A known source folds;
// otherwise the source's host register (when it is read later) goes to the generator, and becomes
// the destination's when the source dies here. Returns the source's and the destination's host
// registers (the source's -1 when it has none).
struct OneSource
{
  int src, dst;
};

bool OneSourceTemplate(int src, int dst, IopRecConstGen constant, uint32_t usage, OneSource* out)
{
  if (iopRecIsConst(src))
  {
    _evictIOPGPRfromX86(dst, EvictAction::Discard);
    constant();
    MarkConst(dst);
    return false;
  }
  MarkNeeded(src);
  MarkNeeded(dst);
  out->src = iopRecHostIfNeeded(src, AllocMode::Read);
  if (!(usage & IopRecUsage::NoRename) && dst != src && out->src >= 0 && (src == 0 || !iopRecNeededLater(src)))
    out->dst = Rename(dst, out->src);
  else
    out->dst = _obtainX86reg(kIopKind, dst, AllocMode::Write);
  iopRecConstForget(dst);
  return true;
}

} // namespace

void iopRecGenRtRsImm(IopRecConstGen constant, IopRecGen generic, uint32_t usage)
{
  if (Rt() == 0)
  {
    ImportHook();
    return;
  }
  OneSource regs;
  if (OneSourceTemplate(Rs(), Rt(), constant, usage, &regs))
    generic(Word(regs.src, regs.dst, -1));
}

void iopRecGenRdRtSa(IopRecConstGen constant, IopRecGen generic, uint32_t usage)
{
  if (Rd() == 0)
    return;
  OneSource regs;
  if (OneSourceTemplate(Rt(), Rd(), constant, usage, &regs))
    generic(Word(-1, regs.src, regs.dst));
}

void iopRecGenHiLo(IopRecConstGen constant, IopRecGen constS, IopRecGen constT, IopRecGen generic, bool writesHiLo)
{
  const int rs = Rs(), rt = Rt();
  if (iopRecIsConst(rs) && iopRecIsConst(rt))
  {
    if (writesHiLo)
    {
      _evictIOPGPRfromX86(kIopLo, EvictAction::Discard);
      _evictIOPGPRfromX86(kIopHi, EvictAction::Discard);
    }
    constant();
    return;
  }
  MarkNeeded(rs);
  MarkNeeded(rt);
  if (writesHiLo)
  {
    _markIOPGPRNeededX86(kIopLo);
    _markIOPGPRNeededX86(kIopHi);
  }
  int s = _checkX86reg(kIopKind, rs, AllocMode::Read);
  if (s < 0 && !iopRecIsConst(rs) && iopRecNeededLater(rs))
    s = _obtainX86reg(kIopKind, rs, AllocMode::Read);
  int t = _checkX86reg(kIopKind, rt, AllocMode::Read);
  if (s < 0)
    t = _obtainX86reg(kIopKind, rt, AllocMode::Read);
  else if (t < 0 && !iopRecIsConst(rt) && iopRecNeededLater(rt))
    t = _obtainX86reg(kIopKind, rt, AllocMode::Read);
  uint32_t info = Word(s, t, -1);
  if (writesHiLo)
  {
    if (iopRecNeededLater(kIopLo))
      info |= IopRecInfo::Lo | static_cast<uint32_t>(_obtainX86reg(kIopKind, kIopLo, AllocMode::Write)) << 20;
    else
      _evictIOPGPRfromX86(kIopLo, EvictAction::Discard);
    if (iopRecNeededLater(kIopHi))
      info |= IopRecInfo::Hi | static_cast<uint32_t>(_obtainX86reg(kIopKind, kIopHi, AllocMode::Write)) << 24;
    else
      _evictIOPGPRfromX86(kIopHi, EvictAction::Discard);
  }
  if (iopRecIsConst(rs) && s < 0)
    constS(info);
  else if (iopRecIsConst(rt) && t < 0)
    constT(info);
  else
    generic(info);
}

void iopRecMoveGpr(int to, int from)
{
  const int f = _checkX86reg(kIopKind, from, AllocMode::Read);
  if (f >= 0 && iopRecTryRenameGpr(to, from, f, 0, 0) >= 0)
    return;
  const int d = iopRecHostIfNeeded(to, AllocMode::Write);
  if (iopRecIsConst(from))
  {
    if (d >= 0)
      EmitMovRegImm(R32(d), iopRecConstValues[from], false);
    else
      EmitMovMemImm(Home(to), static_cast<int32_t>(iopRecConstValues[from]));
    if (to < 32)
      iopRecConstForget(to);
    return;
  }
  iopRecConstForget(to);
  const int src = iopRecHostIfNeeded(from, AllocMode::Read);
  if (d >= 0 && src >= 0)
    EmitMovRegReg(R32(d), R32(src));
  else if (d < 0 && src >= 0)
    EmitMovMemReg(Home(to), R32(src));
  else if (d < 0)
  {
    EmitMovRegMem(EAX, Home(from));
    EmitMovMemReg(Home(to), EAX);
  }
  else
    EmitMovRegMem(R32(d), Home(from));
}
