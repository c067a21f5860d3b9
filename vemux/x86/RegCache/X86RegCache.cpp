// The general-register side of the register cache.
#include "vemux/x86/RegCache/RegCache.h"
#include "vemux/x86/RegCache/RegCacheHomes.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EeCycleRegister.h"
#include "vemux/x86/EeInstUsage.h"
#include "vemux/x86/MicroVuLinks.h"

#include "common/Assertions.h"
#include "common/Logger.h"
#include "common/emitter/CodePosition.h"
#include "common/emitter/Failure.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/InstructionKinds.h"
#include "common/emitter/simd/SimdForms.h"
#include "vemux/Config/Config.h"

#include <cstring>
#include <utility>

using namespace x86Emitter;

X86RegEntry X86AllocTable[16];

namespace {

uint16_t s_x86Age = 0;
// Where the free-register search starts: consecutive allocations spread over the registers.
int s_rotation = 0;

constexpr int kRax = 0, kRcx = 1, kRdx = 2, kRbx = 3, kRsp = 4, kRbp = 5, kR8 = 8, kR11 = 11;

RegOperand Reg64(int reg)
{
  return RegOperand{8, reg};
}
RegOperand Reg32(int reg)
{
  return RegOperand{4, reg};
}

void Touch(X86RegEntry& entry)
{
  entry.age = s_x86Age++;
}

bool IsCallerSaved(int reg)
{
  return reg == kRax || reg == kRcx || reg == kRdx || (reg >= kR8 && reg <= kR11);
}

bool Admits(int reg, int mode)
{
  if (!_isX86regAllocatable(reg))
    return false;
  if ((mode & AllocMode::CalleeSaved) && IsCallerSaved(reg))
    return false;
  return !(mode & AllocMode::VuContext) || !mVUIsReservedGPR(reg);
}

void FreeX86(int reg)
{
  X86RegEntry& entry = X86AllocTable[reg];
  const bool vi = entry.kind == AllocVuInt;
  entry.inUse = 0;
  entry.needed = 0;
  entry.mode = 0;
  entry.sextPending = 0;
  if (vi)
    mVUForgetGPR(reg);
}

// What a request does to a pending sign extension: a read of the whole register completes it,
// a write without such a read replaces the value.
void SettleSext32(int reg, int mode)
{
  X86RegEntry& entry = X86AllocTable[reg];
  if (!_isSext32PendingX86reg(reg))
    return;
  if ((mode & AllocMode::Read) && !(mode & AllocMode::Low32))
    _sext32X86reg(reg);
  else if (mode & AllocMode::Write)
    entry.sextPending = 0;
}

// The mode bits an entry keeps.
uint8_t StoredMode(int mode)
{
  return static_cast<uint8_t>(mode & ~(AllocMode::CalleeSaved | AllocMode::Low32));
}

int FindX86(int kind, int index)
{
  for (int reg = 0; reg < 16; reg++)
  {
    const X86RegEntry& entry = X86AllocTable[reg];
    if (entry.inUse && entry.kind == kind && entry.reg == index)
      return reg;
  }
  return -1;
}

// A write makes the host copy the only current value of the guest register: a known constant is
// no longer known, and an XMM copy of an EE GPR is stale.
void ForgetOtherCopies(int kind, int index)
{
  if (kind == AllocGpr)
  {
    if (index < 32)
      eeRecConstMask &= ~(1u << index);
    const int xmm = _checkXMMreg(AllocGpr, index, 0);
    if (xmm >= 0)
      _releaseXMMreg(xmm);
  }
  else if (kind == AllocIopGpr && index >= 0 && index < 32)
  {
    iopRecConstMask &= ~(1u << index);
  }
}

void Load(int reg, int kind, int index, int xmm)
{
  X86RegEntry& entry = X86AllocTable[reg];
  switch (kind)
  {
    case AllocGpr:
      if (index == 0)
      {
        EmitAluRegReg(kXor, Reg32(reg), Reg32(reg));
      }
      else if (xmm >= 0)
      {
        EmitMovdFromXmm(Reg64(reg), RegOperand{16, xmm});
        if (XmmAllocTable[xmm].mode & AllocMode::Write)
          _releaseXMMreg(xmm);
      }
      else if (eeRecIsConst(index))
      {
        EmitMovRegImm64(Reg64(reg), static_cast<int64_t>(eeRecConstValues[index]), false);
        eeRecConstFlushed |= 1u << index;
        entry.mode |= AllocMode::Write;
      }
      else
      {
        EmitMovRegMem(Reg64(reg), regCacheX86Home(kind, index, 8));
      }
      break;
    case AllocFpuControl:
      EmitMovRegMem(Reg32(reg), regCacheX86Home(kind, index, 4));
      break;
    case AllocVuInt:
      EmitMovExtend16Mem(kZeroExtend, Reg32(reg), regCacheX86Home(kind, index, 2));
      break;
    case AllocIopGpr:
      if (index == 0)
      {
        EmitAluRegReg(kXor, Reg32(reg), Reg32(reg));
      }
      else if (index < 32 && (iopRecConstMask >> index) & 1)
      {
        EmitMovRegImm(Reg32(reg), iopRecConstValues[index], false);
        iopRecConstFlushed |= 1u << index;
        entry.mode |= AllocMode::Write;
      }
      else
      {
        EmitMovRegMem(Reg32(reg), regCacheX86Home(kind, index, 4));
      }
      break;
    default:
      VEMUX_EMITTER_STOP("Reading a register cache entry of a kind that is never read");
  }
}

} // namespace

