// Where the scratchpad channels' addresses land, and the VUs brought up to date before those
// channels touch VU memory.
#include "vemux/DMA/SprDma.h"

#include "vemux/DMA/DmaCopy.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeUnitLinks.h"

#include "common/Logger.h"

namespace {

constexpr uint32_t kVuWindow = 0x11000000;
constexpr uint32_t kVuWindowEnd = 0x1100FFFF;
constexpr uint32_t kVu0MicroEnd = 0x11003FFF;
constexpr uint32_t kVu0DataEnd = 0x11007FFF;
constexpr uint32_t kVu1Micro = 0x11008000;
constexpr uint32_t kVu1MicroEnd = 0x1100BFFF;
constexpr uint32_t kVu1Data = 0x1100C000;
constexpr uint32_t kVu0Running = 1u << 0;
constexpr uint32_t kVu1Running = 1u << 8;
constexpr uint32_t kVu1RunCycles = 3000000;

// A VU memory, or null while no VU memory is attached.
uint8_t* VuByte(uint32_t memory, uint32_t offset)
{
  uint8_t* base = vuMemory(memory);
  return base ? base + offset : nullptr;
}

uint8_t* TranslateVuWindow(uint32_t address, uint32_t a)
{
  if (a >= kVu1Micro && Ee::UnitLinks().Vu1ThreadInUse())
  {
    LogVerboseWarning("MTVU: SPR Accessing VU1 Memory");
    Ee::UnitLinks().WaitVu1ThreadIdle();
  }
  if (a >= kVu1Data)
    return VuByte(kVu1DataOffset, address & 0x3FF0);
  if (a > kVu0MicroEnd && a <= kVu0DataEnd)
    return VuByte(kVu0DataOffset, address & 0xFF0);
  if (a <= kVu0MicroEnd)
    return VuByte(kVu0MicroOffset, address & 0xFF0);
  return VuByte(kVu1MicroOffset, address & 0x3FF0);
}

} // namespace

uint8_t* sprTranslateAddress(uint32_t address, bool write)
{
  if (((address >> 28) & 7) == 7)
    return dmaScratchpad(address & 0x3FF0);
  const uint32_t a = address & 0x1FFFFFF0;
  if (a < eeRamSize)
    return eeMemBase + a;
  if (a < 0x10000000)
    return eeMemBase + (write ? kEeZeroWriteOffset : kEeZeroReadOffset);
  if (((address >> 16) & 0x1FFF) == (kVuWindow >> 16))
  {
    if (uint8_t* host = TranslateVuWindow(address, a))
      return host;
  }
  LogError("*VEMUX*: DMA error: %8.8x", a);
  return nullptr;
}

void sprPrepareVuAccess(uint32_t address, uint32_t qwc, bool write)
{
  if (address < kVuWindow || address > kVuWindowEnd)
    return;
  EeUnitLinks& units = Ee::UnitLinks();
  const uint32_t bytes = 16 * qwc;
  if (address <= kVu0DataEnd)
  {
    if (units.VpuStat() & kVu0Running)
    {
      units.FinishVu0Program();
      units.CatchUpVu(1);
    }
    const bool micro = address <= kVu0MicroEnd;
    if (write && micro)
      units.DiscardVuMicroCode(0, address & 0xFFF, bytes);
    if ((address & 0xFF0) + uint64_t{bytes} > 0x1000)
    {
      LogVerboseWarning(micro ? "Warning! SPR%d Crossing in to VU0 Micro Mirror address! Start MADR = %x, End MADR = %x"
                              : "Warning! SPR%d Crossing in to VU0 Mem Mirror address! Start MADR = %x, End MADR = %x",
                        write ? 0 : 1, address, address + bytes);
    }
    return;
  }
  if (units.VpuStat() & kVu1Running)
  {
    const bool thread = units.Vu1ThreadInUse();
    if (!(thread && write))
    {
      if (thread)
        units.WaitVu1ThreadIdle();
      else
        units.RunVu1Cycles(kVu1RunCycles);
      eeCpuRegs.cycle = units.Vu1Cycle();
      units.CatchUpVu(0);
    }
  }
  if (write && address >= kVu1Micro && address <= kVu1MicroEnd)
    units.DiscardVuMicroCode(1, address & 0x3FFF, bytes);
}
