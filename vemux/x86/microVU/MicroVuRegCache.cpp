#include "vemux/x86/microVU/MicroVuRegCache.h"

#include "common/Logger.h"
#include "common/emitter/Emitter.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "common/emitter/Failure.h"
#include "common/emitter/simd/SimdMaskMoves.h"
#include "vemux/Config/Config.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/microVU/MicroVuTypes.h"
#include "vemux/x86/AllocKind.h"
#include "vemux/x86/RegCache/RegCache.h"

#include <cstdio>

using namespace x86Emitter;

namespace {

constexpr int kXmmSlots = 15;
constexpr int kGprSlots = 16;

RegOperand Gpr(int i)
{
  return RegOperand{4, i};
}

} // namespace

MvuRegisterCache::MvuRegisterCache(int index) : xmm{}, gpr{}, ageCounter(0), vuIndex(index), mirror(nullptr), cop2Mode(false)
{
  for (int i = 0; i < kGprSlots; i++)
  {
    // EAX and ECX are generated code's temporaries, ESP the stack, R12D-R15D the status flags.
    gpr[i].usable = !(i == 0 || i == 1 || i == 4 || i >= 12);
  }
  reset();
}

void MvuRegisterCache::reset(bool cop2)
{
  for (MvuXmmSlot& slot : xmm)
    slot = {-1, 0, 0, false, false};
  for (int i = 0; i < kGprSlots; i++)
    clearGpr(i);
  ageCounter = 0;
  cop2Mode = cop2;
  mirror = cop2 ? XmmAllocTable : nullptr;
  if (cop2)
  {
    for (int i = 0; i < kXmmSlots; i++)
    {
      XmmRegEntry& entry = XmmAllocTable[i];
      if (!entry.inUse || entry.kind != AllocVuFloat || entry.reg < 0)
        continue;
      entry.needed = 0;
      xmm[i] = {entry.reg, (entry.mode & AllocMode::Write) ? 15 : 0, 0, false, false};
    }
    for (int i = 0; i < kGprSlots; i++)
    {
      X86RegEntry& entry = X86AllocTable[i];
      if (!entry.inUse || entry.kind != AllocVuInt || entry.reg < 0)
        continue;
      entry.needed = 0;
      gpr[i].viReg = entry.reg;
      gpr[i].dirty = (entry.mode & AllocMode::Write) != 0;
    }
  }
  gpr[3].usable = GetCodeBase() == nullptr;
  // With fast memory the EE recompiler keeps its base in EBP.
  const auto& recompiler = g_emulator_config.Cpu.Recompiler;
  gpr[5].usable = !(cop2 && recompiler.EnableEE && recompiler.EnableFastmem);
}

void MvuRegisterCache::mirrorSlots()
{
  if (!cop2Mode)
    return;
  for (int i = 0; i < kXmmSlots; i++)
  {
    XmmRegEntry& entry = XmmAllocTable[i];
    const MvuXmmSlot& slot = xmm[i];
    if (slot.vfReg >= 0 || slot.needed)
    {
      entry.inUse = 1;
      entry.kind = AllocVuFloat;
      entry.reg = static_cast<int8_t>(slot.vfReg);
      entry.mode = static_cast<uint8_t>(slot.vfReg > 0 && slot.writeMask ? AllocMode::Read | AllocMode::Write
                                                                           : AllocMode::Read);
      entry.needed = slot.needed;
    }
    else if (entry.inUse && entry.kind == AllocVuFloat)
    {
      entry = {};
    }
  }
  for (int i = 0; i < kGprSlots; i++)
  {
    X86RegEntry& entry = X86AllocTable[i];
    const MvuGprSlot& slot = gpr[i];
    if (slot.viReg >= 0 || slot.needed)
    {
      entry.inUse = 1;
      entry.kind = AllocVuInt;
      entry.reg = static_cast<int8_t>(slot.viReg);
      entry.mode = static_cast<uint8_t>(slot.dirty ? AllocMode::Read | AllocMode::Write : AllocMode::Read);
      entry.needed = slot.needed;
    }
    else if (entry.inUse && entry.kind == AllocVuInt)
    {
      entry = {};
    }
  }
}

