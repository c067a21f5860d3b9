#include "vemux/IOP/IopPs1Devices.h"

#include "vemux/IOP/Gte.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/Mdec.h"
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

void IopPs1DeviceLinks::ResetDevices()
{
  mdecReset();
}

uint32_t IopPs1DeviceLinks::MdecReadCommand()
{
  return mdecReadCommand();
}

void IopPs1DeviceLinks::MdecWriteCommand(uint32_t value)
{
  mdecWriteCommand(value);
}

void IopPs1DeviceLinks::MdecWriteControl(uint32_t value)
{
  mdecWriteControl(value);
}

// Channel 0 at 0x1080, channel 1 at 0x1090: MADR, BCR, CHCR.
void IopPs1DeviceLinks::MdecDma(uint32_t channel)
{
  const uint32_t base = 0x1080 + 16 * channel;
  const uint32_t madr = iopHwRead32(base);
  const uint32_t bcr = iopHwRead32(base + 4);
  const uint32_t chcr = iopHwRead32(base + 8);
  if (channel == 0)
    psxDma0(madr, bcr, chcr);
  else
    psxDma1(madr, bcr, chcr);
}
