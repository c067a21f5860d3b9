// The two passes that add VU0 hints to an analysed block's records.
#include "vemux/x86/EE/EeAnalysis.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/x86/EE/EeUsageOps.h"
#include "vemux/x86/EeInstUsage.h"

using namespace EeUsageOps;

namespace {

constexpr uint32_t kCop2 = 18;

// Reads the block's word at `pc` into the current-instruction field.
uint32_t Fetch(uint32_t pc)
{
  eeCpuRegs.code = vtlbRead32(pc);
  return eeCpuRegs.code;
}

constexpr bool IsCop2Macro(uint32_t code)
{
  return (code >> 25) == 0x25;
}
// VCALLMS and VCALLMSR.
constexpr bool IsMicroCall(uint32_t code)
{
  return Opcode(code) == kCop2 && (code & 0x0200003E) == 0x02000038;
}

// SB, SH and SW; the micro-finish pass also counts SD.
constexpr bool IsWordStore(uint32_t code)
{
  return Opcode(code) == 40 || Opcode(code) == 41 || Opcode(code) == 43;
}

} // namespace

using namespace EeCop2Info;

namespace R5900 {

AnalysisPass::~AnalysisPass() = default;

void COP2MicroFinishPass::Apply(uint32_t start, uint32_t end, EeInstUsage* records)
{
  // An interlocked transfer (bit 0) waits for VU0 anyway, so every macro instruction of the block
  // may as well be synchronised.
  bool interlocked = g_emulator_config.Gamefixes.FullVU0Sync;
  for (uint32_t pc = start; pc < end && !interlocked; pc += 4)
  {
    const uint32_t code = Fetch(pc);
    const int rs = Rs(code);
    if (Opcode(code) == kCop2 && (rs == 1 || rs == 2 || rs == 5 || rs == 6) && (code & 1))
      interlocked = true;
  }

  bool sync = true;
  bool first = true;
  EeInstUsage* record = records;
  for (uint32_t pc = start; pc < end; pc += 4, record++)
  {
    const uint32_t code = Fetch(pc);
    if (IsWordStore(code) || Opcode(code) == 63 || IsMicroCall(code))
    {
      record->info |= ReleaseVfRegs;
      sync = true;
      first = true;
      continue;
    }
    const bool plainMove = (code >> 25) == 0x24 && !(code & 1);
    const bool clearMove = Opcode(code) == kCop2 && Rs(code) >= 5 && Rs(code) <= 15 && Rt(code) == 0;
    const bool lqsq = Opcode(code) == 54 || Opcode(code) == 62;
    if ((sync && (plainMove || clearMove || lqsq)) || (!sync && clearMove))
    {
      // What the next macro instruction (or the block's end) needs decides between a plain
      // synchronisation and finishing the micro program. Transfers on the way do not decide.
      bool finish = false;
      for (uint32_t next = pc + 4; next < end; next += 4)
      {
        const uint32_t later = Fetch(next);
        if (!IsCop2Macro(later))
          continue;
        finish = !IsMicroCall(later) && !interlocked;
        break;
      }
      Fetch(pc);
      if (finish)
      {
        record->info |= FinishMicro | ReleaseVfRegs;
        sync = false;
        first = false;
      }
      else
      {
        record->info |= SyncVu0 | ReleaseVfRegs;
        sync = (plainMove && clearMove) || interlocked;
        first = true;
      }
      continue;
    }
    if (Opcode(code) != kCop2)
      continue;
    if (IsCop2Macro(code) && first)
    {
      record->info |= FinishMicro | ReleaseVfRegs;
      sync = false;
      first = false;
    }
    else if (sync)
    {
      record->info |= SyncVu0 | ReleaseVfRegs;
      sync = interlocked;
    }
  }
}

void COP2FlagHackPass::CommitStatus()
{
  if (m_lastStatusWriter)
  {
    m_lastStatusWriter->info |= NormaliseStatus | StatusRead;
    m_denormalised = false;
  }
}

void COP2FlagHackPass::CommitMac()
{
  if (m_lastMacWriter)
    m_lastMacWriter->info |= MacRead;
}

void COP2FlagHackPass::CommitClip()
{
  if (m_lastClipWriter)
    m_lastClipWriter->info |= ClipRead;
}

void COP2FlagHackPass::CommitAll()
{
  CommitStatus();
  CommitMac();
  CommitClip();
}

void COP2FlagHackPass::Apply(uint32_t start, uint32_t end, EeInstUsage* records)
{
  m_denormalised = false;
  m_lastStatusWriter = m_lastMacWriter = m_lastClipWriter = nullptr;
  m_statusReadPosition = start;

  EeInstUsage* record = records;
  for (uint32_t pc = start; pc < end; pc += 4, record++)
  {
    const uint32_t code = Fetch(pc);
    if (IsWordStore(code))
    {
      CommitAll();
      continue;
    }
    if (Opcode(code) != kCop2)
      continue;

    // A CTC2 to the status flag: the flag counts as read up to the next CFC2 of it.
    if ((code & 0x03E0F800) == 0x00C08000)
    {
      m_statusReadPosition = pc;
      for (uint32_t next = pc; next < end; next += 4)
      {
        if ((vtlbRead32(next) & 0xFFE0F800) == 0x48408000)
        {
          m_statusReadPosition = next;
          break;
        }
      }
    }

    const int rs = Rs(code);
    if (rs == 2 || rs == 6)
    {
      switch (Rd(code))
      {
        case 16:
          CommitStatus();
          break;
        case 17:
          CommitMac();
          break;
        case 18:
          CommitClip();
          break;
        case 28:
          if (rs == 2)
            CommitAll();
          break;
        default:
          break;
      }
    }

    if ((code & 0x0200003C) == 0x02000038)
      CommitAll();

    const uint32_t flags = eeCop2FlagWrites(code);
    if (flags & 1)
    {
      if (!m_denormalised)
      {
        record->info |= FirstStatusWriter;
        m_denormalised = true;
      }
      const uint32_t index = ((code >> 6) & 31) * 4 + (code & 3);
      const bool divide = (code & 0x3C) == 0x3C && index >= 0x38 && index <= 0x3A;
      if (pc < m_statusReadPosition || divide)
        record->info |= StatusRead;
      m_lastStatusWriter = record;
    }
    if (flags & 2)
      m_lastMacWriter = record;
    if (flags & 4)
    {
      record->info |= ClipRead;
      m_lastClipWriter = record;
    }
  }
  CommitAll();
}

} // namespace R5900
