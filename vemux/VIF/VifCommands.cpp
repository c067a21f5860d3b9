// The register, mask, row/column and UNPACK commands, the invalid-code handler, and the handler
// table of both VIFs.
#include "vemux/VIF/VifCommands.h"

#include "vemux/DMA/GifDma.h"
#include "vemux/DMA/GifUnit.h"
#include "vemux/VIF/VifHandlers.h"
#include "vemux/VIF/VifLinks.h"
#include "vemux/VIF/VifUnit.h"
#include "vemux/VIF/VifUnpackStages.h"

#include "common/Logger.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Ends the command after its VIFcode word.
uint32_t Done(uint32_t unit)
{
  VifUnit::EndCommand(unit);
  return 1;
}

// STROW and STCOL: four words into the row or column block, over as many packets as they come in.
uint32_t StoreBlock(uint32_t unit, uint32_t stage, const uint32_t* data, bool rows)
{
  VifUnitState& s = vifStates[unit];
  if (stage == 0)
  {
    s.cmdAddr = 0;
    s.cmdWordsLeft = 4;
    s.stage = 1;
    return 1;
  }
  uint32_t* block = rows ? s.row : s.col;
  const uint32_t n = std::min(s.packetWordsLeft, 4 - std::min<uint32_t>(s.cmdAddr, 4));
  std::copy(data, data + n, block + s.cmdAddr);
  s.cmdAddr += n;
  s.cmdWordsLeft -= std::min(n, s.cmdWordsLeft);
  if (s.cmdWordsLeft == 0)
  {
    VifUnit::EndCommand(unit);
    if (unit == 1 && VifUnit::Vu1ThreadInUse())
    {
      if (rows)
        Vif::VuLinks().QueueVif1RowWrite(s.row);
      else
        Vif::VuLinks().QueueVif1ColumnWrite(s.col);
    }
  }
  return n;
}

} // namespace