void MvuRegisterCache::forgetXmm(int slot)
{
  if (!cop2Mode || slot < 0 || slot >= kXmmSlots)
    return;
  if (xmm[slot].needed || xmm[slot].vfReg >= 0)
    XmmAllocTable[slot].inUse = 0;
  freeXmm(slot);
}

void MvuRegisterCache::forgetGpr(int slot)
{
  if (!cop2Mode || slot < 0 || slot >= kGprSlots)
    return;
  if (X86AllocTable[slot].inUse && X86AllocTable[slot].kind == AllocVuInt)
    _dropX86reg(slot);
  clearGpr(slot);
}

void MvuRegisterCache::noSlot(const char* kind)
{
  static char message[128];
  std::snprintf(message, sizeof(message), "microVU%d: every %s register is pinned at PC %04x", vuIndex, kind,
                (mvuUnit(vuIndex).compile.curPc * 4) & ~7u);
  VEMUX_EMITTER_STOP(message);
}

int MvuRegisterCache::oldestFreeXmm(int start)
{
  int found = -1;
  for (int i = start; i < kXmmSlots; i++)
  {
    if (!xmm[i].needed && (found < 0 || xmm[i].age <= xmm[found].age))
      found = i;
  }
  return found;
}

int MvuRegisterCache::pickXmmSlot(int vf)
{
  if (cop2Mode)
  {
    mirrorSlots();
    return _bindVFtoXMMreg(vf, 0);
  }
  for (int i = 0; i < kXmmSlots; i++)
  {
    if (!xmm[i].needed && xmm[i].vfReg < 0)
      return i;
  }
  const int slot = oldestFreeXmm(0);
  if (slot < 0)
    noSlot("XMM");
  return slot;
}

int MvuRegisterCache::oldestFreeGpr(int start)
{
  int found = -1;
  for (int i = start; i < kGprSlots; i++)
  {
    if (gpr[i].usable && !gpr[i].needed && (found < 0 || gpr[i].age <= gpr[found].age))
      found = i;
  }
  return found;
}

int MvuRegisterCache::pickGprSlot(int vi)
{
  if (cop2Mode)
  {
    mirrorSlots();
    return _obtainX86reg(AllocVuInt, vi, AllocMode::VuContext);
  }
  for (int i = 0; i < kGprSlots; i++)
  {
    if (gpr[i].usable && !gpr[i].needed && gpr[i].viReg < 0)
      return i;
  }
  const int slot = oldestFreeGpr(0);
  if (slot < 0)
    noSlot("general");
  return slot;
}

void MvuRegisterCache::freeXmm(int slot)
{
  xmm[slot] = {-1, 0, 0, false, false};
}

void MvuRegisterCache::storeXmm(int s) const
{
  const MvuXmmSlot& slot = xmm[s];
  VuRegisters& regs = vuRegisterFiles[vuIndex];
  if (slot.vfReg == kMvuVfAcc)
    mVUStoreByMask(mvuXmm(s), mvuMem(&regs.ACC, 16), slot.writeMask, true);
  else if (slot.vfReg == kMvuVfI)
    EmitMovssStore(mvuMem(&regs.VI[kMvuViI], 4), mvuXmm(s));
  else
    mVUStoreByMask(mvuXmm(s), mvuMem(&regs.VF[slot.vfReg], 16), slot.writeMask, true);
}

