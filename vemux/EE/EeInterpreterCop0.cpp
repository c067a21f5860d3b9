// The COP0 bodies: register moves with the Count catch-up and the performance counters, the BC0
// branches on the DMA channels' state, the TLB instructions, ERET, EI and DI.
#include "vemux/EE/EeInterpreterBodies.h"
#include "vemux/EE/EeInterpreterFields.h"

#include "vemux/EE/EeCop0.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeScheduler.h"

#include "common/Logger.h"

namespace {

using namespace EeInterpreter;

constexpr uint32_t kStatusReadMask = 0xF0C79C1F;
constexpr uint32_t kNoMatch = 0x80000000;
constexpr int kCop0Debug = 24;
constexpr int kCop0Perf = 25;

uint32_t& Cop0Register(int index)
{
  return eeCpuRegs.cop0[index];
}

// Count catches up with `cycle`, by at least 1 per read.
void UpdateCount()
{
  const uint32_t elapsed = static_cast<uint32_t>(eeCpuRegs.cycle - eeCpuRegs.lastCountUpdateAt);
  Cop0Register(Cop0::Count) += elapsed != 0 ? elapsed : 1;
  eeCpuRegs.lastCountUpdateAt = eeCpuRegs.cycle;
}

// Every channel selected in DMAC_PCR has its DMAC_STAT bit set.
bool DmaChannelsDone()
{
  return (eeHwRegister32(EeReg::DmacPcr) & ~eeHwRegister32(EeReg::DmacStat) & 0x3FF) == 0;
}

// EI and DI act in kernel mode or at an exception level, or with EDI set.
bool InterruptEnableWritable()
{
  const uint32_t status = Cop0Register(Cop0::Status);
  return (status & (Cop0Status::Edi | Cop0Status::Exl | Cop0Status::Erl)) != 0 || ((status >> 3) & 3) == 0;
}

void WriteEntry(uint32_t index)
{
  eeTlbUnmapEntry(eeTlb[index]);
  eeTlbWriteEntry(index);
}

} // namespace

VEMUX_JIT_CALL void EeInterpreter::MFC0()
{
  uint32_t value;
  switch (const int reg = static_cast<int>(RdField()))
  {
    case Cop0::Count:
      UpdateCount();
      value = Cop0Register(Cop0::Count);
      break;
    case Cop0::Status:
      value = Cop0Register(Cop0::Status) & kStatusReadMask;
      break;
    case kCop0Debug:
      return;
    case kCop0Perf:
      if (eeCpuRegs.code & 1)
      {
        eeUpdatePerfCounters();
        value = (eeCpuRegs.code & 2) ? eeCpuRegs.perfCounter1 : eeCpuRegs.perfCounter0;
      }
      else
      {
        value = eeCpuRegs.perfControl;
      }
      break;
    default:
      value = Cop0Register(reg);
      break;
  }
  WriteGpr(RtField(), SignExtend32(value));
}

VEMUX_JIT_CALL void EeInterpreter::MTC0()
{
  const uint32_t value = Rt32();
  switch (const int reg = static_cast<int>(RdField()))
  {
    case Cop0::Count:
      eeCpuRegs.lastCountUpdateAt = eeCpuRegs.cycle;
      Cop0Register(Cop0::Count) = value;
      break;
    case Cop0::Status:
      eeCop0SetStatus(value);
      break;
    case Cop0::Config:
      eeCop0SetConfig(value);
      break;
    case kCop0Debug:
      break;
    case kCop0Perf:
      if (eeCpuRegs.code & 1)
      {
        const int counter = (eeCpuRegs.code & 2) ? 1 : 0;
        (counter ? eeCpuRegs.perfCounter1 : eeCpuRegs.perfCounter0) = value;
        eeCpuRegs.lastPerfUpdateAt[counter] = eeCpuRegs.cycle;
      }
      else if ((eeCpuRegs.code & 0x3E) == 0)
      {
        eeUpdatePerfCounters();
        eeCpuRegs.perfControl = value;
        eeLogPerfModes();
      }
      break;
    default:
      Cop0Register(reg) = value;
      break;
  }
}

