// The XMM side of the register cache: whole EE GPRs (128 bits), FPU registers and the FPU
// accumulator, VU0 VF registers with its accumulator and I register, and temporaries.
#include "vemux/x86/RegCache/RegCache.h"
#include "vemux/x86/RegCache/RegCacheHomes.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EeInstUsage.h"
#include "vemux/x86/MicroVuLinks.h"

#include "common/Assertions.h"
#include "common/Logger.h"
#include "common/emitter/Failure.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/simd/SimdForms.h"
#include "common/emitter/simd/SimdRecords.h"

#include <cstring>

using namespace x86Emitter;

XmmRegEntry XmmAllocTable[16];

namespace {

uint16_t s_xmmAge = 0;

RegOperand Xmm(int xmm)
{
  return RegOperand{16, xmm};
}

void Touch(XmmRegEntry& entry)
{
  entry.age = s_xmmAge++;
}

int FindXmm(int kind, int index)
{
  for (int xmm = 0; xmm < 16; xmm++)
  {
    const XmmRegEntry& entry = XmmAllocTable[xmm];
    if (entry.inUse && entry.kind == kind && entry.reg == index)
      return xmm;
  }
  return -1;
}

void FreeXmm(int xmm)
{
  XmmRegEntry& entry = XmmAllocTable[xmm];
  const bool vf = entry.kind == AllocVuFloat;
  entry.inUse = 0;
  entry.needed = 0;
  entry.mode = 0;
  if (vf)
    mVUForgetXMM(xmm);
}

// A register the later instructions read should not be the first to go.
bool WantedLater(const XmmRegEntry& entry)
{
  if (entry.kind != AllocGpr && entry.kind != AllocFpr && entry.kind != AllocVuFloat)
    return false;
  return eeUsageReadLater(regCacheUsage(entry.kind, entry.reg));
}

int Oldest(int count, bool spareWantedLater)
{
  int chosen = -1;
  for (int xmm = 0; xmm < count; xmm++)
  {
    const XmmRegEntry& entry = XmmAllocTable[xmm];
    if (entry.needed || entry.age == 0xFFFF || (spareWantedLater && WantedLater(entry)))
      continue;
    if (chosen < 0 || entry.age < XmmAllocTable[chosen].age)
      chosen = xmm;
  }
  return chosen;
}

int NewEntry(int count, int kind, int index, int mode)
{
  const int xmm = _getFreeXMMreg(count);
  _setXMMregEntry(xmm, kind, index, mode, false);
  Touch(XmmAllocTable[xmm]);
  return xmm;
}

void Merge(XmmRegEntry& entry, int mode)
{
  entry.mode |= static_cast<uint8_t>(mode);
  Touch(entry);
  entry.needed = 1;
}

void LoadSingle(int xmm, int kind, int index)
{
  EmitMovssLoad(Xmm(xmm), regCacheXmmHome(kind, index, 4));
}

// FPU registers and the accumulator: an entry that lacks the read bit is loaded when read.
int BindSingle(int kind, int index, int mode)
{
  int xmm = FindXmm(kind, index);
  if (xmm >= 0)
  {
    if ((mode & AllocMode::Read) && !(XmmAllocTable[xmm].mode & AllocMode::Read))
      LoadSingle(xmm, kind, index);
  }
  else
  {
    xmm = NewEntry(16, kind, index, 0);
    if (mode & AllocMode::Read)
      LoadSingle(xmm, kind, index);
  }
  Merge(XmmAllocTable[xmm], mode);
  return xmm;
}

void EvictXmm(int kind, int index, int action)
{
  const int xmm = FindXmm(kind, index);
  if (xmm < 0)
    return;
  XmmRegEntry& entry = XmmAllocTable[xmm];
  switch (action)
  {
    case EvictAction::Release:
      _releaseXMMreg(xmm);
      break;
    case EvictAction::Sync:
    case EvictAction::SyncAndFree:
      if (entry.mode & AllocMode::Write)
        _storeXMMregHome(xmm);
      entry.mode = AllocMode::Read;
      if (action == EvictAction::SyncAndFree)
        FreeXmm(xmm);
      break;
    case EvictAction::Discard:
      FreeXmm(xmm);
      break;
    default:
      break;
  }
}

} // namespace

void _resetXMMTable()
{
  std::memset(XmmAllocTable, 0, sizeof(XmmAllocTable));
  s_xmmAge = 0;
}

int _getFreeXMMreg(int count)
{
  constexpr const char* kFailure = "*VEMUX*: XMM Reg Allocation Error in _getFreeXMMreg()!";
  if (count <= 0)
    VEMUX_EMITTER_STOP(kFailure);
  for (int xmm = 0; xmm < count; xmm++)
  {
    if (!XmmAllocTable[xmm].inUse)
      return xmm;
  }
  int chosen = Oldest(count, true);
  if (chosen < 0)
    chosen = Oldest(count, false);
  // Handing out no register would have callers encode -1 as a register number.
  if (chosen < 0)
    VEMUX_EMITTER_STOP(kFailure);
  _releaseXMMreg(chosen);
  return chosen;
}

