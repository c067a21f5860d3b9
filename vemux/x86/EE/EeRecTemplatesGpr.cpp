// The templates of the integer instructions, on general registers holding the low 64 bits of
// GPRs, with the renaming of a dying source's register to the destination.
#include "vemux/x86/EE/EeRecTemplates.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EeInstUsage.h"
#include "vemux/x86/RegCache/RegCache.h"

#include "vemux/EE/EeInterpreterFields.h"

using namespace EeRecUse;
using EeInterpreter::RdField;
using EeInterpreter::RsField;
using EeInterpreter::RtField;

namespace {

bool ReadLater(int gpr)
{
  return recCurrentUsage && eeUsageReadLater(recCurrentUsage->gpr[gpr]);
}

bool HasXmmCopy(int gpr)
{
  return _xmmRegHasMode(AllocGpr, gpr, 0);
}

bool FitsImmediate(uint64_t value)
{
  return static_cast<int64_t>(value) == static_cast<int32_t>(value);
}

// The destination's old value is gone: its host copies (an XMM copy written back first, since it
// holds the upper half) and its constant.
void ForgetDestination(int gpr)
{
  _evictGPRfromX86(gpr, EvictAction::Discard);
  _evictGPRfromXMM(gpr, EvictAction::Release);
  if (gpr < 32)
    eeRecConstMask &= ~(1u << gpr);
}

// The destination of a constant result: no host copy, known and not yet stored.
void MakeConstant(int gpr)
{
  _evictGPRfromX86(gpr, EvictAction::Discard);
  _evictGPRfromXMM(gpr, EvictAction::Release);
  eeRecConstMask |= 1u << gpr;
  eeRecConstFlushed &= ~(1u << gpr);
}

// How a generator's sources are read.
int ReadMode(EeRecUsage usage)
{
  return (usage & Low32) ? AllocMode::Read | AllocMode::Low32 : AllocMode::Read;
}

// The source's register becomes the destination's home; the source keeps its value in memory.
int Rename(int to, int fromReg)
{
  if (X86AllocTable[fromReg].mode & AllocMode::Write)
  {
    _sext32X86reg(fromReg);
    _storeX86regHome(fromReg);
  }
  ForgetDestination(to);
  X86RegEntry& entry = X86AllocTable[fromReg];
  entry.reg = static_cast<int8_t>(to);
  entry.mode |= AllocMode::Read | AllocMode::Write;
  return fromReg;
}

// A source's host register, made only where it pays: the source is read again later, has an XMM
// copy, is forced into a register or is the destination too. A known source gets one only when
// it is a 64-bit value no immediate holds.
int Source(int gpr, bool force, bool aliasesDestination, EeRecUsage usage)
{
  const int read = ReadMode(usage);
  const int reg = _checkX86reg(AllocGpr, gpr, read);
  if (reg >= 0)
    return reg;
  const bool known = eeRecIsConst(gpr);
  if (known && !((usage & Op64) && !FitsImmediate(eeRecConstValues[gpr])))
    return -1;
  if (ReadLater(gpr) || HasXmmCopy(gpr) || force || aliasesDestination)
    return _obtainX86reg(AllocGpr, gpr, read);
  return -1;
}

// Where a register goes in the info word: its number's shift and its presence bit.
struct InfoSlot
{
  int shift;
  EeRecInfo bit;
};

// rt = rs op immediate and rd = rt op sa share their steps; `source` is rs or rt.
void OneSource(int source, int dest, EeRecConstGen constGen, EeRecGen genericGen, EeRecUsage usage, bool force,
               InfoSlot sourceSlot, InfoSlot destSlot)
{
  if (dest == 0)
    return;
  if (eeRecIsConst(source))
  {
    MakeConstant(dest);
    constGen();
    return;
  }
  int s = _checkX86reg(AllocGpr, source, ReadMode(usage));
  if (s < 0 && (ReadLater(source) || HasXmmCopy(source) || force || source == dest))
    s = _obtainX86reg(AllocGpr, source, ReadMode(usage));
  int d;
  if ((usage & NoRename) || dest == source || s < 0 || (source != 0 && ReadLater(source)))
    d = _obtainX86reg(AllocGpr, dest, AllocMode::Write);
  else
    d = Rename(dest, s);
  eeRecConstMask &= ~(1u << dest);
  EeRecInfo info = static_cast<EeRecInfo>(d) << destSlot.shift | destSlot.bit;
  if (s >= 0)
    info |= static_cast<EeRecInfo>(s) << sourceSlot.shift | sourceSlot.bit;
  genericGen(info);
}

} // namespace

