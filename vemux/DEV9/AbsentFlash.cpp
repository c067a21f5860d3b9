#include "vemux/DEV9/Flash.h"

#include "common/Logger.h"

// The bay without its flash: reads give 0 and writes are dropped.

void FlashInit() {}

uint32_t FlashRead(uint32_t address, int width)
{
  LogVerbose("DEV9: *FLASH absent, %dbit read at address %x", width * 8, address);
  return 0;
}

void FlashWrite(uint32_t address, uint32_t value, int width)
{
  LogVerbose("DEV9: *FLASH absent, %dbit write at address %x value %x dropped", width * 8, address, value);
}