namespace VifHandlers {

uint32_t Nop(uint32_t unit, uint32_t, const uint32_t* data)
{
  vifRunQueuedProgram(unit);
  if (vifStates[unit].packetWordsLeft >= 2 && (data[1] & 0x7F000001) == 0x06000001)
    VifUnit::Stall(unit, kVifStallTiming);
  return Done(unit);
}

uint32_t StCycl(uint32_t unit, uint32_t, const uint32_t*)
{
  VifRegisters& r = vifRegisters(unit);
  r.cycle.value = (r.cycle.value & 0xFFFF0000) | vifImmediate(unit);
  return Done(unit);
}

uint32_t Offset(uint32_t unit, uint32_t, const uint32_t*)
{
  VifRegisters& r = vifRegisters(unit);
  r.stat.value &= ~VifStat::Dbf;
  r.ofst.value = vifImmediate(unit) & 0x3FF;
  r.tops.value = r.base.value;
  return Done(unit);
}

uint32_t Base(uint32_t unit, uint32_t, const uint32_t*)
{
  vifRegisters(unit).base.value = vifImmediate(unit) & 0x3FF;
  return Done(unit);
}

uint32_t Itop(uint32_t unit, uint32_t, const uint32_t*)
{
  vifRegisters(unit).itops.value = vifImmediate(unit) & 0x3FF;
  return Done(unit);
}

uint32_t StMod(uint32_t unit, uint32_t, const uint32_t*)
{
  vifRegisters(unit).mode.value = vifImmediate(unit) & 3;
  return Done(unit);
}

uint32_t MskPath3(uint32_t unit, uint32_t, const uint32_t*)
{
  const uint32_t masked = (vifImmediate(unit) >> 15) & 1;
  vifRegisters(unit).mskpath3.value = masked;
  uint32_t& gif_stat = *gifUnit.gifStat;
  gif_stat = (gif_stat & ~kGifStatM3P) | (masked ? kGifStatM3P : 0);
  VifUnit::EndCommand(unit);
  if (!masked)
    gifDmaEvent();
  return 1;
}

uint32_t Mark(uint32_t unit, uint32_t, const uint32_t*)
{
  VifRegisters& r = vifRegisters(unit);
  r.mark.value = vifImmediate(unit);
  r.stat.value |= VifStat::Mrk;
  return Done(unit);
}

uint32_t StMask(uint32_t unit, uint32_t stage, const uint32_t* data)
{
  VifUnitState& s = vifStates[unit];
  if (stage == 0)
  {
    s.cmdWordsLeft = 1;
    s.stage = 1;
    return 1;
  }
  vifRegisters(unit).mask.value = data[0];
  s.cmdWordsLeft = 0;
  return Done(unit);
}

uint32_t StRow(uint32_t unit, uint32_t stage, const uint32_t* data)
{
  return StoreBlock(unit, stage, data, true);
}

uint32_t StCol(uint32_t unit, uint32_t stage, const uint32_t* data)
{
  return StoreBlock(unit, stage, data, false);
}

uint32_t Unpack(uint32_t unit, uint32_t stage, const uint32_t* data)
{
  if (stage == 0)
  {
    vifStartUnpack(unit);
    // An UNPACK that expects no data (an undefined kind, a filling cycle with CL 0) completes now
    // rather than with the next packet.
    VifUnitState& s = vifStates[unit];
    if (s.cmdWordsLeft == 0)
    {
      s.packetWordsLeft--;
      vifTakeUnpackData(unit, data + 1);
      s.packetWordsLeft++;
    }
    return 1;
  }
  return vifTakeUnpackData(unit, data);
}

uint32_t Invalid(uint32_t unit, uint32_t stage, const uint32_t*)
{
  VifUnitState& s = vifStates[unit];
  VifRegisters& r = vifRegisters(unit);
  if (stage != 0)
  {
    LogError("Vif%u bad vifcode! [CMD = %x]", unit, s.cmd);
    VifUnit::EndCommand(unit);
    return 1;
  }
  if (!(r.err.value & VifErr::Me1))
  {
    LogInfo("Vif%u: Unknown VifCmd! [%x]", unit, s.cmd);
    r.stat.value |= VifStat::Er1;
    VifUnit::Stall(unit, kVifStallInterrupt);
  }
  s.cmd = 0;
  if (r.code.value & 0x80000000u)
    s.irqPending = 0;
  return 1;
}

} // namespace VifHandlers

namespace {

using namespace VifHandlers;

constexpr Handler HandlerOf(uint32_t unit, uint32_t code)
{
  if (code >= 0x60)
    return code == 0x67 || code == 0x77 || code == 0x7B ? Invalid : Unpack;
  switch (code)
  {
    case 0x00: return Nop;
    case 0x01: return StCycl;
    case 0x04: return Itop;
    case 0x05: return StMod;
    case 0x07: return Mark;
    case 0x10: return FlushE;
    case 0x14: return MsCal;
    case 0x15: return MsCalF;
    case 0x17: return MsCnt;
    case 0x20: return StMask;
    case 0x30: return StRow;
    case 0x31: return StCol;
    case 0x4A: return Mpg;
    default: break;
  }
  if (unit == 0)
    return Invalid;
  switch (code)
  {
    case 0x02: return Offset;
    case 0x03: return Base;
    case 0x06: return MskPath3;
    case 0x11: return Flush;
    case 0x13: return FlushA;
    case 0x50: return Direct;
    case 0x51: return DirectHl;
    default: return Invalid;
  }
}

template <uint32_t Unit, uint32_t Code>
uint32_t Bound(uint32_t stage, const uint32_t* data)
{
  constexpr Handler handler = HandlerOf(Unit, Code);
  return handler(Unit, stage, data);
}

template <uint32_t Unit, size_t... Codes>
constexpr std::array<VifCommandHandler, 128> MakeRow(std::index_sequence<Codes...>)
{
  return {Bound<Unit, static_cast<uint32_t>(Codes)>...};
}

} // namespace

const std::array<std::array<VifCommandHandler, 128>, 2> vifCommandHandlers = {
    MakeRow<0>(std::make_index_sequence<128>()), MakeRow<1>(std::make_index_sequence<128>())};
