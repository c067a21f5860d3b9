// Known constants stored into the register file, flushes around calls into host code, GPR values
// moved into fixed host registers and memory, and calls into interpreter routines.
#include "vemux/x86/RegCache/RegCache.h"
#include "vemux/x86/RegCache/RegCacheHomes.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EeCycleRegister.h"
#include "vemux/x86/EeInstUsage.h"

#include "common/Logger.h"
#include "common/emitter/Calls.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/InstructionKinds.h"
#include "common/emitter/simd/SimdForms.h"
#include "vemux/EE/EeRegisters.h"

#include <bit>

using namespace x86Emitter;

namespace {

MemOperand GprLow(int gpr, int size)
{
  return regCacheX86Home(AllocGpr, gpr, size);
}

MemOperand Dword(const void* address)
{
  MemOperand mem = MakeMemAtPointer(address);
  mem.access_size = 4;
  return mem;
}

// r0 holds zero for good: its constant is never stored and never forgotten.
bool SkipR0(uint32_t* pending)
{
  if (!(*pending & 1))
    return false;
  LogVerboseWarning("Flushing r0!");
  eeRecConstFlushed |= 1;
  *pending &= ~1u;
  return true;
}

void StoreRax(uint32_t gprs)
{
  for (uint32_t bits = gprs; bits; bits &= bits - 1)
  {
    const int gpr = std::countr_zero(bits);
    EmitMovMemReg(GprLow(gpr, 8), RAX);
  }
}

// The copies of a GPR to read it from: a general and an XMM register, either of them made now
// when `allocate` is set and the usage record says it pays. `readMode` is Read, with Low32 for a
// reader of the low word.
struct Copies
{
  int x86, xmm;
};

Copies FindCopies(int gpr, bool allocate, int readMode)
{
  Copies copies{_checkX86reg(AllocGpr, gpr, readMode), _checkXMMreg(AllocGpr, gpr, AllocMode::Read)};
  if (copies.x86 < 0 && copies.xmm < 0 && allocate)
  {
    const uint8_t usage = regCacheUsage(AllocGpr, gpr);
    if (eeUsageWantsXmm(usage))
      copies.xmm = _allocGPRtoXMMreg(gpr, AllocMode::Read);
    else if (eeUsageReadLater(usage))
      copies.x86 = _obtainX86reg(AllocGpr, gpr, AllocMode::Read);
  }
  return copies;
}

void LoadGpr(RegOperand reg, int gpr, bool allocate)
{
  if (gpr == 0)
  {
    EmitAluRegReg(kXor, ViewAs(reg, 4), ViewAs(reg, 4));
    return;
  }
  if (eeRecIsConst(gpr))
  {
    if (reg.size == 8)
      EmitMovRegImm64(reg, static_cast<int64_t>(eeRecConstValues[gpr]), false);
    else
      EmitMovRegImm(reg, static_cast<uint32_t>(eeRecConstValues[gpr]), false);
    return;
  }
  const Copies copies = FindCopies(gpr, allocate, reg.size == 8 ? AllocMode::Read : AllocMode::Read | AllocMode::Low32);
  if (copies.x86 >= 0)
    EmitMovRegReg(reg, RegOperand{reg.size, copies.x86});
  else if (copies.xmm >= 0)
    EmitMovdFromXmm(reg, RegOperand{16, copies.xmm});
  else
    EmitMovRegMem(reg, GprLow(gpr, reg.size));
}

} // namespace

void recFlushConstGPR(int gpr)
{
  uint32_t pending = eeRecConstMask & ~eeRecConstFlushed & (gpr < 32 ? 1u << gpr : 0);
  if (!pending || SkipR0(&pending))
    return;
  EmitStoreImm64(&eeCpuRegs.gpr[gpr], RAX, static_cast<int64_t>(eeRecConstValues[gpr]));
  eeRecConstFlushed |= pending;
}

void recFlushConstGPRs(bool forget)
{
  uint32_t pending = eeRecConstMask & ~eeRecConstFlushed;
  SkipR0(&pending);
  if (!pending)
    return;
  uint32_t zeros = 0, ones = 0;
  for (uint32_t bits = pending; bits; bits &= bits - 1)
  {
    const int gpr = std::countr_zero(bits);
    if (eeRecConstValues[gpr] == 0)
      zeros |= 1u << gpr;
    else if (eeRecConstValues[gpr] == ~uint64_t{0})
      ones |= 1u << gpr;
  }
  // Several zeros or all-ones values share one register load. Only moves are emitted: a branch
  // may jump on flags set before its write-back.
  uint32_t stored = 0;
  if (std::popcount(zeros) >= 2)
  {
    EmitMovRegImm(EAX, 0, true);
    StoreRax(zeros);
    stored |= zeros;
  }
  if (std::popcount(ones) >= 2)
  {
    if (stored)
      EmitUnaryGroupReg(kNot, RAX);
    else
      EmitMovRegImm64(RAX, -1, false);
    StoreRax(ones);
    stored |= ones;
  }
  for (uint32_t bits = pending & ~stored; bits; bits &= bits - 1)
  {
    const int gpr = std::countr_zero(bits);
    EmitStoreImm64(&eeCpuRegs.gpr[gpr], RAX, static_cast<int64_t>(eeRecConstValues[gpr]));
  }
  eeRecConstFlushed |= pending;
  if (forget)
    eeRecConstMask &= ~pending;
}