VEMUX_JIT_CALL void EeInterpreter::BC0F() { CoprocessorBranch(!DmaChannelsDone(), false); }
VEMUX_JIT_CALL void EeInterpreter::BC0T() { CoprocessorBranch(DmaChannelsDone(), false); }
VEMUX_JIT_CALL void EeInterpreter::BC0FL() { CoprocessorBranch(!DmaChannelsDone(), true); }
VEMUX_JIT_CALL void EeInterpreter::BC0TL() { CoprocessorBranch(DmaChannelsDone(), true); }

VEMUX_JIT_CALL void EeInterpreter::TLBR()
{
  const uint32_t i = Cop0Register(Cop0::Index) & 63;
  if (i > 47)
  {
    LogWarning("TLBR with index > 47! (%d)", i);
    return;
  }
  const EeTlbEntry& entry = eeTlb[i];
  const uint32_t global = entry.entryLo0 & entry.entryLo1 & 1;
  Cop0Register(Cop0::PageMask) = entry.pageMask & 0x1FFE000;
  Cop0Register(Cop0::EntryHi) = entry.entryHi & ~(entry.pageMask | 0x1F00);
  Cop0Register(Cop0::EntryLo0) = (entry.entryLo0 & 0x3FFFFFE) | global;
  Cop0Register(Cop0::EntryLo1) = (entry.entryLo1 & 0x83FFFFFE) | global;
}

VEMUX_JIT_CALL void EeInterpreter::TLBWI()
{
  const uint32_t i = Cop0Register(Cop0::Index) & 63;
  if (i > 47)
  {
    LogWarning("TLBWI with index > 47! (%d)", i);
    return;
  }
  WriteEntry(i);
}

VEMUX_JIT_CALL void EeInterpreter::TLBWR()
{
  const uint32_t i = Cop0Register(Cop0::Random) & 63;
  if (i > 47)
  {
    LogWarning("TLBWR with random > 47! (%d)", i);
    return;
  }
  LogVerboseWarning("COP0_TLBWR %d:%x,%x,%x,%x\n", Cop0Register(Cop0::Random), Cop0Register(Cop0::PageMask),
                    Cop0Register(Cop0::EntryHi), Cop0Register(Cop0::EntryLo0), Cop0Register(Cop0::EntryLo1));
  WriteEntry(i);
}

VEMUX_JIT_CALL void EeInterpreter::TLBP()
{
  const uint32_t entryHi = Cop0Register(Cop0::EntryHi);
  for (uint32_t i = 0; i < kEeTlbEntries; ++i)
  {
    const EeTlbEntry& entry = eeTlb[i];
    const uint32_t vpnMask = 0xFFFFE000 & ~entry.pageMask;
    const bool global = (entry.entryLo0 & entry.entryLo1 & 1) != 0;
    if ((entry.entryHi & vpnMask) == (entryHi & vpnMask) && (global || (entry.entryHi & 0xFF) == (entryHi & 0xFF)))
    {
      Cop0Register(Cop0::Index) = i;
      return;
    }
  }
  Cop0Register(Cop0::Index) = kNoMatch;
}

VEMUX_JIT_CALL void EeInterpreter::ERET()
{
  uint32_t& status = Cop0Register(Cop0::Status);
  if (status & Cop0Status::Erl)
  {
    eeCpuRegs.pc = Cop0Register(Cop0::ErrorEPC);
    status &= ~Cop0Status::Erl;
  }
  else
  {
    eeCpuRegs.pc = Cop0Register(Cop0::EPC);
    status &= ~Cop0Status::Exl;
  }
  eeShortenNextEvent(4);
}

VEMUX_JIT_CALL void EeInterpreter::DI()
{
  if (InterruptEnableWritable())
    Cop0Register(Cop0::Status) &= ~Cop0Status::Eie;
}

VEMUX_JIT_CALL void EeInterpreter::EI()
{
  if (!InterruptEnableWritable())
    return;
  Cop0Register(Cop0::Status) |= Cop0Status::Eie;
  eeShortenNextEvent(4);
}