void _resetX86Table()
{
  std::memset(X86AllocTable, 0, sizeof(X86AllocTable));
  s_x86Age = 0;
  s_rotation = 0;
}

bool _isX86regAllocatable(int reg)
{
  // R15 holds the EE's cycle counter while its generated code runs (EeCycleRegister.h).
  if (reg < 0 || reg > 15 || reg == kRax || reg == kRcx || reg == kRdx || reg == kRsp || reg == kEeCycleReg.id)
    return false;
  // With fast memory RBP holds the fast-memory base and R8 is free; without it R8 is the
  // memory-access code's third argument register.
  const auto& recompiler = g_emulator_config.Cpu.Recompiler;
  const bool fastmem = recompiler.EnableEE && recompiler.EnableFastmem;
  if (reg == kR8 && !fastmem)
    return false;
  if (reg == kRbp && fastmem)
    return false;
  return !(reg == kRbx && CodeBase);
}

int _getFreeX86reg(int mode)
{
  for (int i = 0; i < 16; i++)
  {
    const int reg = (s_rotation + i) % 16;
    if (!X86AllocTable[reg].inUse && Admits(reg, mode))
    {
      s_rotation = (reg + 1) % 16;
      return reg;
    }
  }

  int chosen = -1;
  for (int reg = 0; reg < 16; reg++)
  {
    const X86RegEntry& entry = X86AllocTable[reg];
    if (entry.needed || !Admits(reg, mode))
      continue;
    if (entry.kind == AllocTemp)
    {
      chosen = reg;
      break;
    }
    if (chosen < 0 || entry.age < X86AllocTable[chosen].age)
      chosen = reg;
  }
  // Handing out no register would have callers encode -1 as a register number.
  if (chosen < 0)
    VEMUX_EMITTER_STOP("x86 register allocation error");
  _releaseX86regById(chosen);
  return chosen;
}

int _obtainX86reg(int kind, int index, int mode)
{
  const int xmm = kind == AllocGpr ? _checkXMMreg(AllocGpr, index, 0) : -1;
  const uint8_t stored = StoredMode(mode);

  if (kind >= AllocGpr && kind <= AllocIopPcWriteback && (kind != AllocVuInt || index >= 0))
  {
    const int reg = FindX86(kind, index);
    if (reg >= 0)
    {
      X86RegEntry& entry = X86AllocTable[reg];
      SettleSext32(reg, mode);
      Touch(entry);
      entry.mode |= stored;
      entry.needed = 1;
      if (mode & AllocMode::Write)
        ForgetOtherCopies(kind, index);
      return reg;
    }
  }

  const int reg = _getFreeX86reg(mode);
  X86RegEntry& entry = X86AllocTable[reg];
  entry.inUse = 1;
  entry.kind = static_cast<uint8_t>(kind);
  entry.reg = static_cast<int8_t>(index);
  entry.mode = stored;
  entry.needed = 1;
  entry.sextPending = 0;
  Touch(entry);
  if (mode & AllocMode::Read)
    Load(reg, kind, index, xmm);
  if (mode & AllocMode::Write)
    ForgetOtherCopies(kind, index);
  return reg;
}

