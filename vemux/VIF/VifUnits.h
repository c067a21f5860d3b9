// Connects the VIFs to the EE: their register blocks, FIFO ports, resets and save-state sections.
#pragma once

#include "vemux/IPU/IpuUnits.h"

// The EE's links into the DMA controller, the GIF, the IPU and the VIFs; the VU units extend them.
class VifUnitLinks : public IpuUnitLinks
{
public:
  uint32_t Vif0RegisterRead(uint32_t address) override;
  bool Vif0RegisterWrite(uint32_t address, uint32_t value) override;
  uint32_t Vif1RegisterRead(uint32_t address) override;
  bool Vif1RegisterWrite(uint32_t address, uint32_t value) override;
  void Vif0FifoWrite(const u128& value) override;
  void Vif1FifoWrite(const u128& value) override;
  u128 Vif1FifoRead() override;
  void GifFifoWrite(const u128& value) override;
  void ResetVif0() override;
  void ResetVif1() override;
};

// Installs `links` (the VIFs' own when null) with the DMA controller's, the IPU's and the VIF
// save-state sections.
void vifInstallUnits(VifUnitLinks* links = nullptr);
