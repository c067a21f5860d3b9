// The NAND flash behind 0x10004800-0x1000481F of the DEV9 window.
#pragma once

#include <cstdint>

// Resets the flash; run by DEV9init.
void FlashInit();
// Accesses of 1, 2 or 4 bytes.
uint32_t FlashRead(uint32_t address, int width);
void FlashWrite(uint32_t address, uint32_t value, int width);