void MvuRegisterCache::writeBackReg(RegOperand reg, bool invalidate)
{
  const int s = reg.id;
  MvuXmmSlot& slot = xmm[s];
  if (slot.vfReg <= 0)
  {
    if (slot.writeMask != 0)
      freeXmm(s);
    return;
  }
  if (slot.writeMask == 0)
    return;
  storeXmm(s);
  if (invalidate)
  {
    for (int i = 0; i < kXmmSlots; i++)
    {
      if (i == s || xmm[i].needed || xmm[i].vfReg != slot.vfReg)
        continue;
      if (xmm[i].writeMask > 0 && xmm[i].writeMask < 15)
        LogDetailError("microVU Error: writeBackReg() [%d]", slot.vfReg);
      freeXmm(i);
    }
  }
  if (slot.writeMask == 15)
  {
    slot.age = ageCounter;
    slot.writeMask = 0;
    slot.needed = false;
  }
  else
  {
    freeXmm(s);
  }
}

void MvuRegisterCache::clearNeeded(RegOperand reg)
{
  const int s = reg.id;
  if (s < 0 || s >= kXmmSlots)
    return;
  MvuXmmSlot& slot = xmm[s];
  slot.needed = false;
  if (slot.writeMask == 0)
    return;
  if (slot.vfReg <= 0)
  {
    freeXmm(s);
    return;
  }
  const bool partial = slot.writeMask < 15;
  bool merged = false;
  for (int i = 0; i < kXmmSlots; i++)
  {
    if (i == s || xmm[i].vfReg != slot.vfReg)
      continue;
    if (xmm[i].writeMask > 0 && xmm[i].writeMask < 15)
      LogDetailError("microVU Error: clearNeeded() [%d]", slot.vfReg);
    if (partial && !merged)
    {
      mVUBlendByMask(mvuXmm(i), reg, slot.writeMask, true);
      xmm[i].writeMask = 15;
      xmm[i].age = ageCounter;
      merged = true;
      continue;
    }
    freeXmm(i);
  }
  if (!partial)
    return;
  if (merged)
    freeXmm(s);
  else
    writeBackReg(reg, true);
}

RegOperand MvuRegisterCache::acquireScratchXmm()
{
  const int age = ++ageCounter;
  const int n = pickXmmSlot(-1);
  writeBackReg(mvuXmm(n), true);
  xmm[n] = {-1, 0, age, true, false};
  return mvuXmm(n);
}

