#include "vemux/IOP/IopPs1Devices.h"

#include "vemux/IOP/Gte.h"
#include "vemux/IOP/Pgif.h"

uint32_t IopPs1DeviceLinks::PgifDmaRead(uint32_t address)
{
  return pgifDmaRead(address);
}

void IopPs1DeviceLinks::PgifDmaWrite(uint32_t address, uint32_t value)
{
  pgifDmaWrite(address, value);
}

uint32_t IopPs1DeviceLinks::PgifRead32(uint32_t address)
{
  return pgifIopRead32(address);
}

void IopPs1DeviceLinks::PgifWrite32(uint32_t address, uint32_t value)
{
  pgifIopWrite32(address, value);
}

bool IopPs1DeviceLinks::ExecuteCop2()
{
  gteExecuteCop2();
  return true;
}

bool IopPs1DeviceLinks::LoadCop2(uint32_t rt, uint32_t value)
{
  gteWriteData(rt, value);
  return true;
}

bool IopPs1DeviceLinks::StoreCop2(uint32_t rt, uint32_t* value)
{
  *value = gteReadData(rt);
  return true;
}
