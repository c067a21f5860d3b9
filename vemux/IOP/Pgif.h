// The PS1 GPU interface: in PS1 mode the IOP's GPU ports (GP0 0x1F801810, GP1 0x1F801814) and
// DMA channel 2 feed a command FIFO and a data FIFO that the EE's PS1 driver drains and answers
// through the register window 0x1000F300-0x1000F3E0. The EE-visible registers live in the EE
// hardware block (the control register in the slot of 0x1000F370), channel 2's in the IOP's; the
// FIFOs, the GPUREAD latch and the transfer state are not saved.
#pragma once

#include "common/U128.h"

#include <cstdint>

// EE addresses of the window's registers.
namespace PgifReg {
inline constexpr uint32_t GpuStatus = 0x1000F300;
inline constexpr uint32_t Info1 = 0x1000F310;
inline constexpr uint32_t Info2 = 0x1000F320;
inline constexpr uint32_t Info3 = 0x1000F330;
inline constexpr uint32_t Info4 = 0x1000F340;
inline constexpr uint32_t Control = 0x1000F380;
inline constexpr uint32_t ControlSlot = 0x1000F370;
inline constexpr uint32_t CommandPort = 0x1000F3C0;
inline constexpr uint32_t DataPort = 0x1000F3E0;
} // namespace PgifReg

inline constexpr uint32_t kPgifCommandFifoSize = 8;
inline constexpr uint32_t kPgifDataFifoSize = 0x20000;
// Header reads without data one pump may make before it hands control back: a guest list that
// links an empty packet to itself would otherwise hold the emulation thread forever.
inline constexpr uint32_t kPgifMaxEmptyHeadersPerPump = 0x20000;

// IOP side: the GPU ports and the channel 2 registers (0x1F8010A0-0x1F8010AF).
void pgifIopWrite32(uint32_t address, uint32_t value);
uint32_t pgifIopRead32(uint32_t address);
uint32_t pgifDmaRead(uint32_t address);
void pgifDmaWrite(uint32_t address, uint32_t value);

// EE side: addresses already masked to a word or quadword boundary of the window.
uint32_t pgifEeRead32(uint32_t address);
void pgifEeWrite32(uint32_t address, uint32_t value);
u128 pgifEeRead128(uint32_t address);
void pgifEeWrite128(uint32_t address, const u128& value);

// Empties both FIFOs and clears the status, control, latch, channel 2 and transfer state; the
// info registers keep their values.
void pgifReset();

// Words waiting in each FIFO.
uint32_t pgifCommandFifoCount();
uint32_t pgifDataFifoCount();
