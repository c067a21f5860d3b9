// The commands that wait for the VU or the GIF (FLUSHE, FLUSH, FLUSHA), start or continue micro
// programs (MSCAL, MSCALF, MSCNT), load micro memory (MPG), and feed GIF path 2 (DIRECT,
// DIRECTHL).
#include "vemux/Config/Config.h"
#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeUnitLinks.h"
#include "vemux/VIF/VifCommands.h"
#include "vemux/VIF/VifHandlers.h"
#include "vemux/VIF/VifLinks.h"
#include "vemux/VIF/VifUnit.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kMicroSize[2] = {0x1000, 0x4000};
constexpr uint32_t kMicroOffset[2] = {kVu0MicroOffset, kVu1MicroOffset};

uint32_t Apath()
{
  return (*gifUnit.gifStat >> kGifStatApathShift) & 3;
}

// A waiting command keeps its VIFcode: the channel's event is marked stalled and nothing is taken.
uint32_t Wait(uint32_t unit)
{
  VifUnit::MarkEventStalled(unit);
  return 0;
}

// FLUSH and FLUSHA: the VU program and the sampled GIF condition.
uint32_t FlushWithGif(uint32_t unit, bool gif_busy)
{
  VifRegisters& r = vifRegisters(unit);
  r.stat.value &= ~VifStat::Vgw;
  VifUnit::SyncWithVu(unit);
  if (gif_busy)
  {
    r.stat.value |= VifStat::Vgw;
    VifUnit::Stall(unit, kVifStallTiming);
  }
  if (vifStates[unit].waitForVu || (r.stat.value & VifStat::Vgw))
    return Wait(unit);
  VifUnit::EndCommand(unit);
  return 1;
}

enum class Start
{
  Call,
  CallAfterGif,
  Continue,
};

uint32_t StartProgram(uint32_t unit, Start kind, const uint32_t* data)
{
  VifUnitState& s = vifStates[unit & 1];
  VifRegisters& r = vifRegisters(unit);
  const bool gif_wait = kind == Start::CallAfterGif;
  if (gif_wait)
    r.stat.value &= ~VifStat::Vgw;
  VifUnit::SyncWithVu(unit);
  if (gif_wait && !VifUnit::Paths12Done())
  {
    r.stat.value |= VifStat::Vgw;
    VifUnit::Stall(unit, kVifStallTiming);
  }
  if (s.waitForVu || (gif_wait && (r.stat.value & VifStat::Vgw)))
    return Wait(unit);

  const uint32_t itop_limit = unit == 0 ? 0x100 : 0x400;
  if (r.itops.value >= itop_limit)
  {
    LogInfo("VIF%u ITOP overrun! %x", unit, r.itops.value);
    r.itops.value &= itop_limit - 1;
  }
  r.itop.value = r.itops.value;
  if (unit == 1)
  {
    // Double buffering: the program sees the old TOPS while the next data goes to the other half.
    r.top.value = r.tops.value & 0x3FF;
    r.tops.value = r.base.value + ((r.stat.value & VifStat::Dbf) ? 0 : r.ofst.value);
    r.stat.value ^= VifStat::Dbf;
  }

  s.queuedProgram = 1;
  s.queuedPc = kind == Start::Continue ? -1 : static_cast<int32_t>(vifImmediate(unit) & (unit == 0 ? 0x1FF : 0x7FF));
  s.unpackCount = 0;
  s.queuedGifWait = gif_wait;
  const bool deferred = unit == 1 && (g_emulator_config.Speedhacks.vu1Instant || VifUnit::Vu1ThreadInUse());
  if (!VifUnit::VuRunning(unit) && !deferred && (!gif_wait || VifUnit::Paths12Done()))
  {
    s.queuedProgram = 0;
    Vif::VuLinks().StartMicroProgram(unit, s.queuedPc);
  }
  VifUnit::EndCommand(unit);
  const bool unpack_follows = s.packetWordsLeft >= 2 && ((data[1] >> 29) & 3) == 3;
  if (gif_wait || unpack_follows)
    vifRunQueuedProgram(unit);
  return 1;
}

// Copies words into micro memory at `address`, wrapping at its end. Without the VU1 thread the
// part up to the end is first announced to the unit's provider, which drops code translated from it.
void WriteMicro(uint32_t unit, uint32_t address, const uint32_t* data, uint32_t bytes)
{
  const uint32_t size = kMicroSize[unit];
  const uint32_t first = std::min(bytes, size - address);
  const uint32_t rest = bytes - first;
  EeUnitLinks& ee = Ee::UnitLinks();
  if (unit == 1 && VifUnit::Vu1ThreadInUse())
  {
    ee.QueueVu1MicroWrite(address, data, first);
    if (rest)
      ee.QueueVu1MicroWrite(0, reinterpret_cast<const uint8_t*>(data) + first, rest);
    return;
  }
  uint8_t* memory = vuMemory(kMicroOffset[unit]);
  if (!memory)
    return;
  ee.DiscardVuMicroCode(unit, address, first);
  std::memcpy(memory + address, data, first);
  if (rest)
    std::memcpy(memory, reinterpret_cast<const uint8_t*>(data) + first, rest);
}