RegOperand MvuRegisterCache::acquireXmm(int vfLoad, int vfWrite, int m, bool cloneOnWrite)
{
  // A private copy of no lanes is taken whole: recorded with VF0 as its register and nothing
  // written, it would stand as a clean copy of VF0.
  if (vfWrite == 0 && m == 0)
    m = 15;
  const int age = ++ageCounter;
  VuRegisters& regs = vuRegisterFiles[vuIndex];
  if (vfLoad >= 0)
  {
    for (int f = 0; f < kXmmSlots; f++)
    {
      if (xmm[f].vfReg != vfLoad || !(xmm[f].writeMask == 0 || (xmm[f].writeMask == 15 && vfLoad != 0)))
        continue;
      const RegOperand found = mvuXmm(f);
      if (vfWrite < 0)
      {
        xmm[f].age = age;
        xmm[f].needed = true;
        return found;
      }
      if (cloneOnWrite)
      {
        const int n = pickXmmSlot(vfWrite);
        const RegOperand to = mvuXmm(n);
        writeBackReg(to, true);
        if (m == 1 || m == 2 || m == 4)
          EmitSimdRegRegImm(kPshuf.d, to, found, m == 1 ? 3 : m == 2 ? 2 : 1);
        else if (n != f)
          EmitSimdMove(kMovaps, to, found);
        xmm[f].age = age;
        xmm[n] = {vfWrite, m, age, true, vfLoad == 0};
        return to;
      }
      if (!(vfLoad == vfWrite && m == 15))
      {
        writeBackReg(found, true);
        if (m == 1 || m == 2 || m == 4)
          EmitSimdRegRegImm(kPshuf.d, found, found, m == 1 ? 3 : m == 2 ? 2 : 1);
      }
      xmm[f] = {vfWrite, m, age, true, vfLoad == 0};
      return found;
    }
  }

  const int n = pickXmmSlot(vfWrite >= 0 ? vfWrite : vfLoad);
  const RegOperand to = mvuXmm(n);
  writeBackReg(to, true);
  // The I register: from a general register caching it, else from its home; broadcast unless a
  // single lane is written.
  auto load_i = [&](bool broadcast) {
    int cached = -1;
    for (int i = 0; i < kGprSlots && cached < 0; i++)
    {
      if (gpr[i].viReg == kMvuViI)
        cached = i;
    }
    if (cached >= 0)
      EmitMovdToXmm(to, Gpr(cached));
    else
      EmitMovssLoad(to, mvuMem(&regs.VI[kMvuViI], 4));
    if (broadcast)
      EmitShufps(to, to, to, 0);
  };
  if (vfWrite < 0)
  {
    if (vfLoad == kMvuVfAcc)
      EmitSimdLoad(kMovaps, to, mvuMem(&regs.ACC, 16));
    else if (vfLoad == kMvuVfI)
      load_i(true);
    else if (vfLoad >= 0)
      EmitSimdLoad(kMovaps, to, mvuMem(&regs.VF[vfLoad], 16));
    xmm[n].vfReg = vfLoad;
    xmm[n].writeMask = 0;
  }
  else
  {
    if (vfLoad != 0 || (m & 1))
    {
      if (vfLoad == kMvuVfAcc)
        mVULoadByMask(to, mvuMem(&regs.ACC, 16), m);
      else if (vfLoad == kMvuVfI)
        load_i(!mvuSingleLane(m));
      else if (vfLoad >= 0)
        mVULoadByMask(to, mvuMem(&regs.VF[vfLoad], 16), m);
    }
    if (vfLoad == 0 && !(m & 1))
      EmitSimdRegReg(kPxor, to, to);
    xmm[n].vfReg = vfWrite;
    xmm[n].writeMask = m;
  }
  xmm[n].fromVf0 = vfLoad == 0;
  xmm[n].age = age;
  xmm[n].needed = true;
  return to;
}

void MvuRegisterCache::flushGpr(int n)
{
  MvuGprSlot& slot = gpr[n];
  if (!slot.dirty)
    return;
  storeGpr(n);
  slot.dirty = false;
}

void MvuRegisterCache::storeGpr(int n) const
{
  if (gpr[n].viReg >= 0 && gpr[n].viReg <= 15)
    EmitMovMemReg(mvuMem(&vuRegisterFiles[vuIndex].VI[gpr[n].viReg], 2), ViewAs(Gpr(n), 2));
}

void MvuRegisterCache::clearGpr(int n)
{
  gpr[n].viReg = -1;
  gpr[n].age = 0;
  gpr[n].needed = gpr[n].dirty = gpr[n].zeroExtended = false;
}

void MvuRegisterCache::dropViMapping(int vi, bool& backup)
{
  for (int i = 0; i < kGprSlots; i++)
  {
    if (gpr[i].viReg != vi)
      continue;
    if (backup)
    {
      EmitMovMemReg(mvuMem(&mvuUnit(vuIndex).viBackupValue, 4), Gpr(i));
      backup = false;
    }
    if (gpr[i].needed)
    {
      gpr[i].viReg = -1;
      gpr[i].dirty = gpr[i].zeroExtended = false;
    }
    else
    {
      gpr[i].viReg = -1;
      gpr[i].age = 0;
      gpr[i].needed = gpr[i].dirty = gpr[i].zeroExtended = false;
    }
    return;
  }
}

