// The NAND flash behind 0x10004800-0x1000481F of the DEV9 window: 16384 pages of 528 bytes (512
// data bytes and 16 spare bytes holding the ECC), read from "flash.dat" and never written back.
#pragma once

#include <cstdint>

inline constexpr uint32_t kFlashPageSize = 528;
inline constexpr uint32_t kFlashPages = 16384;

// Resets the flash and reloads "flash.dat"; run by DEV9init and by the RESET command.
void FlashInit();
// Accesses of 1, 2 or 4 bytes. Data bytes past the end of the page buffer read 0xFF, and writes
// to them are dropped.
uint32_t FlashRead(uint32_t address, int width);
void FlashWrite(uint32_t address, uint32_t value, int width);
// Fills the 16 spare bytes of `page` from its 512 data bytes.
void FlashCalculateECC(uint8_t* page);
