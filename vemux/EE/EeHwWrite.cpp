#include "vemux/EE/EeHwAccess.h"

#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeIopLinks.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/EeTimers.h"
#include "vemux/EE/EeUnitLinks.h"

#include "common/Logger.h"

namespace {

// GIF_CTRL: reset (bit 0) and pause (bit 3). GIF_MODE and GIF_STAT: PATH3 masked (bit 0),
// intermittent mode (bit 2); GIF_STAT bit 3 shows the pause.
constexpr uint32_t kGifCtrlReset = 1u << 0;
constexpr uint32_t kGifCtrlPause = 1u << 3;
constexpr uint32_t kGifModeBits = 0x5;
constexpr uint32_t kGifStatPath3Masked = 1u << 0;
constexpr uint32_t kChcrRunning = 1u << 8;
constexpr int32_t kGifRestartDelay = 8;

// The sub-bus control register: bit 18 interrupts the IOP, bit 19 switches it into PS1 mode;
// only bit 8 is kept.
constexpr uint32_t kSubBusIopIrq = 1u << 18;
constexpr uint32_t kSubBusPs1Mode = 1u << 19;
constexpr uint32_t kSubBusKept = 1u << 8;
constexpr uint32_t kPs1IopClockHz = 33868800;

// Registers whose writes clear or toggle the bits written as 1: a narrow write acts with its own
// bits only.
bool ClearsOrToggles(uint32_t word_address)
{
  return word_address == EeReg::DmacStat || word_address == EeReg::DmacStatAlias ||
         word_address == EeReg::IntcStat || word_address == EeReg::IntcMask;
}

// A zeroed quadword with the value at the lane the address names.
u128 FifoWord(uint32_t address, uint32_t value)
{
  u128 quadword = u128::From64(0);
  quadword.u32[(address >> 2) & 3] = value;
  return quadword;
}

u128 FifoDoubleword(uint32_t address, uint64_t value)
{
  u128 quadword = u128::From64(0);
  quadword.u64[(address >> 3) & 1] = value;
  return quadword;
}

template <uint32_t Page>
void WriteFifo(uint32_t address, const u128& value)
{
  EeUnitLinks& units = Ee::UnitLinks();
  if constexpr (Page == 4)
    units.Vif0FifoWrite(value);
  else if constexpr (Page == 5)
    units.Vif1FifoWrite(value);
  else if constexpr (Page == 6)
    units.GifFifoWrite(value);
  else if (address & kEeHwIpuInputPort)
    units.IpuInFifoWrite(value);
}

void WriteGifMode(uint32_t value)
{
  eeHwRegister32(EeReg::GifMode) = value;
  uint32_t& stat = eeHwRegister32(EeReg::GifStat);
  if ((stat & kGifStatPath3Masked) && !(value & kGifStatPath3Masked))
  {
    // Unmasking PATH3 while a transfer waits restarts the GIF DMA.
    if ((eeHwRegister32(EeReg::GifChannelChcr) & kChcrRunning) || Ee::UnitLinks().GifFifoHasData())
    {
      LogVerboseWarning("GIF Mode cancelling P3 Disable");
      eeScheduleEvent(kEeEventGifDma, kGifRestartDelay);
    }
  }
  stat = (stat & ~kGifModeBits) | (value & kGifModeBits);
}

void WritePage3(uint32_t address, uint32_t value)
{
  EeUnitLinks& units = Ee::UnitLinks();
  if (address == EeReg::GifCtrl)
  {
    uint32_t& ctrl = eeHwRegister32(EeReg::GifCtrl);
    ctrl = value & (kGifCtrlReset | kGifCtrlPause);
    if (value & kGifCtrlReset)
      gifUnit.Reset(true);
    // The reset zeroes GIF_CTRL, so a write with both bits leaves the pause off.
    uint32_t& stat = eeHwRegister32(EeReg::GifStat);
    stat = (stat & ~kGifCtrlPause) | (ctrl & kGifCtrlPause);
  }
  else if (address == EeReg::GifMode)
  {
    WriteGifMode(value);
  }
  else if (address < EeReg::Vif0Base)
  {
    eeHwRegister32(address) = value;
  }
  else if (address < EeReg::Vif1Stat ? units.Vif0RegisterWrite(address, value)
                                     : units.Vif1RegisterWrite(address, value))
  {
    eeHwRegister32(address) = value;
  }
}

// Bit 19 switches the IOP into PS1 mode, one way: a fresh IOP at the PS1 clock that keeps its
// cycle count.
void SwitchIopToPs1Mode()
{
  EeIopLinks& iop = Ee::IopLinks();
  const uint64_t cycle = iop.Cycle();
  iop.ResetCpu();
  iop.SetClockRate(kPs1IopClockHz);
  iop.ResetSpu2(true);
  iop.SetCdromSectorPeriod();
  iop.SetHwRegister(0x1F801450, 8);
  iop.SetHwRegister(0x1F801078, 1);
  iop.SetCycle(cycle);
}

void WriteSubBusControl(uint32_t value)
{
  if (value & kSubBusIopIrq)
    Ee::IopLinks().RaiseIrq(1);
  if (value & kSubBusPs1Mode)
    SwitchIopToPs1Mode();
  uint32_t& stored = eeHwRegister32(EeReg::SubBusControl);
  stored = (stored & ~kSubBusKept) | (value & kSubBusKept);
}

void WriteRdramCommand(uint32_t value)
{
  // The initialisation command restarts the devices' answers.
  if ((value & 0x0FFF03C0) == 0x00210040 && !(eeHwRegister32(EeReg::RdramData) & 0x80))
    eeRdramDeviceCounter = 0;
  eeHwRegister32(EeReg::RdramCommand) = value & 0x7FFFFFFF;
}

// The register is chosen by address bits 4-11: any word of a register's slot acts as it.
void WritePageF(uint32_t address, uint32_t value)
{
  const uint32_t slot = address & 0xFF0;
  if (eeHwInPgifWindow(address))
  {
    Ee::IopLinks().PgifWrite32(address & kEeHwPgifMask, value);
    return;
  }
  uint32_t& reg = eeHwRegister32(EeReg::IntcStat | slot);
  switch (slot)
  {
    case 0x000: reg &= ~value; break;
    case 0x010:
      reg ^= value & 0xFFFF;
      eeTestIntcInterrupt();
      break;
    case 0x180:
      for (int shift = 0; shift < 32; shift += 8)
        eeSioTransmit(static_cast<uint8_t>(value >> shift));
      break;
    case 0x200:
    case 0x260:
    case 0x440: reg = value; break;
    case 0x220: reg |= value; break;
    case 0x230: reg &= ~value; break;
    case 0x240: WriteSubBusControl(value); break;
    case 0x430: WriteRdramCommand(value); break;
    case 0x590:
    {
      uint32_t stored = value;
      if (Ee::UnitLinks().DmacRegisterWrite(EeReg::DmacEnableW, &stored))
        reg = stored;
      break;
    }
    default: eeHwRegister32(address & 0xFFFC) = value; break;
  }
}

} // namespace

