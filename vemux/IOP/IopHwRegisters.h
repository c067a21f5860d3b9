// The IOP hardware register block (physical 0x1F800000-0x1F80FFFF) and the interrupt controller
// inside it. Devices raise interrupt lines with iopRaiseIrq.
#pragma once

#include "common/emitter/JitCall.h"

#include <cstdint>
#include <cstring>

inline constexpr uint32_t kIopHwBlockSize = 0x10000;
// Four spare zero bytes after the block: a word access at its last offsets, which the IOP does not
// fault, stays inside.
extern uint8_t iopHwRegs[kIopHwBlockSize + 4];

// Offsets in iopHwRegs.
namespace IopHw {
inline constexpr uint32_t IStat = 0x1070;
inline constexpr uint32_t IMask = 0x1074;
inline constexpr uint32_t ICtrl = 0x1078;
// Bit 3 selects PS1 mode.
inline constexpr uint32_t Config = 0x1450;
inline constexpr uint32_t kConfigPs1Mode = 1u << 3;
// The DMA interrupt registers, and the start bit of a channel's CHCR.
inline constexpr uint32_t Icr = 0x10F4;
inline constexpr uint32_t Icr2 = 0x1574;
inline constexpr uint32_t kChcrStart = 1u << 24;
} // namespace IopHw

inline uint32_t iopHwRead32(uint32_t offset)
{
  uint32_t value;
  std::memcpy(&value, iopHwRegs + (offset & 0xFFFC), sizeof(value));
  return value;
}

inline void iopHwWrite32(uint32_t offset, uint32_t value)
{
  std::memcpy(iopHwRegs + (offset & 0xFFFC), &value, sizeof(value));
}

inline bool iopPs1Mode()
{
  return (iopHwRead32(IopHw::Config) & IopHw::kConfigPs1Mode) != 0;
}

// Zeroes the block and resets the devices in it.
void iopResetHardware();

// Sets I_STAT bit `line` and checks for a deliverable interrupt.
VEMUX_JIT_CALL void iopRaiseIrq(uint32_t line);
