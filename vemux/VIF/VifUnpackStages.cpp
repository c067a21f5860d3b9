#include "vemux/VIF/VifUnpackStages.h"

#include "vemux/EE/EeMemory.h"
#include "vemux/VIF/VifCommands.h"
#include "vemux/VIF/VifLinks.h"
#include "vemux/VIF/VifUnit.h"
#include "vemux/VIF/VifUnpack.h"

#include <algorithm>
#include <cstring>

VifUnpackContext vifUnpackContexts[2]{};

namespace {

constexpr uint32_t kDataOffset[2] = {kVu0DataOffset, kVu1DataOffset};

uint32_t CodeNum(uint32_t code)
{
  const uint32_t num = (code >> 16) & 0xFF;
  return num ? num : 256;
}

// The loops, or for VIF1 in VU1-thread mode the thread, get the complete data.
void HandOn(uint32_t unit, const uint8_t* data, uint32_t readable)
{
  VifUnitState& s = vifStates[unit];
  VifRegisters& r = vifRegisters(unit);
  if (unit == 1 && VifUnit::Vu1ThreadInUse())
  {
    Vif::VuLinks().QueueVif1Unpack(s, r, data, readable);
    return;
  }
  if (uint8_t* memory = vuMemory(kDataOffset[unit]))
    vifRunUnpack(VifUnpackTarget{unit, &s, &r, memory}, data, readable);
}

} // namespace

void vifStartUnpack(uint32_t unit)
{
  VifUnitState& s = vifStates[unit];
  VifRegisters& r = vifRegisters(unit);
  if (++s.unpackCount >= 4)
    vifRunQueuedProgram(unit);
  const uint32_t code = r.code.value;
  s.usn = (code >> 14) & 1;
  const uint32_t num = CodeNum(code);
  r.num.value = num;
  const uint32_t cl = r.Cl();
  const uint32_t wl = r.Wl() ? r.Wl() : 256;
  const uint32_t elements = wl > cl ? cl * (num / wl) + std::min(num % wl, cl) : num;
  s.cmdWordsLeft = (elements * vifUnpackElementSize[s.cmd & 15] + 3) / 4;
  if (unit == 0)
    s.cmdAddr = (code & 0xFF) * 16;
  else
    s.cmdAddr = (((code & 0x3FF) + ((code & 0x8000) ? r.tops.value : 0)) * 16) & 0x3FF0;
  s.cmdCopy = s.cmd;
  s.stage = 1;
  s.writeCycle = 0;
  s.dataAlignment = static_cast<uint8_t>(4 - ((s.packetWordsLeft - 1) & 3));
}

uint32_t vifTakeUnpackData(uint32_t unit, const uint32_t* data)
{
  VifUnitState& s = vifStates[unit];
  VifRegisters& r = vifRegisters(unit);
  VifUnpackContext& context = vifUnpackContexts[unit];
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  const uint32_t take = std::min(s.cmdWordsLeft, s.packetWordsLeft);
  const uint32_t take_bytes = std::min(take * 4, kVifUnpackBufferBytes - context.byteCount);

  if (s.cmdWordsLeft > s.packetWordsLeft)
  {
    std::memcpy(context.buffer + context.byteCount, bytes, take_bytes);
    context.byteCount += take_bytes;
    s.cmdWordsLeft -= take;
    // NUM counts the quadwords still to write: those this piece's whole elements give.
    const uint32_t size = vifUnpackElementSize[s.cmd & 15];
    const uint32_t k = size ? take * 4 / size : 0;
    const uint32_t cl = r.Cl();
    const uint32_t wl = r.Wl() ? r.Wl() : 256;
    if (!vifUnpackIsFilling(r.cycle.value))
      r.num.value -= k;
    else if (cl != 0)
      r.num.value -= k + (k / cl) * (wl - cl);
    return take;
  }

  // Besides the data, the loops may read the 4 bytes after it (a V3 element's w lane); reads past
  // those give zero, so the unit and the VU1 thread see the same bytes.
  const uint32_t after = std::min(4u, (s.packetWordsLeft - take) * 4);
  const uint8_t* source = bytes;
  uint32_t readable = take * 4 + after;
  if (context.byteCount != 0)
  {
    std::memcpy(context.buffer + context.byteCount, bytes, take_bytes);
    context.byteCount += take_bytes;
    const uint32_t tail = std::min(after, kVifUnpackBufferBytes + 16 - context.byteCount);
    std::memcpy(context.buffer + context.byteCount, bytes + take * 4, tail);
    s.writeCycle = 0;
    r.num.value = CodeNum(r.code.value);
    source = context.buffer;
    readable = context.byteCount + tail;
  }
  HandOn(unit, source, readable);
  s.cmdWordsLeft = 0;
  VifUnit::EndCommand(unit);
  r.num.value = 0;
  context.byteCount = 0;
  return take;
}

void vifResetUnpack(uint32_t unit)
{
  VifUnpackContext& context = vifUnpackContexts[unit];
  std::memset(&context, 0, sizeof(context));
  context.vif = unit;
}