int _checkX86reg(int kind, int index, int mode)
{
  const int reg = FindX86(kind, index);
  if (reg < 0)
    return -1;
  X86RegEntry& entry = X86AllocTable[reg];
  if ((kind == AllocGpr || kind == AllocIopGpr) && (mode & AllocMode::Read) && !(entry.mode & AllocMode::Read))
    ReportAssertionFailure(__FILE__, __LINE__, __func__, "Somehow ended up with an allocated x86 without mode");
  if (kind == AllocGpr && (mode & AllocMode::Write))
    return _obtainX86reg(kind, index, mode);
  if (kind == AllocIopGpr && (mode & AllocMode::Write) && index >= 0 && index < 32)
    iopRecConstMask &= ~(1u << index);
  SettleSext32(reg, mode);
  entry.mode |= StoredMode(mode);
  Touch(entry);
  entry.needed = 1;
  return reg;
}

int _cacheGPRinX86IfUsed(int gpr, int mode)
{
  const int reg = _checkX86reg(AllocGpr, gpr, mode);
  if (reg >= 0)
    return reg;
  return eeUsageReadLater(regCacheUsage(AllocGpr, gpr)) ? _obtainX86reg(AllocGpr, gpr, mode) : -1;
}

int _cacheVIinX86IfUsed(int vi, int mode)
{
  const int reg = _checkX86reg(AllocVuInt, vi, mode);
  if (reg >= 0)
    return reg;
  return eeUsageReadLater(regCacheUsage(AllocVuInt, vi)) ? _obtainX86reg(AllocVuInt, vi, mode | AllocMode::VuContext)
                                                          : -1;
}

bool _x86regHasMode(int kind, int index, int mode)
{
  const int reg = FindX86(kind, index);
  return reg >= 0 && (X86AllocTable[reg].mode & mode) == mode;
}

void _markGPRNeededX86(int gpr)
{
  const int reg = FindX86(AllocGpr, gpr);
  if (reg >= 0)
  {
    X86AllocTable[reg].needed = 1;
    Touch(X86AllocTable[reg]);
  }
}

void _markIOPGPRNeededX86(int gpr)
{
  const int reg = FindX86(AllocIopGpr, gpr);
  if (reg >= 0)
  {
    X86AllocTable[reg].needed = 1;
    Touch(X86AllocTable[reg]);
  }
}

void _markNeededX86(int kind, int index)
{
  for (X86RegEntry& entry : X86AllocTable)
  {
    if (entry.inUse && entry.kind == kind && entry.reg == index)
    {
      entry.needed = 1;
      Touch(entry);
    }
  }
}

void _endInstructionX86()
{
  for (X86RegEntry& entry : X86AllocTable)
  {
    // A register the instruction wrote now holds the guest value.
    if (entry.needed && entry.inUse && (entry.mode & AllocMode::Write))
      entry.mode |= AllocMode::Read;
    entry.needed = 0;
  }
}

void _storeX86regHome(int reg)
{
  const X86RegEntry& entry = X86AllocTable[reg];
  switch (entry.kind)
  {
    case AllocGpr:
      // r0 reads as zero; nothing may store into it.
      if (entry.reg == 0)
      {
        LogVerboseWarning("Flushing r0!");
        return;
      }
      // The home holds whole values. The entry keeps its mark: this write-back may be on a path
      // the following code does not run, and a second MOVSXD is harmless.
      if (entry.sextPending)
        EmitMovsxdRegReg(Reg64(reg), Reg32(reg));
      EmitMovMemReg(regCacheX86Home(entry.kind, entry.reg, 8), Reg64(reg));
      break;
    case AllocFpuControl:
    case AllocEePcWriteback:
    case AllocIopGpr:
    case AllocIopPcWriteback:
      EmitMovMemReg(regCacheX86Home(entry.kind, entry.reg, 4), Reg32(reg));
      break;
    case AllocVuInt:
      EmitMovMemReg(regCacheX86Home(entry.kind, entry.reg, 2), RegOperand{2, reg});
      break;
    default:
      VEMUX_EMITTER_STOP("Writing back a register cache entry that has no home");
  }
}

