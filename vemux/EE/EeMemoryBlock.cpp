#include "vemux/EE/EeMemoryBlock.h"

uint8_t* eeMemBase = nullptr;