template <uint32_t Page>
VEMUX_JIT_CALL void eeHwWrite32(uint32_t address, uint32_t value)
{
  if constexpr (Page <= 1)
  {
    if (eeTimerWrite(address, &value))
      eeHwRegister32(address & 0xFFFC) = value;
  }
  else if constexpr (Page == 2)
  {
    if (Ee::UnitLinks().IpuRegisterWrite(address, value))
      eeHwRegister32(address & 0xFFFC) = value;
  }
  else if constexpr (Page == 3)
    WritePage3(address, value);
  else if constexpr (Page >= 4 && Page <= 7)
    WriteFifo<Page>(address, FifoWord(address, value));
  else if constexpr (Page < 0xF)
  {
    uint32_t stored = value;
    if (Ee::UnitLinks().DmacRegisterWrite(address, &stored))
      eeHwRegister32(address & 0xFFFC) = stored;
  }
  else
    WritePageF(address, value);
}

template <uint32_t Page>
VEMUX_JIT_CALL void eeHwWrite8(uint32_t address, uint8_t value)
{
  if (address == EeReg::SioTransmit)
  {
    eeSioTransmit(value);
    return;
  }
  const uint32_t word_address = address & ~3u;
  const uint32_t shift = 8 * (address & 3);
  if (ClearsOrToggles(word_address))
  {
    LogVerboseWarning("8bit write mem = %x value %x", address, value);
    eeHwWrite32<Page>(word_address, static_cast<uint32_t>(value) << shift);
    return;
  }
  const uint32_t word = eeHwRead32<Page>(word_address);
  eeHwWrite32<Page>(word_address, (word & ~(0xFFu << shift)) | (static_cast<uint32_t>(value) << shift));
}

