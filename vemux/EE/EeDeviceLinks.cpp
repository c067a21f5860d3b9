#include "vemux/EE/EeDeviceLinks.h"

namespace {

alignas(16) uint8_t s_iop_hardware[0x10000];
EeDeviceLinks s_default_device_links;
EeDeviceLinks* s_device_links = &s_default_device_links;

} // namespace

EeDeviceLinks::~EeDeviceLinks() = default;

uint8_t EeDeviceLinks::IopRead8(uint32_t)
{
  return 0;
}

uint16_t EeDeviceLinks::IopRead16(uint32_t)
{
  return 0;
}

uint32_t EeDeviceLinks::IopRead32(uint32_t)
{
  return 0;
}

void EeDeviceLinks::IopWrite8(uint32_t, uint8_t) {}

void EeDeviceLinks::IopWrite16(uint32_t, uint16_t) {}

void EeDeviceLinks::IopWrite32(uint32_t, uint32_t) {}

uint8_t* EeDeviceLinks::IopHardwareMemory()
{
  return s_iop_hardware;
}

uint32_t EeDeviceLinks::IopHardwarePageRead(uint32_t, uint32_t, uint32_t)
{
  return 0;
}

void EeDeviceLinks::IopHardwarePageWrite(uint32_t, uint32_t, uint32_t, uint32_t) {}

uint16_t EeDeviceLinks::Spu2Read(uint32_t)
{
  return 0;
}

void EeDeviceLinks::Spu2Write(uint32_t, uint16_t) {}

uint8_t EeDeviceLinks::CdvdRead(uint8_t)
{
  return 0;
}

void EeDeviceLinks::CdvdWrite(uint8_t, uint8_t) {}

uint32_t EeDeviceLinks::Dev9Read(uint32_t, uint32_t)
{
  return 0;
}

void EeDeviceLinks::Dev9Write(uint32_t, uint32_t, uint32_t) {}

void EeDeviceLinks::ResetIopMemory() {}

void Ee::SetDeviceLinks(EeDeviceLinks* links)
{
  s_device_links = links ? links : &s_default_device_links;
}

EeDeviceLinks& Ee::DeviceLinks()
{
  return *s_device_links;
}
