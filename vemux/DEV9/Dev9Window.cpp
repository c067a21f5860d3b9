// The decode of the DEV9 register window into the ATA task file, the SPEED registers, the SMAP
// and the flash, with the register mirror behind everything else.
#include "vemux/DEV9/AtaDevice.h"
#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9State.h"
#include "vemux/DEV9/Flash.h"
#include "vemux/DEV9/Smap.h"

#include "common/Logger.h"

namespace {

constexpr uint32_t kExpansionBayType = 0x1F80146E;
constexpr uint32_t kSpeedIntrMask = 0x1000002A;

bool IsAta(uint32_t address)
{
  return (address & ~0x1Fu) == 0x10000040;
}

bool IsSpeed(uint32_t address)
{
  return (address & ~0xFFu) == 0x10000000;
}

bool IsSmap(uint32_t address)
{
  return address >= 0x10000100 && address <= 0x100047FF;
}

bool IsFlash(uint32_t address)
{
  return (address & ~0x1Fu) == 0x10004800;
}

} // namespace

uint8_t DEV9RegisterRead8(uint32_t address)
{
  if (!Dev9Enabled())
    return 0;
  if (IsAta(address))
    return static_cast<uint8_t>(dev9.ata->Read(address, 8));
  if (IsSpeed(address))
    return static_cast<uint8_t>(SpeedRegisterRead(address, 8));
  if (IsSmap(address))
    return SmapRead8(address);
  if (IsFlash(address))
    return static_cast<uint8_t>(FlashRead(address, 1));
  if (address == kExpansionBayType)
    return 0x32;
  const uint8_t value = Dev9Mirror8(address);
  LogError("DEV9: Unknown 8bit read at address %lx value %x", Dev9LogAddress(address), value);
  return value;
}

uint16_t DEV9RegisterRead16(uint32_t address)
{
  if (!Dev9Enabled())
    return 0;
  if (IsAta(address))
    return dev9.ata->Read(address, 16);
  if (IsSpeed(address))
    return SpeedRegisterRead(address, 16);
  if (IsSmap(address))
    return SmapRead16(address);
  if (IsFlash(address))
    return static_cast<uint16_t>(FlashRead(address, 2));
  if (address == kExpansionBayType)
    return 0x32;
  const uint16_t value = Dev9Mirror16(address);
  LogError("DEV9: Unknown 16bit read at address %lx value %x", Dev9LogAddress(address), value);
  return value;
}

uint32_t DEV9RegisterRead32(uint32_t address)
{
  if (!Dev9Enabled())
    return 0;
  if (IsAta(address))
  {
    LogError("DEV9: ATA does not support 32bit reads %lx", Dev9LogAddress(address));
    return 0;
  }
  if (IsSmap(address))
    return SmapRead32(address);
  if (IsFlash(address))
    return FlashRead(address, 4);
  const uint32_t value = Dev9Mirror32(address);
  LogError("DEV9: Unknown 32bit read at address %lx value %x", Dev9LogAddress(address), value);
  return value;
}

void DEV9RegisterWrite8(uint32_t address, uint8_t value)
{
  if (!Dev9Enabled())
    return;
  if (IsAta(address))
    dev9.ata->Write(address, value, 8);
  else if (IsSpeed(address))
    SpeedRegisterWrite(address, value, 8);
  else if (IsSmap(address))
    SmapWrite8(address, value);
  else if (IsFlash(address))
    FlashWrite(address, value, 1);
  else
    LogError("DEV9: Unknown 8bit write at address %lx value %x", Dev9LogAddress(address), value);
}

void DEV9RegisterWrite16(uint32_t address, uint16_t value)
{
  if (!Dev9Enabled())
    return;
  if (IsAta(address))
  {
    dev9.ata->Write(address, value, 16);
  }
  else if (IsSpeed(address))
  {
    SpeedRegisterWrite(address, value, 16);
  }
  else if (IsSmap(address))
  {
    SmapWrite16(address, value);
  }
  else if (IsFlash(address))
  {
    FlashWrite(address, value, 2);
  }
  else
  {
    Dev9SetMirror16(address, value);
    LogError("DEV9: *Unknown 16bit write at address %lx value %x", Dev9LogAddress(address), value);
  }
}

void DEV9RegisterWrite32(uint32_t address, uint32_t value)
{
  if (!Dev9Enabled() || IsAta(address))
    return;
  if (IsSmap(address))
  {
    SmapWrite32(address, value);
  }
  else if (IsFlash(address))
  {
    FlashWrite(address, value, 4);
  }
  else if (address == kSpeedIntrMask)
  {
    LogError("DEV9: SPD_R_INTR_MASK, WTFH ?");
  }
  else
  {
    Dev9SetMirror32(address, value);
    LogError("DEV9: Unknown 32bit write at address %lx write %x", Dev9LogAddress(address), value);
  }
}