template <uint32_t Page>
VEMUX_JIT_CALL void eeHwWrite16(uint32_t address, uint16_t value)
{
  const uint32_t word_address = address & ~3u;
  const uint32_t shift = 8 * (address & 2);
  if (ClearsOrToggles(word_address))
  {
    LogVerboseWarning("16bit write mem = %x value %x", address, value);
    eeHwWrite32<Page>(word_address, static_cast<uint32_t>(value) << shift);
    return;
  }
  const uint32_t word = eeHwRead32<Page>(word_address);
  eeHwWrite32<Page>(word_address, (word & ~(0xFFFFu << shift)) | (static_cast<uint32_t>(value) << shift));
}

template <uint32_t Page>
VEMUX_JIT_CALL void eeHwWrite64(uint32_t address, uint64_t value)
{
  if constexpr (Page == 2)
  {
    if (Ee::UnitLinks().IpuRegisterWrite64(address, value))
      eeHwRegister64(address & 0xFFF8) = value;
  }
  else if constexpr (Page >= 4 && Page <= 7)
    WriteFifo<Page>(address, FifoDoubleword(address, value));
  else
    eeHwWrite32<Page>(address, static_cast<uint32_t>(value));
}

template <uint32_t Page>
VEMUX_JIT_CALL void eeHwWrite128(uint32_t address, const u128* quadword)
{
  const u128& value = *quadword;
  if constexpr (Page == 2)
  {
    if (Ee::UnitLinks().IpuRegisterWrite64(address, value.u64[0]))
      eeHwRegister64(address & 0xFFF0) = value.u64[0];
  }
  else if constexpr (Page >= 4 && Page <= 7)
    WriteFifo<Page>(address, value);
  else if constexpr (Page == 0xF)
  {
    if (eeHwInPgifWindow(address))
      Ee::IopLinks().PgifWrite128(address & kEeHwPgifQuadwordMask, value);
    else
      eeHwWrite32<Page>(address, value.u32[0]);
  }
  else
    eeHwWrite32<Page>(address, value.u32[0]);
}

#define EE_HW_WRITERS(page)                                                                                          \
  template VEMUX_JIT_CALL void eeHwWrite8<page>(uint32_t, uint8_t);                                                                 \
  template VEMUX_JIT_CALL void eeHwWrite16<page>(uint32_t, uint16_t);                                                               \
  template VEMUX_JIT_CALL void eeHwWrite32<page>(uint32_t, uint32_t);                                                               \
  template VEMUX_JIT_CALL void eeHwWrite64<page>(uint32_t, uint64_t);                                                               \
  template VEMUX_JIT_CALL void eeHwWrite128<page>(uint32_t, const u128*);
EE_HW_WRITERS(0)
EE_HW_WRITERS(1)
EE_HW_WRITERS(2)
EE_HW_WRITERS(3)
EE_HW_WRITERS(4)
EE_HW_WRITERS(5)
EE_HW_WRITERS(6)
EE_HW_WRITERS(7)
EE_HW_WRITERS(8)
EE_HW_WRITERS(9)
EE_HW_WRITERS(10)
EE_HW_WRITERS(11)
EE_HW_WRITERS(12)
EE_HW_WRITERS(13)
EE_HW_WRITERS(14)
EE_HW_WRITERS(15)
#undef EE_HW_WRITERS
