#include "vemux/EE/EeHwRegisters.h"

#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeIopLinks.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/EeTimers.h"
#include "vemux/EE/EeUnitLinks.h"

#include <cstring>

alignas(16) uint8_t eeHwRegs[kEeHwBlockSize];
std::deque<uint8_t> eeSioRxQueue;
std::deque<uint8_t> eeSioTxQueue;
uint32_t eeRdramDeviceCounter = 0;

namespace {

constexpr uint32_t kMfifoEmptyCause = 14;
// Bits 24-28 of GIF_STAT and VIF1_STAT: the FIFO's quadword count.
constexpr uint32_t kFifoCountMask = 0x1F000000;

bool DmacSuspended()
{
  return ((eeHwRegister32(EeReg::DmacEnabler) >> 16) & 0xFF) == 1;
}

} // namespace

void eeResetHardware()
{
  std::memset(eeHwRegs, 0, sizeof(eeHwRegs));
  eeSioRxQueue = {};
  eeSioTxQueue = {};
  eeHwRegister32(EeReg::SubBusReset) = 0x1D000060;
  eeHwRegister32(EeReg::DmacEnableW) = 0x1201;
  eeHwRegister32(EeReg::DmacEnabler) = 0x1201;

  eeTimersReset();
  EeIopLinks& iop = Ee::IopLinks();
  EeUnitLinks& units = Ee::UnitLinks();
  iop.ResetSpu2(false);
  units.ResetSif();
  gsResetPrivilegedRegs();
  gifUnit.Reset(false);
  units.ResetIpu();
  units.ResetVif0();
  units.ResetVif1();
  units.ResetGifFifo();
  iop.ResetUsbHost();
}

void eeRaiseIntcIrq(uint32_t line)
{
  const uint32_t bit = 1u << (line & 31);
  eeHwRegister32(EeReg::IntcStat) |= bit;
  if (eeHwRegister32(EeReg::IntcMask) & bit)
    eeTestIntcInterrupt();
}

void eeRaiseGsIrq()
{
  eeRaiseIntcIrq(kIntcGs);
}

void eeRaiseDmacIrq(uint32_t cause)
{
  uint32_t& stat = eeHwRegister32(EeReg::DmacStat);
  stat |= 1u << (cause & 31);
  if (stat & (1u << ((cause + 16) & 31)))
    eeTestDmacInterrupt();
}

void eeRaiseMfifoEmptyIrq()
{
  eeRaiseDmacIrq(kMfifoEmptyCause);
  // The unit that drains the MFIFO (DMAC_CTRL MFD) has nothing left.
  switch ((eeHwRegister32(EeReg::DmacCtrl) >> 2) & 3)
  {
    case 2: eeHwRegister32(EeReg::Vif1Stat) &= ~kFifoCountMask; break;
    case 3: eeHwRegister32(EeReg::GifStat) &= ~kFifoCountMask; break;
    default: break;
  }
}

uint32_t eeIntcEnabledLineCause()
{
  if (eeHwRegister32(EeReg::IntcStat) & (1u << kIntcSubBus))
  {
    eeCounters[0].hold = eeTimerCountNow(0);
    eeCounters[1].hold = eeTimerCountNow(1);
  }
  return 0x400;
}

uint32_t eeDmacEnabledCause()
{
  return (eeHwRegister32(EeReg::DmacCtrl) & 1) && !DmacSuspended() ? 0x800 : 0;
}
