#include "vemux/VIF/VifState.h"

#include "vemux/EE/EeHwRegisters.h"

VifUnitState vifStates[2]{};
int32_t vifDmaCycles[2]{};

VifRegisters& vifRegisters(uint32_t unit)
{
  return *reinterpret_cast<VifRegisters*>(eeHwRegs + (kVifRegisterBase[unit & 1] & 0xFFFF));
}