void _releaseX86reg(RegOperand reg)
{
  _releaseX86regById(RegisterNumber(reg));
}

void _holdLoadedX86reg(int reg, int kind, int index)
{
  X86RegEntry& entry = X86AllocTable[reg];
  entry.inUse = 1;
  entry.kind = static_cast<uint8_t>(kind);
  entry.reg = static_cast<int8_t>(index);
  entry.mode = AllocMode::Read;
  entry.needed = 0;
  entry.sextPending = 0;
  Touch(entry);
}

void _releaseX86regById(int reg)
{
  X86RegEntry& entry = X86AllocTable[reg];
  if (!entry.inUse)
    return;
  if (entry.mode & AllocMode::Write)
    _storeX86regHome(reg);
  FreeX86(reg);
}

void _dropX86reg(int reg)
{
  if (X86AllocTable[reg].inUse)
    FreeX86(reg);
}

namespace {

void EvictX86(int kind, int index, int action)
{
  const int reg = FindX86(kind, index);
  if (reg < 0)
    return;
  X86RegEntry& entry = X86AllocTable[reg];
  switch (action)
  {
    case EvictAction::Release:
      _releaseX86regById(reg);
      break;
    case EvictAction::Sync:
    case EvictAction::SyncAndFree:
      _sext32X86reg(reg);
      if (entry.mode & AllocMode::Write)
        _storeX86regHome(reg);
      entry.mode = AllocMode::Read;
      if (action == EvictAction::SyncAndFree)
        FreeX86(reg);
      break;
    case EvictAction::Discard:
      FreeX86(reg);
      break;
    default:
      break;
  }
}

} // namespace

void _evictGPRfromX86(int gpr, int action)
{
  EvictX86(AllocGpr, gpr, action);
}

void _evictIOPGPRfromX86(int gpr, int action)
{
  EvictX86(AllocIopGpr, gpr, action);
}

void _syncAllX86regs()
{
  for (int reg = 0; reg < 16; reg++)
  {
    X86RegEntry& entry = X86AllocTable[reg];
    if (entry.inUse && entry.kind != AllocTemp && (entry.mode & AllocMode::Write))
    {
      _sext32X86reg(reg);
      _storeX86regHome(reg);
      entry.mode = static_cast<uint8_t>((entry.mode & ~AllocMode::Write) | AllocMode::Read);
    }
  }
}

int _resultWorkX86reg(int d, bool destIsSource)
{
  return destIsSource ? _obtainX86reg(AllocTemp, 0, AllocMode::Write) : d;
}

void _resultFinishX86reg(int work, int d)
{
  if (work == d)
    return;
  std::swap(X86AllocTable[work], X86AllocTable[d]);
  _dropX86reg(d);
}

void _setSext32PendingX86reg(int reg)
{
  X86RegEntry& entry = X86AllocTable[reg];
  if (!entry.inUse || entry.kind != AllocGpr)
    VEMUX_EMITTER_STOP("A pending sign extension on a register that holds no EE GPR");
  entry.sextPending = 1;
}

// Only an EE GPR's entry carries the mark (other users of the table fill entries themselves).
bool _isSext32PendingX86reg(int reg)
{
  const X86RegEntry& entry = X86AllocTable[reg];
  return entry.sextPending && entry.inUse && entry.kind == AllocGpr;
}

void _sext32X86reg(int reg)
{
  X86RegEntry& entry = X86AllocTable[reg];
  if (!_isSext32PendingX86reg(reg))
  {
    entry.sextPending = 0;
    return;
  }
  EmitMovsxdRegReg(Reg64(reg), Reg32(reg));
  entry.sextPending = 0;
}

void _sext32AllX86regs()
{
  for (int reg = 0; reg < 16; reg++)
    _sext32X86reg(reg);
}
