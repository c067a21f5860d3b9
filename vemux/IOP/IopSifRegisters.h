// The SIF mailbox as the IOP sees it at 0x1D000000: the registers live in the EE hardware block;
// what is not a mailbox register lands in the IOP's own 256-byte SIF register area.
#pragma once

#include <cstdint>

uint16_t iopSifRead16(uint32_t physical);
uint32_t iopSifRead32(uint32_t physical);
void iopSifWrite8(uint32_t physical, uint8_t value);
void iopSifWrite16(uint32_t physical, uint16_t value);
void iopSifWrite32(uint32_t physical, uint32_t value);
