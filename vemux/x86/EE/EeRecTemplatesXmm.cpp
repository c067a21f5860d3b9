// The templates of the multimedia and FPU instructions, on XMM registers: whole 128-bit GPRs for
// the former, single-precision FPU registers and the accumulator for the latter. A source that
// dies at the instruction hands its register to the destination.
#include "vemux/x86/EE/EeRecTemplates.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EE/EeUsageOps.h"
#include "vemux/x86/EeInstUsage.h"
#include "vemux/x86/RegCache/RegCache.h"

#include "vemux/EE/EeInterpreterFields.h"

using namespace EeRecUse;
using EeUsageOps::kFpAcc;
using EeUsageOps::kHi;
using EeUsageOps::kLo;

namespace {

uint8_t GprUsage(int gpr)
{
  return recCurrentUsage ? recCurrentUsage->gpr[gpr] : 0;
}

uint8_t FprUsage(int fpr)
{
  return recCurrentUsage ? recCurrentUsage->fpr[fpr] : 0;
}

bool FprLastUse(int fpr)
{
  return (FprUsage(fpr) & EeUsage::LastUse) != 0;
}

bool FprReadLater(int fpr)
{
  return eeUsageReadLater(FprUsage(fpr));
}

// A GPR source's XMM register becomes rd's: rd's other copies and its constant are forgotten, and
// the source's value is written back first when the register held it dirty.
int TakeOverForGpr(int xmm, int rd, int mode)
{
  if (rd != 0)
  {
    eeRecConstMask &= ~(1u << rd);
    _evictGPRfromXMM(rd, EvictAction::Discard);
    _evictGPRfromX86(rd, EvictAction::Discard);
  }
  _setXMMregEntry(xmm, AllocGpr, rd, mode, true);
  return xmm;
}

// The same for an FPU register or the accumulator taking over another one's XMM register.
int TakeOverForFpu(int xmm, int kind, int index, int mode)
{
  XmmRegEntry& entry = XmmAllocTable[xmm];
  if (entry.mode & AllocMode::Write)
    _storeXMMregHome(xmm);
  entry.kind = static_cast<uint8_t>(kind);
  entry.reg = static_cast<int8_t>(index);
  entry.mode = static_cast<uint8_t>(mode);
  return xmm;
}

int LoOrHi(int gpr, bool reads, bool writes)
{
  return _allocGPRtoXMMreg(gpr, (writes ? AllocMode::Write : 0) | (reads ? AllocMode::Read : 0));
}

} // namespace

EeRecInfo recGenMmiXmm(EeRecUsage usage)
{
  const int rs = static_cast<int>(EeInterpreter::RsField());
  const int rt = static_cast<int>(EeInterpreter::RtField());
  const int rd = static_cast<int>(EeInterpreter::RdField());
  const bool lo = usage & (ReadLo | WriteLo);
  const bool hi = usage & (ReadHi | WriteHi);
  if (lo)
    _markGPRNeededXMM(kLo);
  if (hi)
    _markGPRNeededXMM(kHi);
  if (usage & ReadS)
    _markGPRNeededXMM(rs);
  if (usage & ReadT)
    _markGPRNeededXMM(rt);
  if (usage & WriteD)
    _markGPRNeededXMM(rd);

  EeRecInfo info = EeRecInfoBits::Xmm;
  int s = -1, t = -1;
  if (usage & ReadS)
  {
    s = _allocGPRtoXMMreg(rs, AllocMode::Read);
    info |= static_cast<EeRecInfo>(s) << 8 | EeRecInfoBits::HasS;
  }
  if (usage & ReadT)
  {
    t = _allocGPRtoXMMreg(rt, AllocMode::Read);
    info |= static_cast<EeRecInfo>(t) << 12 | EeRecInfoBits::HasT;
  }
  if (usage & WriteD)
  {
    const bool readsD = usage & ReadD;
    const int mode = AllocMode::Write | (readsD ? AllocMode::Read : 0);
    int d = _checkXMMreg(AllocGpr, rd, mode);
    if (d < 0)
    {
      if ((usage & ReadT) && !readsD && (rt == 0 || !eeUsageReadLater(GprUsage(rt))))
        d = TakeOverForGpr(t, rd, mode);
      else if ((usage & ReadS) && !readsD && (rs == 0 || !eeUsageReadLater(GprUsage(rs))))
        d = TakeOverForGpr(s, rd, mode);
      else
        d = _allocGPRtoXMMreg(rd, mode);
    }
    info |= static_cast<EeRecInfo>(d) << 16 | EeRecInfoBits::HasD;
  }
  if (lo)
    info |= static_cast<EeRecInfo>(LoOrHi(kLo, usage & ReadLo, usage & WriteLo)) << 20 | EeRecInfoBits::HasLo;
  if (hi)
    info |= static_cast<EeRecInfo>(LoOrHi(kHi, usage & ReadHi, usage & WriteHi)) << 24 | EeRecInfoBits::HasHi;
  if (usage & WriteD)
    eeRecConstMask &= ~(1u << rd);
  return info;
}

