// Connects the DMA controller and the GIF to the EE: its register pages and FIFO port, the event
// handlers of the GIF channel, and the save-state sections.
#pragma once

#include "vemux/EE/EeUnitLinks.h"

// The EE's links into the DMA controller and the GIF; units built later extend them.
class DmaUnitLinks : public EeUnitLinks
{
public:
  uint32_t DmacRegisterRead(uint32_t address) override;
  bool DmacRegisterWrite(uint32_t address, uint32_t* value) override;
  bool GifFifoHasData() override;
  void ResumeGifPaths() override;
  void ResetGifFifo() override;
  void Sif2ReadWord() override;
  void ResetSif() override;
};

// Installs `links` (the DMA controller's own when null) with the channels' starts, event handlers
// and save-state sections.
void dmaInstallUnits(DmaUnitLinks* links = nullptr);
