#include "vemux/EE/EeMemoryBlock.h"

uint8_t* eeMemBase = nullptr;
uint8_t* EEmem = nullptr;
