// The EE's hardware register block: the backing store of the window 0x10000000-0x1000FFFF
// (timers, IPU, GIF, VIF0/VIF1, the DMA controller, the interrupt controller, the serial port, the
// sub-bus, the RDRAM controller). The register at EE physical address A lives at offset
// A & 0xFFFF, one register per 16-byte slot. Also the EE core's two interrupt sources: the
// interrupt controller (INTC) and the DMA controller's interrupt (DMAC).
#pragma once

#include <cstdint>
#include <deque>

inline constexpr uint32_t kEeHwBlockSize = 0x10000;
alignas(16) extern uint8_t eeHwRegs[kEeHwBlockSize];

// The 32-bit (64-bit) register of the block at an EE physical address.
inline uint32_t& eeHwRegister32(uint32_t address)
{
  return *reinterpret_cast<uint32_t*>(eeHwRegs + (address & 0xFFFF));
}
inline uint64_t& eeHwRegister64(uint32_t address)
{
  return *reinterpret_cast<uint64_t*>(eeHwRegs + (address & 0xFFFF));
}

// Register addresses of the window.
namespace EeReg {
inline constexpr uint32_t Timer0 = 0x10000000;
inline constexpr uint32_t IpuCmd = 0x10002000;
inline constexpr uint32_t GifCtrl = 0x10003000;
inline constexpr uint32_t GifMode = 0x10003010;
inline constexpr uint32_t GifStat = 0x10003020;
inline constexpr uint32_t Vif0Base = 0x10003800;
inline constexpr uint32_t Vif1Stat = 0x10003C00;
inline constexpr uint32_t Vif1ChannelMadr = 0x10009010;
inline constexpr uint32_t Vif1ChannelQwc = 0x10009020;
inline constexpr uint32_t GifChannelChcr = 0x1000A000;
inline constexpr uint32_t DmacCtrl = 0x1000E000;
inline constexpr uint32_t DmacStat = 0x1000E010;
inline constexpr uint32_t DmacPcr = 0x1000E020;
inline constexpr uint32_t DmacStatAlias = 0x1000E100;
inline constexpr uint32_t IntcStat = 0x1000F000;
inline constexpr uint32_t IntcMask = 0x1000F010;
inline constexpr uint32_t SioStatus = 0x1000F130;
inline constexpr uint32_t SioTransmit = 0x1000F180;
inline constexpr uint32_t SioReceive = 0x1000F1C0;
inline constexpr uint32_t SubBusControl = 0x1000F240;
inline constexpr uint32_t SubBusReset = 0x1000F260;
inline constexpr uint32_t PgifWindow = 0x1000F300;
inline constexpr uint32_t Sif2Word = 0x1000F3E0;
inline constexpr uint32_t RdramCommand = 0x1000F430;
inline constexpr uint32_t RdramData = 0x1000F440;
inline constexpr uint32_t DmacEnabler = 0x1000F520;
inline constexpr uint32_t DmacEnableW = 0x1000F590;
} // namespace EeReg

// The PS1 graphics interface window 0x1000F300-0x1000F3FF, served by the IOP side.
inline bool eeHwInPgifWindow(uint32_t address)
{
  return (address & 0xFF00) == (EeReg::PgifWindow & 0xFFFF);
}

// INTC lines raised in this system.
inline constexpr uint32_t kIntcGs = 0;
inline constexpr uint32_t kIntcSubBus = 1;
inline constexpr uint32_t kIntcVBlankStart = 2;
inline constexpr uint32_t kIntcVBlankEnd = 3;
inline constexpr uint32_t kIntcTimer0 = 9;

// The EE serial port's byte queues: guest console output waiting for a line end, and input bytes
// for the receive FIFO. Neither is part of a save state.
extern std::deque<uint8_t> eeSioRxQueue;
extern std::deque<uint8_t> eeSioTxQueue;
// A byte written to the serial port's transmit FIFO: guest console output, printed on the "EEout"
// console channel a line at a time.
void eeSioTransmit(uint8_t byte);
// The RDRAM devices that answered the initialisation command so far (at most 2).
extern uint32_t eeRdramDeviceCounter;

// Clears the block, empties the serial queues, sets the reset values and resets every unit of the
// window: timers, sound, SIF, the GS side, the GIF unit, IPU, VIF0, VIF1, the GIF FIFO and USB.
void eeResetHardware();

// Sets the line's INTC_STAT bit; when INTC_MASK enables it, the interrupt is pulled in.
void eeRaiseIntcIrq(uint32_t line);
void eeRaiseGsIrq();
// Sets the cause in DMAC_STAT; when its mask is set, the interrupt is pulled in.
void eeRaiseDmacIrq(uint32_t cause);
// Cause 14, and the FIFO count of the unit that drains the MFIFO becomes 0.
void eeRaiseMfifoEmptyIrq();
// Whether an INTC line is raised with its INTC_MASK bit set, and whether a DMAC cause is raised
// with its mask bit set or is the bus error, which has none. Tested inline, since the event test
// asks at every run and seldom finds one.
inline bool eeIntcLineEnabled()
{
  return eeHwRegister32(EeReg::IntcStat) & eeHwRegister32(EeReg::IntcMask);
}
inline bool eeDmacCauseEnabled()
{
  const uint32_t stat = eeHwRegister32(EeReg::DmacStat);
  return stat & ((stat >> 16) | 0x8000) & 0xFFFF;
}
// The INTC cause of an enabled line, latching the hold registers of timers 0 and 1 while the
// sub-bus line is set; the DMAC cause of an enabled one while the controller runs, or 0.
uint32_t eeIntcEnabledLineCause();
uint32_t eeDmacEnabledCause();
// The lines the event test delivers: 0x400 (INTC) or 0x800 (DMAC) when raised and enabled, else 0.
inline uint32_t eeIntcPendingCause()
{
  return eeIntcLineEnabled() ? eeIntcEnabledLineCause() : 0;
}
inline uint32_t eeDmacPendingCause()
{
  return eeDmacCauseEnabled() ? eeDmacEnabledCause() : 0;
}
