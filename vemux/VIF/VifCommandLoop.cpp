// The code loop and the transfer around it, the pending micro-program start and the VU wait test.
#include "vemux/Config/Config.h"
#include "vemux/VIF/VifCommands.h"
#include "vemux/VIF/VifLinks.h"
#include "vemux/VIF/VifUnit.h"

#include "common/Logger.h"

#include <algorithm>

namespace {

void CodeLoop(uint32_t unit, const uint32_t*& data)
{
  VifUnitState& s = vifStates[unit];
  VifRegisters& r = vifRegisters(unit);
  r.stat.value = (r.stat.value & ~VifStat::Er1) | VifStat::VpsDecoding;
  if (s.packetWordsLeft == 0 || s.stallEnabled)
    return;
  do
  {
    if (s.cmd == 0)
    {
      const uint32_t word = *data;
      if (!(r.err.value & VifErr::Mii))
      {
        if (s.irqPending != 0 && !g_emulator_config.Gamefixes.VIF1Stall)
          return;
        s.irqPending |= static_cast<int32_t>(word >> 31);
      }
      r.code.value = word;
      s.cmd = word >> 24;
    }
    const uint32_t used = vifCommandHandlers[unit][s.cmd & 0x7F](s.stage, data);
    const uint32_t taken = std::min(used, s.packetWordsLeft);
    data += taken;
    s.packetWordsLeft -= taken;
    if (s.stallEnabled)
    {
      if (!VifUnit::ChannelRunning(unit))
        LogWarning("Warning! VIF%u stalled during FIFO transfer!", unit);
      return;
    }
    // A command waiting for the VU or the GIF keeps its VIFcode; the feeder retries it later.
    if (taken == 0 && s.cmd != 0)
      return;
  } while (s.packetWordsLeft != 0);
}

} // namespace

bool vifTransfer(uint32_t unit, const uint32_t* data, uint32_t words, bool tagData)
{
  VifUnitState& s = vifStates[unit];
  const uint32_t offset = s.resumeOffsetEnabled ? s.resumeOffset : 0;
  s.packetWordsLeft = words;
  CodeLoop(unit, data);
  const uint32_t consumed = words - s.packetWordsLeft + offset;
  vifDmaCycles[unit] += static_cast<int32_t>(std::max<uint32_t>(1, consumed / 2));
  s.resumeOffset = consumed % 4;
  if (s.irqPending != 0 && s.cmd == 0)
    VifUnit::Stall(unit, kVifStallInterrupt);
  if (tagData)
  {
    s.resumeOffsetEnabled = s.resumeOffset != 0;
  }
  else
  {
    EeDmaChannelRegs& channel = VifUnit::Channel(unit);
    const uint32_t q = std::min(consumed / 4, channel.QWC);
    channel.MADR += 16 * q;
    channel.QWC -= q;
    channel.SyncTagAddressAfterCnt();
    if (channel.QWC == 0)
    {
      s.inProgress &= ~kVifInProgressTagData;
      s.resumeOffsetEnabled = 0;
    }
    else
    {
      s.resumeOffsetEnabled = s.resumeOffset != 0;
    }
  }
  vifRunQueuedProgram(unit);
  return !s.stallEnabled;
}

bool vif0Transfer(const uint32_t* data, uint32_t words, bool tagData)
{
  return vifTransfer(0, data, words, tagData);
}

bool vif1Transfer(const uint32_t* data, uint32_t words, bool tagData)
{
  return vifTransfer(1, data, words, tagData);
}

void vifRunQueuedProgram(uint32_t unit)
{
  VifUnitState& s = vifStates[unit];
  if (!s.queuedProgram || VifUnit::VuRunning(unit))
    return;
  if (s.queuedGifWait && !VifUnit::Paths12Done())
    return;
  s.queuedProgram = 0;
  Vif::VuLinks().StartMicroProgram(unit, s.queuedPc);
}

namespace {

void CheckVuBusy(uint32_t unit)
{
  if (!VifUnit::VuBusy(unit))
    return;
  vifStates[unit].waitForVu = 1;
  VifUnit::Stall(unit, kVifStallTiming);
  vifRegisters(unit).stat.value |= VifStat::Vew;
}

} // namespace

void vif0CheckVuBusy()
{
  CheckVuBusy(0);
}

void vif1CheckVuBusy()
{
  CheckVuBusy(1);
}
