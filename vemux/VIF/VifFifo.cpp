// The EE's FIFO port writes of VIF0 and VIF1. The port keeps the words a waiting command has not
// taken (up to the unit's FIFO depth) and feeds them again at the next write or when the wait has
// ended, so a wait never spins on the EE thread. An I bit taken through the port raises the VIF's
// interrupt and stops the unit (VIS, not for MARK) until the EE cancels the stop.
#include "vemux/VIF/VifCommands.h"
#include "vemux/VIF/VifFifo.h"
#include "vemux/VIF/VifUnit.h"

#include "common/Logger.h"

#include <cstring>

namespace {

constexpr uint32_t kDepthWords[2] = {8 * 4, 16 * 4};

struct HeldWords
{
  uint32_t words[16 * 4];
  uint32_t count;
};
HeldWords s_held[2];

void Feed(uint32_t unit)
{
  VifUnitState& s = vifStates[unit];
  VifRegisters& r = vifRegisters(unit);
  HeldWords& held = s_held[unit];
  for (;;)
  {
    if (s.waitForVu && !VifUnit::VuBusy(unit))
    {
      s.waitForVu = 0;
      r.stat.value &= ~VifStat::Vew;
    }
    if (r.stat.value & VifStat::StopBits)
      break;
    if (s.irqPending > 0 && s.cmd == 0)
    {
      VifUnit::RaiseInterrupt(unit, true);
      continue;
    }
    if (held.count == 0)
      break;
    vifTransfer(unit, held.words, held.count, false);
    const uint32_t consumed = held.count - s.packetWordsLeft;
    held.count -= consumed;
    std::memmove(held.words, held.words + consumed, held.count * sizeof(uint32_t));
    s.packetWordsLeft = 0;
    if (consumed == 0)
      break;
  }
  uint32_t vps = r.stat.value & VifStat::Vps;
  if (r.stat.value & VifStat::StopBits)
    vps = VifStat::VpsStopped;
  else if (held.count != 0)
    vps = VifStat::VpsWaitingForData;
  else if (s.cmd == 0)
    vps = 0;
  else if (s.done && VifUnit::Channel(unit).QWC == 0)
    vps = VifStat::VpsWaitingForData;
  r.stat.value = (r.stat.value & ~VifStat::Vps) | vps;
}

void Write(uint32_t unit, const uint32_t* quadword)
{
  HeldWords& held = s_held[unit];
  if (held.count + 4 > kDepthWords[unit])
  {
    LogWarning("VIF%u FIFO full: a quadword written while a command waits is lost", unit);
    return;
  }
  std::memcpy(held.words + held.count, quadword, 16);
  held.count += 4;
  Feed(unit);
}

} // namespace

void vif0FifoWrite(const uint32_t* quadword)
{
  VifUnit::Channel(0).QWC += 1;
  const VifUnitState& s = vif0State;
  if (s.resumeOffset && s.stallEnabled)
    LogVerboseWarning("Offset on VIF0 FIFO start!");
  Write(0, quadword);
}

void vif1FifoWrite(const uint32_t* quadword)
{
  const uint32_t stat = vifRegisters(1).stat.value;
  const VifUnitState& s = vif1State;
  if (stat & VifStat::Fdr)
    LogVerboseWarning("writing to fifo when fdr is set!");
  if (stat & (VifStat::StopBits | VifStat::Int))
    LogVerboseWarning("writing to vif1 fifo when stalled");
  if (s.resumeOffset && s.stallEnabled)
    LogVerboseWarning("Offset on VIF1 FIFO start!");
  Write(1, quadword);
  VifUnit::HandBackPath2(true);
}

void vifResumeFifo(uint32_t unit)
{
  // A unit that its running DMA channel feeds ends its VU wait through the channel's wait event,
  // which also resumes the channel.
  const bool port_waits = vifStates[unit].waitForVu && !VifUnit::ChannelRunning(unit);
  if (s_held[unit].count != 0 || port_waits)
    Feed(unit);
}

uint32_t vifFifoHeldWords(uint32_t unit)
{
  return s_held[unit].count;
}

void vifFifoDrop(uint32_t unit)
{
  s_held[unit].count = 0;
}