RegOperand MvuRegisterCache::acquireGpr(int viLoad, int viWrite, bool backupOld, bool zeroExtend)
{
  const int age = ageCounter++;
  VuRegisters& regs = vuRegisterFiles[vuIndex];
  uint32_t& backupValue = mvuUnit(vuIndex).viBackupValue;
  auto vi_home = [&](int vi) { return mvuMem(&regs.VI[vi], 2); };
  auto finish = [&](int k) {
    gpr[k].needed = true;
    if (backupOld)
      EmitMovMemReg(mvuMem(&backupValue, 4), Gpr(k));
    return Gpr(k);
  };

  if (viWrite == 0)
  {
    const int n = pickGprSlot(-1);
    flushGpr(n);
    EmitAluRegReg(kXor, Gpr(n), Gpr(n));
    gpr[n].viReg = -1;
    gpr[n].age = age;
    gpr[n].needed = true;
    gpr[n].dirty = false;
    gpr[n].zeroExtended = true;
    return Gpr(n);
  }

  if (viLoad >= 0)
  {
    for (int f = 0; f < kGprSlots; f++)
    {
      if (gpr[f].viReg != viLoad)
        continue;
      gpr[f].age = age;
      if (viWrite < 0)
      {
        if (zeroExtend && !gpr[f].zeroExtended)
        {
          EmitMovExtend16(kZeroExtend, Gpr(f), ViewAs(Gpr(f), 2));
          gpr[f].zeroExtended = true;
        }
        return finish(f);
      }
      if (viWrite == viLoad)
      {
        gpr[f].zeroExtended = false;
        gpr[f].dirty = true;
        return finish(f);
      }
      dropViMapping(viWrite, backupOld);
      const int n = pickGprSlot(viWrite);
      flushGpr(n);
      if (backupOld && gpr[n].viReg != viWrite)
      {
        EmitMovExtend16Mem(kZeroExtend, Gpr(n), vi_home(viWrite));
        EmitMovMemReg(mvuMem(&backupValue, 4), Gpr(n));
        backupOld = false;
      }
      if (zeroExtend)
        EmitMovExtend16(kZeroExtend, Gpr(n), ViewAs(Gpr(f), 2));
      else
        EmitMovRegReg(Gpr(n), Gpr(f));
      gpr[n].zeroExtended = zeroExtend;
      gpr[n].viReg = viWrite;
      gpr[n].dirty = true;
      return finish(n);
    }
  }

  if (viWrite >= 0)
    dropViMapping(viWrite, backupOld);
  const int n = pickGprSlot(viLoad);
  const RegOperand reg = Gpr(n);
  flushGpr(n);
  if (viWrite > 0 && viLoad >= 0 && viLoad != viWrite && backupOld)
  {
    EmitMovExtend16Mem(kZeroExtend, reg, vi_home(viWrite));
    EmitMovMemReg(mvuMem(&backupValue, 4), reg);
    backupOld = false;
  }
  if (viLoad > 0)
    EmitMovExtend16Mem(kZeroExtend, reg, vi_home(viLoad));
  else if (viLoad == 0)
    EmitAluRegReg(kXor, reg, reg);
  // A register taken for nothing but a write or as scratch no longer holds what it cached.
  gpr[n].viReg = viLoad;
  gpr[n].zeroExtended = viLoad >= 0;
  if (viWrite >= 0)
  {
    gpr[n].viReg = viWrite;
    gpr[n].dirty = true;
    gpr[n].zeroExtended = false;
    if (backupOld)
    {
      if (viWrite > 0 && viLoad < 0)
        EmitMovExtend16Mem(kZeroExtend, reg, vi_home(viWrite));
      EmitMovMemReg(mvuMem(&backupValue, 4), reg);
      backupOld = false;
    }
  }
  gpr[n].age = age;
  gpr[n].needed = true;
  return reg;
}

void MvuRegisterCache::releaseGpr(RegOperand reg)
{
  if (reg.id >= 0 && reg.id < kGprSlots)
    gpr[reg.id].needed = false;
}

bool mVUCanClamp(const MvuRegisterCache& cache, RegOperand reg)
{
  if (reg.id == 15)
    return true;
  if (reg.id < 0 || reg.id >= kXmmSlots)
    return false;
  const MvuXmmSlot& slot = cache.xmm[reg.id];
  return !((slot.vfReg == kMvuVfI && !g_emulator_config.Gamefixes.Ibit) || slot.fromVf0);
}
