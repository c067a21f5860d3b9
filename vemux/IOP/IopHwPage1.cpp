#include "vemux/IOP/IopHwPages.h"

#include "vemux/EE/EeHwRegisters.h"
#include "vemux/IOP/IopCounters.h"
#include "vemux/IOP/IopDma.h"
#include "vemux/IOP/IopDmaIrq.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopRegisters.h"

#include "common/Logger.h"

#include <cstring>

namespace {

uint32_t Offset(uint32_t address)
{
  return address & 0xFFF;
}

bool In(uint32_t offset, uint32_t first, uint32_t last)
{
  return offset >= first && offset <= last;
}

template <typename T>
T Stored(uint32_t address)
{
  T value;
  std::memcpy(&value, iopHwRegs + (address & 0xFFFF), sizeof(T));
  return value;
}

// The 16-bit instance stores its zero-extended value as a whole word.
void StoreWord(uint32_t address, uint32_t value)
{
  std::memcpy(iopHwRegs + (address & 0xFFFF), &value, sizeof(value));
}

// Counter i of 0-2 at 0x100 + 16i, of 3-5 at 0x480 + 16(i - 3).
uint32_t CounterIndex(uint32_t offset)
{
  return offset < 0x400 ? (offset >> 4) & 0xF : ((offset >> 4) & 0xF) - 5;
}

// Field 0 the count, 1 the mode (answered as stored, then read with its side effect), 2 the target.
uint64_t CounterField(uint32_t index, uint32_t field)
{
  switch (field)
  {
    case 0: return index < 3 ? iopCounterReadCount16(index) : iopCounterReadCount32(index);
    case 1:
    {
      const uint32_t mode = iopCounters[index].mode;
      iopCounterModeRead(index);
      return mode;
    }
    default: return iopCounters[index].target;
  }
}

template <typename T>
T ReadCounter(uint32_t address)
{
  constexpr bool kWide = sizeof(T) == 4;
  const uint32_t offset = Offset(address);
  const uint32_t index = CounterIndex(offset);
  if (offset < 0x400)
  {
    const uint32_t field = kWide ? (address >> 2) & 3 : (address >> 1) & 7;
    const uint32_t which = kWide ? field : (field == 0 ? 0 : field == 2 ? 1 : field == 4 ? 2 : 3);
    if (which <= 2)
      return static_cast<T>(CounterField(index, which));
    LogVerboseWarning("Unknown 16bit counter read %x", address);
    return Stored<T>(address);
  }
  if (kWide)
  {
    const uint32_t field = (address >> 2) & 3;
    if (field <= 2)
      return static_cast<T>(CounterField(index, field));
  }
  else
  {
    switch (address & 0xE)
    {
      case 0x0: return static_cast<T>(CounterField(index, 0));
      case 0x2: return static_cast<T>(CounterField(index, 0) >> 16);
      case 0x4: return static_cast<T>(CounterField(index, 1));
      case 0x8: return static_cast<T>(CounterField(index, 2));
      case 0xA: return static_cast<T>(CounterField(index, 2) >> 16);
      default: break;
    }
  }
  LogVerboseWarning("Unknown 32bit counter read %x", address);
  return Stored<T>(address);
}

template <typename T>
void WriteCounter(uint32_t address, T value)
{
  const uint32_t offset = Offset(address);
  const uint32_t index = CounterIndex(offset);
  const bool wide_counter = offset >= 0x400;
  const uint32_t low = address & 0xF;
  if (low == 0)
    wide_counter ? iopCounterWriteCount32(index, value) : iopCounterWriteCount16(index, static_cast<uint16_t>(value));
  else if (low == 4)
    wide_counter ? iopCounterWriteMode32(index, value) : iopCounterWriteMode16(index, value);
  else if (low == 8)
    wide_counter ? iopCounterWriteTarget32(index, value) : iopCounterWriteTarget16(index, static_cast<uint16_t>(value));
  else if (wide_counter && low == 2)
    iopCounterWriteCount32(index, static_cast<uint32_t>(value) << 16);
  else if (wide_counter && low == 0xA)
    iopCounterWriteTarget32(index, static_cast<uint32_t>(value) << 16);
  else
    StoreWord(address, value);
}

// Enables and low bits from the value; flags cleared where it has a 1; the master flag kept, set by
// a force or by an enabled, flagged channel under the master enable.
uint32_t IcrWord(uint32_t old, uint32_t value)
{
  uint32_t next = (value & 0x00FFFFFF) | (old & 0x80000000) | ((old & ~value) & 0x7F000000);
  const bool flagged = ((value >> 16) & (next >> 24) & 0x7F) != 0;
  if ((value & 0x8000) || ((value & 0x800000) && flagged))
    next |= 0x80000000;
  else
    next &= 0x7FFF7FFF;
  return next;
}

uint32_t IcrHalfWord(uint32_t old, uint16_t value)
{
  const uint32_t next = value | (old & 0xFF000000);
  return (value & 0x8000) ? next | 0x80000000 : next & 0x7F007FFF;
}

void WriteIcr(uint32_t offset, uint32_t next)
{
  const bool second = offset == IopHw::Icr2;
  iopHwWrite32(offset, next);
  if (next & 0x8000)
  {
    LogVerboseWarning(second ? "Force ICR2 IRQ!" : "Force ICR IRQ!");
    iopCpuRegs.cop0[IopCop0::Cause] &= ~0x7Cu;
    iopRaiseIrq(3);
  }
  else if (second)
  {
    iopRaiseDmaIcr2Irq(33);
  }
  else
  {
    iopRaiseDmaIcrIrq(33);
  }
}

// Enables from the value's low byte; flags cleared where its high byte has a 1; the two bytes
// after the register become 0.
void WriteIcrHigh(uint32_t offset, uint32_t value)
{
  const uint32_t icr = iopHwRead32(offset - 2);
  const uint32_t v = value & 0xFFFF;
  const uint32_t high = (v & 0xFF) | ((icr >> 24) & ~(v >> 8) & 0xFF) << 8;
  StoreWord(0x1000 | offset, high);
}

template <typename T>
T ReadWide(uint32_t address)
{
  constexpr bool kWide = sizeof(T) == 4;
  const uint32_t offset = Offset(address);
  IopLinks& links = Iop::Links();
  if (In(offset, 0x100, 0x12F) || In(offset, 0x480, 0x4AF))
    return ReadCounter<T>(address);
  if (In(offset, 0x600, 0x6FF))
    return kWide ? static_cast<T>(links.UsbRead(address)) : 0;
  if (In(offset, 0xC00, 0xDFF))
  {
    if (!kWide)
      return static_cast<T>(links.Spu2Read(address));
    LogVerboseWarning("HwRead32 from SPU2? @ 0x%08X .. What manner of trickery is this?!", address);
    return Stored<T>(address);
  }
  if (In(offset, 0x0A0, 0x0AF))
  {
    if (!kWide)
      LogVerboseWarning("HwRead16 from PS1 GPU? @ 0x%08X .. What manner of trickery is this?!", address);
    return static_cast<T>(links.PgifDmaRead(address));
  }
  switch (offset)
  {
    case 0x040:
    {
      LogWarning("%s(%08X) Unexpected 16 or 32 bit access to SIO0 data register!", "IopMemory::_HwRead_16or32_Page1",
                 address);
      T value = 0;
      for (uint32_t i = 0; i < sizeof(T); i++)
        value |= static_cast<T>(static_cast<T>(links.Sio0ReadData()) << (8 * i));
      return value;
    }
    case 0x044: return static_cast<T>(links.Sio0Read(0x44));
    case 0x048:
    {
      const T mode = static_cast<T>(links.Sio0Read(0x48));
      if (kWide)
        LogWarning("%s(%08X) Unexpected 32 bit access to SIO0 MODE register!", "IopMemory::_HwRead_16or32_Page1",
                   address);
      return mode;
    }
    case 0x04A:
    case 0x04E: return kWide ? Stored<T>(address) : static_cast<T>(links.Sio0Read(offset));
    case 0x078:
    case 0x07A:
    {
      if (kWide && offset == 0x07A)
        break;
      const uint32_t ctrl = iopHwRead32(IopHw::ICtrl);
      iopHwWrite32(IopHw::ICtrl, 0);
      return static_cast<T>(offset == 0x07A ? ctrl >> 16 : ctrl);
    }
    case 0x810:
    case 0x814: return static_cast<T>(links.PgifRead32(address));
    case 0x820: return static_cast<T>(links.MdecReadCommand());
    case 0x824: return 0;
    case 0x46E:
      return kWide ? Stored<T>(address) : static_cast<T>(links.Dev9Read(address, 16));
    default: break;
  }
  return Stored<T>(address);
}

// The channels whose CHCR write starts them: 3, 4, 6 on page 1 at 0x0B8-0x0E8, 7-12 at 0x508-0x558.
int ChannelStartedBy(uint32_t offset)
{
  switch (offset)
  {
    case 0x0B8: return 3;
    case 0x0C8: return 4;
    case 0x0E8: return 6;
    case 0x508: return 7;
    case 0x518: return 8;
    case 0x528: return 9;
    case 0x538: return 10;
    case 0x548: return 11;
    case 0x558: return 12;
    default: return -1;
  }
}

template <typename T>
void WriteWide(uint32_t address, T value)
{
  constexpr bool kWide = sizeof(T) == 4;
  const uint32_t offset = Offset(address);
  IopLinks& links = Iop::Links();
  if (In(offset, 0x100, 0x12F) || In(offset, 0x480, 0x4AF))
  {
    WriteCounter<T>(address, value);
    return;
  }
  if (In(offset, 0x600, 0x6FF))
  {
    if (kWide)
      links.UsbWrite(address, value);
    return;
  }
  if (In(offset, 0xC00, 0xDFF))
  {
    if (!kWide)
      links.Spu2Write(address, static_cast<uint16_t>(value));
    return;
  }
  if (In(offset, 0x0A0, 0x0AF))
  {
    if (!kWide)
      LogVerboseWarning("HwWrite16 to PS1 GPU? @ 0x%08X .. What manner of trickery is this?!", address);
    links.PgifDmaWrite(address, value);
    return;
  }
  if (const int channel = ChannelStartedBy(offset); channel >= 0)
  {
    StoreWord(address, value);
    iopDmaStart(static_cast<uint32_t>(channel));
    return;
  }
  switch (offset)
  {
    case 0x040:
      LogError("%s(%08X, %08X) Unexpected 16 or 32 bit write to SIO0 DATA!", "IopMemory::_HwWrite_16or32_Page1",
               address, static_cast<uint32_t>(value));
      return;
    case 0x044:
      LogError("%s(%08X, %08X) Write issued to read-only SIO0 STAT!", "IopMemory::_HwWrite_16or32_Page1", address,
               static_cast<uint32_t>(value));
      return;
    case 0x048:
      links.Sio0Write(0x48, static_cast<uint16_t>(value));
      if (kWide)
        LogError("%s(%08X, %08X) 32 bit write to 16 bit SIO0 MODE register!", "IopMemory::_HwWrite_16or32_Page1",
                 address, static_cast<uint32_t>(value));
      return;
    case 0x04A:
    case 0x04E: links.Sio0Write(offset, static_cast<uint16_t>(value)); return;
    case 0x070:
    {
      const uint32_t stat = iopHwRead32(IopHw::IStat);
      // An all-ones word acknowledges nothing and sets lines 2 and 3.
      iopHwWrite32(IopHw::IStat, (kWide && value == static_cast<T>(0xFFFFFFFF)) ? stat | 0xC : stat & value);
      return;
    }
    case 0x072: StoreWord(address, Stored<uint32_t>(address) & value); return;
    case 0x074:
    case 0x076:
    case 0x078:
    case 0x07A:
      StoreWord(address, value);
      iopCheckPendingIrq();
      return;
    case 0x088:
    case 0x098:
      StoreWord(address, value);
      links.MdecDma(offset == 0x088 ? 0 : 1);
      return;
    case 0x0F4:
    case 0x574:
    {
      const uint32_t full = 0x1000 | offset;
      WriteIcr(full, kWide ? IcrWord(iopHwRead32(full), value) : IcrHalfWord(iopHwRead32(full), static_cast<uint16_t>(value)));
      return;
    }
    case 0x0F6:
    case 0x576:
      LogVerboseWarning(offset == 0x0F6 ? "High ICR Write!!" : "ICR2 high write!");
      WriteIcrHigh(0x1000 | offset, value);
      return;
    case 0x450:
      StoreWord(address, value);
      if (value & 2)
        eeRaiseIntcIrq(1);
      return;
    case 0x46E:
      links.Dev9Write(address, 16, value);
      StoreWord(address, value);
      return;
    case 0x810:
    case 0x814:
      StoreWord(address, value);
      links.PgifWrite32(address, value);
      return;
    case 0x820:
    case 0x824:
      StoreWord(address, value);
      if (offset == 0x820)
        links.MdecWriteCommand(value);
      else
        links.MdecWriteControl(value);
      return;
    default: StoreWord(address, value); return;
  }
}

} // namespace

