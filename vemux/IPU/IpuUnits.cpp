#include "vemux/IPU/IpuUnits.h"

#include "vemux/DMA/DmacRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/IPU/IpuDma.h"
#include "vemux/IPU/IpuFifo.h"
#include "vemux/IPU/IpuRegisters.h"
#include "vemux/IPU/IpuSaveState.h"
#include "vemux/State/SaveStateFreezes.h"

uint32_t IpuUnitLinks::IpuRegisterRead(uint32_t address)
{
  return ipuRegisterRead(address);
}

uint64_t IpuUnitLinks::IpuRegisterRead64(uint32_t address)
{
  return ipuRegisterRead64(address);
}

bool IpuUnitLinks::IpuRegisterWrite(uint32_t address, uint32_t value)
{
  return ipuRegisterWrite(address, value);
}

bool IpuUnitLinks::IpuRegisterWrite64(uint32_t address, uint64_t value)
{
  return ipuRegisterWrite64(address, value);
}

u128 IpuUnitLinks::IpuOutFifoRead()
{
  u128 value;
  ipuOutFifoRead(&value);
  return value;
}

void IpuUnitLinks::IpuInFifoWrite(const u128& value)
{
  ipuInFifoWrite(&value);
}

void IpuUnitLinks::ResetIpu()
{
  ipuReset();
}

void ipuInstallUnits(IpuUnitLinks* links)
{
  static IpuUnitLinks own;
  dmaInstallUnits(links ? links : &own);
  eeEventHandlers[kEeEventIpuProcess] = ipuProcessEvent;
  eeEventHandlers[kEeEventIpuOutDma] = ipuOutDmaEvent;
  eeEventHandlers[kEeEventIpuInDma] = ipuInDmaEvent;
  dmacStartOperations[kEeEventIpuOutDma] = ipuOutDmaStart;
  dmacStartOperations[kEeEventIpuInDma] = ipuInDmaStart;
  SaveStateFreezeLinks& freezes = SaveStateFreezes();
  freezes.ipuState = ipuFreezeState;
  freezes.ipuDmaState = ipuFreezeDmaState;
}
