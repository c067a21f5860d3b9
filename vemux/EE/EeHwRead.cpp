#include "vemux/EE/EeHwAccess.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeIopLinks.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeTimers.h"
#include "vemux/EE/EeUnitLinks.h"

#include "common/Logger.h"

namespace {

// The IOP hardware register whose bit 3 says the IOP runs in PS1 mode.
constexpr uint32_t kIopPs1ModeRegister = 0x1F801450;
constexpr uint32_t kIopPs1ModeBit = 1u << 3;
// A read of INTC_STAT moves `cycle` on only this long after an event test.
constexpr uint64_t kSpinMinimumCycles = 9;

// One whole quadword of the page's FIFO for every access, whatever its width.
template <uint32_t Page>
u128 FifoQuadword(uint32_t address)
{
  if constexpr (Page == 5)
    return Ee::UnitLinks().Vif1FifoRead();
  else
    return (address & kEeHwIpuInputPort) ? u128::From64(0) : Ee::UnitLinks().IpuOutFifoRead();
}

// A DMA register as stored; with the VIFFIFO game fix the VIF1 channel's MADR reads where the
// channel will have got to.
uint32_t DmaRegister(uint32_t address)
{
  if (g_emulator_config.Gamefixes.VIFFIFO && address == EeReg::Vif1ChannelMadr)
    return eeHwRegister32(EeReg::Vif1ChannelMadr) + 16 * eeHwRegister32(EeReg::Vif1ChannelQwc);
  return eeHwRegister32(address);
}

// Two devices answer the RDRAM initialisation; then nothing does until the next command.
uint32_t RdramAnswer()
{
  const uint32_t command = eeHwRegister32(EeReg::RdramCommand);
  if ((command >> 6) & 0xF)
    return 0;
  switch ((command >> 16) & 0xFFF)
  {
    case 0x021:
      if (eeRdramDeviceCounter < 2)
      {
        eeRdramDeviceCounter++;
        return 0x1F;
      }
      return 0;
    case 0x023: return 0x0D0D;
    case 0x024: return 0x0090;
    case 0x040: return command & 0x1F;
    default: return 0;
  }
}

uint32_t PageFRead32(uint32_t address)
{
  if (address == EeReg::IntcStat)
    return eeHwRegister32(EeReg::IntcStat);
  if (eeHwInPgifWindow(address))
    return Ee::IopLinks().PgifRead32(address & kEeHwPgifMask);
  switch (address)
  {
    case EeReg::SioStatus: return eeSioRxQueue.empty() ? 0 : 0xF00;
    case EeReg::SubBusControl: return eeHwRegister32(EeReg::SubBusControl) | 0xF0000102;
    case 0x1000F410:
    case EeReg::RdramCommand: return 0;
    case EeReg::RdramData: return RdramAnswer();
    default: return eeHwRegister32(address & 0xFFFC);
  }
}

// The next SIF2 word, as the FIFO leaves it at 0x1000F3E0.
uint32_t NextSif2Word()
{
  Ee::UnitLinks().Sif2ReadWord();
  return eeHwRegister32(EeReg::Sif2Word);
}

uint64_t PageFRead64(uint32_t address)
{
  if (eeHwInPgifWindow(address))
  {
    LogVerboseWarning("64bit read from %x wibble", address);
    if (address == EeReg::Sif2Word)
    {
      const uint64_t low = NextSif2Word();
      return low | (static_cast<uint64_t>(NextSif2Word()) << 32);
    }
  }
  return PageFRead32(address);
}

u128 PageFRead128(uint32_t address)
{
  if (eeHwInPgifWindow(address))
    return Ee::IopLinks().PgifRead128(address & kEeHwPgifQuadwordMask);
  LogVerboseWarning("128bit read from %x wibble", address);
  u128 value;
  for (uint32_t& word : value.u32)
    word = NextSif2Word();
  return value;
}

// A 32-bit register read wider: the word with a zero upper half, repeated in both doublewords.
u128 RepeatedDoubleword(uint64_t value)
{
  return u128::From64(value, value);
}

} // namespace

template <uint32_t Page>
VEMUX_JIT_CALL uint32_t eeHwRead32(uint32_t address)
{
  if constexpr (Page <= 1)
    return eeTimerRead(address);
  else if constexpr (Page == 2)
    return Ee::UnitLinks().IpuRegisterRead(address);
  else if constexpr (Page == 3)
  {
    EeUnitLinks& units = Ee::UnitLinks();
    if (address < EeReg::Vif0Base)
      return units.DmacRegisterRead(address);
    if (address < EeReg::Vif1Stat)
      return units.Vif0RegisterRead(address);
    return units.Vif1RegisterRead(address);
  }
  else if constexpr (Page == 4 || Page == 6)
    return 0;
  else if constexpr (Page == 5 || Page == 7)
    return FifoQuadword<Page>(address).u32[(address >> 2) & 3];
  else if constexpr (Page < 0xF)
    return DmaRegister(address & ~3u);
  else
    return PageFRead32(address);
}