VEMUX_JIT_CALL uint8_t iopHwReadPage1_8(uint32_t address)
{
  const uint32_t offset = Offset(address);
  IopLinks& links = Iop::Links();
  if (offset == 0x044 || offset == 0x048 || offset == 0x04A || offset == 0x04E || In(offset, 0x600, 0x6FF))
    return 0;
  if (offset == 0x040)
    return links.Sio0ReadData();
  if (In(offset, 0x800, 0x803))
    return links.CdromRead(offset - 0x800);
  if (offset == 0x46E)
    return static_cast<uint8_t>(links.Dev9Read(address, 8));
  const uint8_t stored = Stored<uint8_t>(address);
  if (In(offset, 0x100, 0x12F))
    LogVerboseWarning("HwRead8 from Counter16 [ignored] @ 0x%08x = 0x%02x", address, stored);
  else if (In(offset, 0x480, 0x49F))
    LogVerboseWarning("HwRead8 from Counter32 [ignored] @ 0x%08x = 0x%02x", address, stored);
  return stored;
}

VEMUX_JIT_CALL uint16_t iopHwReadPage1_16(uint32_t address)
{
  return ReadWide<uint16_t>(address);
}

VEMUX_JIT_CALL uint32_t iopHwReadPage1_32(uint32_t address)
{
  return ReadWide<uint32_t>(address);
}

VEMUX_JIT_CALL void iopHwWritePage1_8(uint32_t address, uint8_t value)
{
  const uint32_t offset = Offset(address);
  IopLinks& links = Iop::Links();
  if (offset == 0x044 || offset == 0x048 || offset == 0x04A || offset == 0x04E || In(offset, 0x600, 0x6FF))
    return;
  if (offset == 0x040)
    links.Sio0SetTxData(value);
  else if (In(offset, 0x800, 0x803))
    links.CdromWrite(offset - 0x800, value);
  else if (offset == 0x46E)
    links.Dev9Write(address, 8, value);
  else
    iopHwRegs[address & 0xFFFF] = value;
}

VEMUX_JIT_CALL void iopHwWritePage1_16(uint32_t address, uint16_t value)
{
  WriteWide<uint16_t>(address, value);
}

VEMUX_JIT_CALL void iopHwWritePage1_32(uint32_t address, uint32_t value)
{
  WriteWide<uint32_t>(address, value);
}