int _takeTempXMMreg()
{
  return NewEntry(16, AllocTemp, 0, 0);
}

int _checkXMMreg(int kind, int index, int mode)
{
  const int xmm = FindXmm(kind, index);
  if (xmm < 0)
    return -1;
  XmmRegEntry& entry = XmmAllocTable[xmm];
  if (kind == AllocGpr)
  {
    if ((mode & AllocMode::Read) && !(entry.mode & (AllocMode::Read | AllocMode::Write)))
      ReportAssertionFailure(__FILE__, __LINE__, __func__, "Somehow ended up with an allocated xmm without mode");
    if (mode & AllocMode::Write)
      return _allocGPRtoXMMreg(index, mode);
  }
  Merge(entry, mode);
  return xmm;
}

int _allocGPRtoXMMreg(int gpr, int mode)
{
  const int x86 = _checkX86reg(AllocGpr, gpr, AllocMode::Read);
  int xmm = FindXmm(AllocGpr, gpr);
  if (xmm >= 0)
  {
    XmmRegEntry& entry = XmmAllocTable[xmm];
    if ((mode & AllocMode::Read) && !(entry.mode & (AllocMode::Read | AllocMode::Write)))
      ReportAssertionFailure(__FILE__, __LINE__, __func__, "Somehow ended up with an allocated register without mode");
    if (mode & AllocMode::Write)
    {
      if (x86 >= 0)
        _dropX86reg(x86);
      if (gpr < 32)
        eeRecConstMask &= ~(1u << gpr);
    }
    Merge(entry, mode);
    return xmm;
  }

  xmm = NewEntry(16, AllocGpr, gpr, mode);
  XmmRegEntry& entry = XmmAllocTable[xmm];
  if (mode & AllocMode::Read)
  {
    if (gpr == 0)
    {
      EmitSimdRegReg(kPxor, Xmm(xmm), Xmm(xmm));
    }
    else if (eeRecIsConst(gpr))
    {
      // The upper half from the register file, the known lower half over it.
      EmitSimdLoad(kMovdqa, Xmm(xmm), regCacheXmmHome(AllocGpr, gpr, 16));
      EmitMovRegImm64(RegOperand{8, 0}, static_cast<int64_t>(eeRecConstValues[gpr]), false);
      EmitPinsrd(Xmm(xmm), Xmm(xmm), RegOperand{8, 0}, 0);
      entry.mode |= AllocMode::Write;
      eeRecConstFlushed |= 1u << gpr;
      if (x86 >= 0)
        _dropX86reg(x86);
    }
    else
    {
      EmitSimdLoad(kMovdqa, Xmm(xmm), regCacheXmmHome(AllocGpr, gpr, 16));
      // A dirty general copy holds a newer lower half.
      if (x86 >= 0 && (X86AllocTable[x86].mode & AllocMode::Write))
      {
        EmitPinsrd(Xmm(xmm), Xmm(xmm), RegOperand{8, x86}, 0);
        _dropX86reg(x86);
        entry.mode |= AllocMode::Write;
      }
    }
  }
  if (mode & AllocMode::Write)
  {
    if (gpr < 32)
      eeRecConstMask &= ~(1u << gpr);
    const int stale = _checkX86reg(AllocGpr, gpr, 0);
    if (stale >= 0)
      _dropX86reg(stale);
  }
  return xmm;
}

int _bindFPRtoXMMreg(int fpr, int mode)
{
  return BindSingle(AllocFpr, fpr, mode);
}

int _bindFPACCtoXMMreg(int mode)
{
  return BindSingle(AllocFpAcc, 0, mode);
}

int _bindVFtoXMMreg(int vf, int mode)
{
  int xmm = mode ? FindXmm(AllocVuFloat, vf) : -1;
  bool load = (mode & AllocMode::Read) != 0;
  if (xmm >= 0)
    load = load && !(XmmAllocTable[xmm].mode & AllocMode::Read);
  else
    xmm = NewEntry(15, AllocVuFloat, vf, 0);
  if (load)
  {
    if (vf == 33)
      EmitMovssLoad(Xmm(xmm), regCacheXmmHome(AllocVuFloat, vf, 4));
    else
      EmitSimdLoad(kMovaps, Xmm(xmm), regCacheXmmHome(AllocVuFloat, vf, 16));
  }
  Merge(XmmAllocTable[xmm], mode);
  return xmm;
}