template <uint32_t Page>
VEMUX_JIT_CALL uint8_t eeHwRead8(uint32_t address)
{
  if (address == EeReg::SioReceive)
  {
    if (eeSioRxQueue.empty())
      return 0;
    const uint8_t byte = eeSioRxQueue.front();
    eeSioRxQueue.pop_front();
    return byte;
  }
  return static_cast<uint8_t>(eeHwRead32<Page>(address & ~3u) >> (8 * (address & 3)));
}

template <uint32_t Page>
VEMUX_JIT_CALL uint16_t eeHwRead16(uint32_t address)
{
  return static_cast<uint16_t>(eeHwRead32<Page>(address & ~3u) >> (8 * (address & 2)));
}

template <uint32_t Page>
VEMUX_JIT_CALL uint64_t eeHwRead64(uint32_t address)
{
  if constexpr (Page == 2)
    return Ee::UnitLinks().IpuRegisterRead64(address);
  else if constexpr (Page == 4 || Page == 6)
    return 0;
  else if constexpr (Page == 5 || Page == 7)
    return FifoQuadword<Page>(address).u64[(address >> 3) & 1];
  else if constexpr (Page >= 8 && Page < 0xF)
    return DmaRegister(address & ~7u);
  else if constexpr (Page == 0xF)
    return PageFRead64(address);
  else
    return eeHwRead32<Page>(address);
}

template <uint32_t Page>
VEMUX_JIT_CALL u128 eeHwRead128(uint32_t address)
{
  if constexpr (Page == 2)
    return RepeatedDoubleword(Ee::UnitLinks().IpuRegisterRead64(address));
  else if constexpr (Page == 4 || Page == 6)
    return u128::From64(0);
  else if constexpr (Page == 5 || Page == 7)
    return FifoQuadword<Page>(address);
  else if constexpr (Page >= 8 && Page < 0xF)
    return RepeatedDoubleword(DmaRegister(address & ~0xFu));
  else if constexpr (Page == 0xF)
    return PageFRead128(address);
  else
    return RepeatedDoubleword(eeHwRead32<Page>(address));
}

VEMUX_JIT_CALL uint32_t eeHwRead32IntcSpin(uint32_t address)
{
  if (address != EeReg::IntcStat)
    return PageFRead32(address);
  EeCpuRegisters& regs = eeCpuRegs;
  if (!(Ee::IopLinks().HwRegister(kIopPs1ModeRegister) & kIopPs1ModeBit) &&
      static_cast<int64_t>(regs.nextEventAt - regs.cycle) > 0 && regs.cycle - regs.lastEventTestAt >= kSpinMinimumCycles)
    regs.cycle = regs.nextEventAt;
  return eeHwRegister32(EeReg::IntcStat);
}

VEMUX_JIT_CALL uint16_t eeHwRead16IntcSpin(uint32_t address)
{
  return static_cast<uint16_t>(eeHwRead32IntcSpin(address & ~3u) >> (8 * (address & 2)));
}

#define EE_HW_READERS(page)                                                                                          \
  template VEMUX_JIT_CALL uint8_t eeHwRead8<page>(uint32_t);                                                                        \
  template VEMUX_JIT_CALL uint16_t eeHwRead16<page>(uint32_t);                                                                      \
  template VEMUX_JIT_CALL uint32_t eeHwRead32<page>(uint32_t);                                                                      \
  template VEMUX_JIT_CALL uint64_t eeHwRead64<page>(uint32_t);                                                                      \
  template VEMUX_JIT_CALL u128 eeHwRead128<page>(uint32_t);
EE_HW_READERS(0)
EE_HW_READERS(1)
EE_HW_READERS(2)
EE_HW_READERS(3)
EE_HW_READERS(4)
EE_HW_READERS(5)
EE_HW_READERS(6)
EE_HW_READERS(7)
EE_HW_READERS(8)
EE_HW_READERS(9)
EE_HW_READERS(10)
EE_HW_READERS(11)
EE_HW_READERS(12)
EE_HW_READERS(13)
EE_HW_READERS(14)
EE_HW_READERS(15)
#undef EE_HW_READERS
