#include "vemux/DMA/DmaUnits.h"

#include "vemux/DMA/DmacRegisters.h"
#include "vemux/DMA/GifDma.h"
#include "vemux/DMA/GifUnit.h"
#include "vemux/DMA/Sif.h"
#include "vemux/DMA/SprDma.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/EeUnitLinks.h"
#include "vemux/State/SaveStateFreezes.h"

uint32_t DmaUnitLinks::DmacRegisterRead(uint32_t address)
{
  return dmacRegisterRead(address);
}

bool DmaUnitLinks::DmacRegisterWrite(uint32_t address, uint32_t* value)
{
  return dmacRegisterWrite(address, *value);
}

bool DmaUnitLinks::GifFifoHasData()
{
  return gifFifo.count > 0;
}

void DmaUnitLinks::ResumeGifPaths()
{
  gifUnit.RunPaths(false);
}

void DmaUnitLinks::ResetGifFifo()
{
  gifResetDma();
}

void DmaUnitLinks::Sif2ReadWord()
{
  sif2ReadWord();
}

void DmaUnitLinks::ResetSif()
{
  sifReset();
}

void dmaInstallUnits(DmaUnitLinks* links)
{
  static DmaUnitLinks own;
  Ee::SetUnitLinks(links ? links : &own);
  eeEventHandlers[kEeEventGifDma] = gifDmaEvent;
  eeEventHandlers[kEeEventGifMfifo] = gifMfifoEvent;
  SaveStateFreezeLinks& freezes = SaveStateFreezes();
  freezes.gifUnitState = gifFreezeUnitState;
  freezes.gifDmaState = gifFreezeDmaState;
  sprInstall();
  sifInstall();
}