int _cacheGPRinXMMIfUsed(int gpr, int mode)
{
  const int xmm = _checkXMMreg(AllocGpr, gpr, mode);
  if (xmm >= 0)
    return xmm;
  return eeUsageWantsXmm(regCacheUsage(AllocGpr, gpr)) ? _allocGPRtoXMMreg(gpr, mode) : -1;
}

int _cacheFPRinXMMIfUsed(int fpr, int mode)
{
  const int xmm = _checkXMMreg(AllocFpr, fpr, mode);
  if (xmm >= 0)
    return xmm;
  return eeUsageReadLater(regCacheUsage(AllocFpr, fpr)) ? _bindFPRtoXMMreg(fpr, mode) : -1;
}

void _setXMMregEntry(int xmm, int kind, int index, int mode, bool releaseFirst)
{
  if (releaseFirst)
    _releaseXMMreg(xmm);
  XmmRegEntry& entry = XmmAllocTable[xmm];
  entry.inUse = 1;
  entry.kind = static_cast<uint8_t>(kind);
  entry.reg = static_cast<int8_t>(index);
  entry.mode = static_cast<uint8_t>(mode);
  entry.needed = 1;
}

bool _xmmRegHasMode(int kind, int index, int mode)
{
  const int xmm = FindXmm(kind, index);
  return xmm >= 0 && (XmmAllocTable[xmm].mode & mode) == mode;
}

namespace {

void MarkNeeded(int kind, int index)
{
  const int xmm = FindXmm(kind, index);
  if (xmm >= 0)
  {
    XmmAllocTable[xmm].needed = 1;
    Touch(XmmAllocTable[xmm]);
  }
}

} // namespace

void _markGPRNeededXMM(int gpr)
{
  MarkNeeded(AllocGpr, gpr);
}

void _markFPRNeededXMM(int fpr)
{
  MarkNeeded(AllocFpr, fpr);
}

void _markFPACCNeededXMM()
{
  MarkNeeded(AllocFpAcc, 0);
}

void _endInstructionXMM()
{
  for (XmmRegEntry& entry : XmmAllocTable)
  {
    if (entry.needed && entry.inUse && (entry.mode & AllocMode::Write))
      entry.mode |= AllocMode::Read;
    entry.needed = 0;
  }
}

void _storeXMMregHome(int xmm)
{
  const XmmRegEntry& entry = XmmAllocTable[xmm];
  switch (entry.kind)
  {
    case AllocGpr:
      // r0 reads as zero; nothing may store into it.
      if (entry.reg == 0)
      {
        LogVerboseWarning("Flushing r0!");
        return;
      }
      EmitSimdStore(kMovdqa, regCacheXmmHome(AllocGpr, entry.reg, 16), Xmm(xmm));
      break;
    case AllocFpr:
    case AllocFpAcc:
      EmitMovssStore(regCacheXmmHome(entry.kind, entry.reg, 4), Xmm(xmm));
      break;
    case AllocVuFloat:
      // VF0 is constant.
      if (entry.reg <= 0)
        return;
      if (entry.reg == 33)
        EmitMovssStore(regCacheXmmHome(AllocVuFloat, entry.reg, 4), Xmm(xmm));
      else
        EmitSimdStore(kMovaps, regCacheXmmHome(AllocVuFloat, entry.reg, 16), Xmm(xmm));
      break;
    default:
      break;
  }
}

void _releaseXMMreg(int xmm)
{
  XmmRegEntry& entry = XmmAllocTable[xmm];
  if (!entry.inUse)
    return;
  if (entry.mode & AllocMode::Write)
    _storeXMMregHome(xmm);
  FreeXmm(xmm);
}

void _dropXMMreg(int xmm)
{
  if (XmmAllocTable[xmm].inUse)
    FreeXmm(xmm);
}

void _syncXMMreg(int xmm)
{
  XmmRegEntry& entry = XmmAllocTable[xmm];
  if (!entry.inUse || !(entry.mode & AllocMode::Write))
    return;
  _storeXMMregHome(xmm);
  entry.mode = static_cast<uint8_t>((entry.mode & ~AllocMode::Write) | AllocMode::Read);
}

void _syncAllXMMregs()
{
  for (int xmm = 0; xmm < 16; xmm++)
    _syncXMMreg(xmm);
}

void _releaseVFXMMregs()
{
  for (int xmm = 0; xmm < 16; xmm++)
  {
    if (XmmAllocTable[xmm].inUse && XmmAllocTable[xmm].kind == AllocVuFloat)
      _releaseXMMreg(xmm);
  }
}

void _evictGPRfromXMM(int gpr, int action)
{
  EvictXmm(AllocGpr, gpr, action);
}

void _evictFPRfromXMM(int fpr, int action)
{
  EvictXmm(AllocFpr, fpr, action);
}