// Whether a source's register may become the destination's is decided on the FPU usage bytes,
// as the last-use tests are.
void recGenFpuXmm(EeRecGen gen, EeRecGen, EeRecUsage usage)
{
  const int fs = static_cast<int>(EeInterpreter::RdField());
  const int ft = static_cast<int>(EeInterpreter::RtField());
  const int fd = static_cast<int>(EeInterpreter::SaField());
  const bool readsAcc = usage & ReadAcc;
  const bool writesAcc = usage & WriteAcc;
  if (usage & ReadS)
    _markFPRNeededXMM(fs);
  if (usage & ReadT)
    _markFPRNeededXMM(ft);
  if (usage & (ReadD | WriteD))
    _markFPRNeededXMM(fd);
  if (readsAcc || writesAcc)
    _markFPACCNeededXMM();

  int t = -1, s = -1, acc = -1;
  if (usage & ReadT)
    t = FprLastUse(ft) ? _checkXMMreg(AllocFpr, ft, AllocMode::Read) : _bindFPRtoXMMreg(ft, AllocMode::Read);
  if (usage & ReadS)
  {
    if ((usage & ReadT) && t < 0)
    {
      s = _bindFPRtoXMMreg(fs, AllocMode::Read);
      if (fs == ft)
        t = s;
    }
    else if (FprLastUse(fs))
    {
      s = _checkXMMreg(AllocFpr, fs, AllocMode::Read);
    }
    else
    {
      s = _bindFPRtoXMMreg(fs, AllocMode::Read);
      if ((usage & ReadT) && fs == ft)
        t = s;
    }
  }
  if (usage & ReadD)
    _bindFPRtoXMMreg(fd, AllocMode::Read);
  if (readsAcc)
    acc = writesAcc || !FprLastUse(kFpAcc) ? _bindFPACCtoXMMreg(AllocMode::Read)
                                           : _checkXMMreg(AllocFpAcc, 0, AllocMode::Read);

  EeRecInfo info = EeRecInfoBits::Xmm;
  if (writesAcc)
  {
    const int mode = AllocMode::Write | (readsAcc ? AllocMode::Read : 0);
    acc = _checkXMMreg(AllocFpAcc, 0, mode);
    if (acc < 0)
    {
      if (t >= 0 && !FprReadLater(ft))
        acc = TakeOverForFpu(t, AllocFpAcc, 0, mode);
      else if (s >= 0 && !FprReadLater(fs))
        acc = TakeOverForFpu(s, AllocFpAcc, 0, mode);
      else
        acc = _bindFPACCtoXMMreg(mode);
    }
    XmmAllocTable[acc].mode |= AllocMode::Write;
  }
  else if (usage & WriteD)
  {
    const int mode = AllocMode::Write | ((usage & ReadD) ? AllocMode::Read : 0);
    int d = (usage & ReadD) ? _bindFPRtoXMMreg(fd, mode) : _checkXMMreg(AllocFpr, fd, mode);
    if (d < 0)
    {
      if (t >= 0 && !FprReadLater(ft))
        d = TakeOverForFpu(t, AllocFpr, fd, mode);
      else if (s >= 0 && !FprReadLater(fs))
        d = TakeOverForFpu(s, AllocFpr, fd, mode);
      else if (readsAcc && acc >= 0 && !FprReadLater(kFpAcc))
        d = TakeOverForFpu(acc, AllocFpr, fd, mode);
      else
        d = _bindFPRtoXMMreg(fd, mode);
    }
    info |= static_cast<EeRecInfo>(d) << 16 | EeRecInfoBits::HasD;
  }
  if ((readsAcc || writesAcc) && acc >= 0)
    info |= static_cast<EeRecInfo>(acc) << 20 | EeRecInfoBits::HasAcc;
  if ((usage & ReadS) && s >= 0)
    info |= static_cast<EeRecInfo>(s) << 8 | EeRecInfoBits::HasS;
  if ((usage & ReadT) && t >= 0)
    info |= static_cast<EeRecInfo>(t) << 12 | EeRecInfoBits::HasT;
  gen(info);
}