uint32_t SendPath2(uint32_t unit, uint32_t stage, const uint32_t* data, bool hl)
{
  VifUnitState& s = vifStates[unit];
  VifRegisters& r = vifRegisters(unit);
  if (stage == 0)
  {
    const uint32_t quadwords = vifImmediate(unit);
    s.cmdWordsLeft = quadwords ? quadwords * 4 : 0x40000;
    s.stage = 1;
    return 1;
  }
  const uint32_t bytes = 4 * std::min(s.cmdWordsLeft, s.packetWordsLeft);
  uint32_t consumed = 0;
  if (bytes > 0)
  {
    gifUnit.lastTransferType = hl ? kGifTransferDirectHl : kGifTransferDirect;
    const uint32_t gif_stat = *gifUnit.gifStat;
    const bool may = hl ? !(gif_stat & (1u << 10)) && !(gif_stat & (kGifStatPse | kGifStatDir)) && !gifUnit.signal.queued
                        : gifUnit.Path2MayRun();
    if (may)
    {
      gifUnit.paths[1].AppendPacketData(reinterpret_cast<const uint8_t*>(data), bytes);
      gifUnit.RunPaths(false);
      consumed = bytes;
    }
    else
    {
      *gifUnit.gifStat |= kGifStatP2Q;
    }
  }
  s.cmdWordsLeft -= consumed / 4;
  r.stat.value &= ~VifStat::Vgw;
  if (bytes == 0)
    LogVerboseWarning("Vif %s: No Data Transfer?", hl ? "DirectHL" : "Direct");
  if (consumed < bytes)
  {
    VifUnit::Stall(unit, kVifStallTiming);
    r.stat.value |= VifStat::Vgw;
    return 0;
  }
  if (s.cmdWordsLeft == 0)
  {
    // The VIF pauses after every complete DIRECT.
    VifUnit::EndCommand(unit);
    VifUnit::Stall(unit, kVifStallTiming);
  }
  return consumed / 4;
}

} // namespace

namespace VifHandlers {

uint32_t FlushE(uint32_t unit, uint32_t, const uint32_t*)
{
  VifUnit::SyncWithVu(unit);
  if (vifStates[unit].waitForVu)
    return Wait(unit);
  VifUnit::EndCommand(unit);
  return 1;
}

uint32_t Flush(uint32_t unit, uint32_t, const uint32_t*)
{
  const uint32_t apath = Apath();
  return FlushWithGif(unit, apath == 1 || apath == 2 || !VifUnit::Paths12Done());
}

uint32_t FlushA(uint32_t unit, uint32_t, const uint32_t*)
{
  const bool busy = !VifUnit::Paths12Done() || !gifUnit.paths[2].IsDone() || Apath() != 0;
  return FlushWithGif(unit, busy);
}

uint32_t MsCal(uint32_t unit, uint32_t, const uint32_t* data)
{
  return StartProgram(unit, Start::Call, data);
}

uint32_t MsCalF(uint32_t unit, uint32_t, const uint32_t* data)
{
  return StartProgram(unit, Start::CallAfterGif, data);
}

uint32_t MsCnt(uint32_t unit, uint32_t, const uint32_t* data)
{
  return StartProgram(unit, Start::Continue, data);
}

uint32_t Mpg(uint32_t unit, uint32_t stage, const uint32_t* data)
{
  VifUnitState& s = vifStates[unit];
  const uint32_t size = kMicroSize[unit];
  if (stage == 0)
  {
    const uint32_t num = (vifRegisters(unit).code.value >> 16) & 0xFF;
    s.cmdAddr = (vifImmediate(unit) * 8) & (size - 8);
    s.cmdWordsLeft = num ? num * 2 : 512;
    VifUnit::SyncWithVu(unit);
    if (s.waitForVu)
      return Wait(unit);
    s.stage = 1;
    return 1;
  }
  const uint32_t n = std::min(s.packetWordsLeft, s.cmdWordsLeft);
  vifRunQueuedProgram(unit);
  const uint32_t address = s.cmdAddr & (size - 4);
  WriteMicro(unit, address, data, n * 4);
  s.cmdAddr = (address + n * 4) & (size - 1);
  s.cmdWordsLeft -= n;
  if (s.cmdWordsLeft == 0)
    VifUnit::EndCommand(unit);
  return n;
}

uint32_t Direct(uint32_t unit, uint32_t stage, const uint32_t* data)
{
  return SendPath2(unit, stage, data, false);
}

uint32_t DirectHl(uint32_t unit, uint32_t stage, const uint32_t* data)
{
  return SendPath2(unit, stage, data, true);
}

} // namespace VifHandlers
