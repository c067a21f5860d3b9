#include "vemux/VIF/VifUnits.h"

#include "vemux/DMA/FiFo.h"
#include "vemux/State/SaveStateFreezes.h"
#include "vemux/VIF/VifCommands.h"
#include "vemux/VIF/VifDma.h"

#include <cstring>

namespace {

void FifoWrite(uint32_t unit, const u128& value)
{
  uint32_t words[4];
  std::memcpy(words, &value, sizeof(words));
  if (unit == 0)
    vif0FifoWrite(words);
  else
    vif1FifoWrite(words);
}

} // namespace

uint32_t VifUnitLinks::Vif0RegisterRead(uint32_t address)
{
  return vif0RegisterRead(address);
}

bool VifUnitLinks::Vif0RegisterWrite(uint32_t address, uint32_t value)
{
  return vif0RegisterWrite(address, value);
}

uint32_t VifUnitLinks::Vif1RegisterRead(uint32_t address)
{
  return vif1RegisterRead(address);
}

bool VifUnitLinks::Vif1RegisterWrite(uint32_t address, uint32_t value)
{
  return vif1RegisterWrite(address, value);
}

void VifUnitLinks::Vif0FifoWrite(const u128& value)
{
  FifoWrite(0, value);
}

void VifUnitLinks::Vif1FifoWrite(const u128& value)
{
  FifoWrite(1, value);
}

u128 VifUnitLinks::Vif1FifoRead()
{
  u128 value;
  ReadFIFO_VIF1(reinterpret_cast<uint8_t*>(&value));
  return value;
}

void VifUnitLinks::GifFifoWrite(const u128& value)
{
  gifFifoWrite(reinterpret_cast<const uint8_t*>(&value));
}

void VifUnitLinks::ResetVif0()
{
  vif0Reset();
}

void VifUnitLinks::ResetVif1()
{
  vif1Reset();
}

void vifInstallUnits(VifUnitLinks* links)
{
  static VifUnitLinks own;
  ipuInstallUnits(links ? links : &own);
  SaveStateFreezeLinks& freezes = SaveStateFreezes();
  freezes.vif0State = vif0Freeze;
  freezes.vif1State = vif1Freeze;
  vifInstallDmaChannels();
}