void recFlushForCall(uint32_t flags)
{
  // Every host function generated code calls keeps the Windows x64 convention: RAX, RCX, RDX,
  // R8-R11 and XMM0-XMM5 do not survive the call.
  for (int reg = 0; reg < 16; reg++)
  {
    const X86RegEntry& entry = X86AllocTable[reg];
    if (!entry.inUse || reg == RSP.id)
      continue;
    const bool callerSaved = reg <= 2 || (reg >= 8 && reg <= 11);
    bool release = callerSaved;
    if (entry.kind == AllocTemp)
      release = release || (flags & FlushFlags::ReleaseX86Temps);
    else
      release = release || (flags & FlushFlags::ReleaseX86);
    if (entry.kind == AllocVuInt)
      release = release || (flags & FlushFlags::ReleaseVu0);
    if (release)
      _releaseX86regById(reg);
  }
  for (int xmm = 0; xmm < 16; xmm++)
  {
    const XmmRegEntry& entry = XmmAllocTable[xmm];
    if (!entry.inUse)
      continue;
    if (xmm < 6 || (flags & FlushFlags::ReleaseXmm) ||
        ((flags & FlushFlags::ReleaseVu0) && entry.kind == AllocVuFloat))
      _releaseXMMreg(xmm);
  }

  if (flags & FlushFlags::SyncX86)
    _syncAllX86regs();
  if (flags & FlushFlags::SyncXmm)
    _syncAllXMMregs();
  if (flags & FlushFlags::Constants)
    recFlushConstGPRs(true);
  if ((flags & FlushFlags::StorePc) && !recPcFlushed)
  {
    EmitMovMemImm(Dword(&eeCpuRegs.pc), static_cast<int32_t>(recCompilePc));
    recPcFlushed = true;
  }
  if ((flags & FlushFlags::StoreCode) && !recCodeFlushed)
  {
    EmitMovMemImm(Dword(&eeCpuRegs.code), static_cast<int32_t>(eeCpuRegs.code));
    recCodeFlushed = true;
  }
}

void recFlushEverything()
{
  _syncAllXMMregs();
  _syncAllX86regs();
  recFlushConstGPRs(false);
}

void recLoadGPRToHost(RegOperand reg, int gpr, bool allocate)
{
  LoadGpr(ViewAs(reg, 4), gpr, allocate);
}

void recLoadGPRToHost64(RegOperand reg, int gpr, bool allocate)
{
  LoadGpr(ViewAs(reg, 8), gpr, allocate);
}

void recStoreGPRLowToMem(const void* address, int gpr)
{
  if (eeRecIsConst(gpr))
  {
    EmitMovMemImm(Dword(address), static_cast<int32_t>(eeRecConstValues[gpr]));
    return;
  }
  const Copies copies = FindCopies(gpr, true, AllocMode::Read | AllocMode::Low32);
  if (copies.x86 >= 0)
  {
    EmitMovMemReg(Dword(address), RegOperand{4, copies.x86});
  }
  else if (copies.xmm >= 0)
  {
    EmitMovssStore(Dword(address), RegOperand{16, copies.xmm});
  }
  else
  {
    EmitMovRegMem(EAX, GprLow(gpr, 4));
    EmitMovMemReg(Dword(address), EAX);
  }
}

void recEmitInterpreterCall(RecInterpreterHandler handler)
{
  recFlushForCall(FlushFlags::Everything);
  EmitCallRegArgs32(HostFunction(handler));
}

void recEmitInterpreterCallWithEventTest(RecInterpreterHandler handler)
{
  // The next event test comes at once: the deadline is now, and the cycle register 0 (the count
  // less the deadline).
  EmitAluRegMem(kAdd, kEeCycleReg, eeNextEventInMemory());
  EmitMovMemReg(eeNextEventInMemory(), kEeCycleReg);
  EmitAluRegReg(kXor, ViewAs(kEeCycleReg, 4), ViewAs(kEeCycleReg, 4));
  recFlushForCall(FlushFlags::Everything);
  EmitCallRegArgs32(HostFunction(handler));
  recBranchKind = 2;
}