int recTryRenameGpr(int to, int from, int fromReg, int other, EeRecUsage usage)
{
  if (to == other || to == from || fromReg < 0 || (usage & NoRename) || (from != 0 && ReadLater(from)))
    return -1;
  return Rename(to, fromReg);
}

void recGenRdRsRt(EeRecConstGen constGen, EeRecGen constSGen, EeRecGen constTGen, EeRecGen genericGen,
                  EeRecUsage usage)
{
  const int rs = static_cast<int>(RsField()), rt = static_cast<int>(RtField()), rd = static_cast<int>(RdField());
  const bool writesD = (usage & WriteD) != 0;
  if (writesD && rd == 0)
    return;
  if (eeRecIsConst(rs) && eeRecIsConst(rt))
  {
    if (writesD)
      MakeConstant(rd);
    constGen();
    return;
  }

  const bool sConst = eeRecIsConst(rs);
  bool tConst = eeRecIsConst(rt) && !sConst;
  // Later allocations of this instruction must not evict its operands.
  if ((usage & ReadS) && !eeRecIsConst(rs))
    _markGPRNeededX86(rs);
  if ((usage & ReadT) && !eeRecIsConst(rt))
    _markGPRNeededX86(rt);
  if ((usage & ReadD) && !eeRecIsConst(rd))
    _markGPRNeededX86(rd);

  EeRecInfo info = 0;
  int s = -1;
  if (usage & ReadS)
  {
    s = Source(rs, usage & ForceRegS, writesD && rd == rs, usage);
    if (s >= 0)
      info |= static_cast<EeRecInfo>(s) << 8 | EeRecInfoBits::HasS;
  }
  if (usage & ReadT)
  {
    const int t = Source(rt, usage & ForceRegT, writesD && rd == rt, usage);
    if (t >= 0)
    {
      tConst = false;
      info |= static_cast<EeRecInfo>(t) << 12 | EeRecInfoBits::HasT;
    }
  }
  if (writesD)
  {
    // The source's register becomes rd's when rs dies here, unless the generator still needs rd's
    // old value (ReadD).
    int d;
    if (s >= 0 && !(usage & NoRename) && !(usage & ReadD) && rd != rs && (!(usage & ReadT) || rd != rt) &&
        (rs == 0 || !ReadLater(rs)))
      d = Rename(rd, s);
    else
      d = _obtainX86reg(AllocGpr, rd, AllocMode::Write | ((usage & ReadD) ? AllocMode::Read : 0));
    info |= static_cast<EeRecInfo>(d) << 16 | EeRecInfoBits::HasD;
    eeRecConstMask &= ~(1u << rd);
  }

  if (sConst && s < 0)
    constSGen(info);
  else if (tConst)
    constTGen(info);
  else
    genericGen(info);
}

void recGenRtRsImm(EeRecConstGen constGen, EeRecGen genericGen, EeRecUsage usage)
{
  OneSource(static_cast<int>(RsField()), static_cast<int>(RtField()), constGen, genericGen, usage, usage & ForceRegS, {8, EeRecInfoBits::HasS},
            {12, EeRecInfoBits::HasT});
}

void recGenRdRtSa(EeRecConstGen constGen, EeRecGen genericGen, EeRecUsage usage)
{
  OneSource(static_cast<int>(RtField()), static_cast<int>(RdField()), constGen, genericGen, usage, usage & ForceRegT, {12, EeRecInfoBits::HasT},
            {16, EeRecInfoBits::HasD});
}
