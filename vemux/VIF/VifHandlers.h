// The command handlers, each for unit `unit`; the table binds them per VIF.
#pragma once

#include "vemux/VIF/VifState.h"

#include <cstdint>

// The IMMEDIATE field (bits 0-15) of the unit's current command.
inline uint32_t vifImmediate(uint32_t unit)
{
  return vifRegisters(unit).code.value & 0xFFFF;
}

namespace VifHandlers {

using Handler = uint32_t (*)(uint32_t unit, uint32_t stage, const uint32_t* data);

uint32_t Nop(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t StCycl(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t Offset(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t Base(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t Itop(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t StMod(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t MskPath3(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t Mark(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t StMask(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t StRow(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t StCol(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t Unpack(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t Invalid(uint32_t unit, uint32_t stage, const uint32_t* data);

uint32_t FlushE(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t Flush(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t FlushA(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t MsCal(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t MsCalF(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t MsCnt(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t Mpg(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t Direct(uint32_t unit, uint32_t stage, const uint32_t* data);
uint32_t DirectHl(uint32_t unit, uint32_t stage, const uint32_t* data);

} // namespace VifHandlers
