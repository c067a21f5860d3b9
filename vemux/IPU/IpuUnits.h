// Connects the IPU to the EE: its register page, its FIFO ports, its reset, the event that runs a
// suspended command and its save-state section.
#pragma once

#include "vemux/DMA/DmaUnits.h"

// The EE's links into the DMA controller, the GIF and the IPU; the VIFs extend them.
class IpuUnitLinks : public DmaUnitLinks
{
public:
  uint32_t IpuRegisterRead(uint32_t address) override;
  uint64_t IpuRegisterRead64(uint32_t address) override;
  bool IpuRegisterWrite(uint32_t address, uint32_t value) override;
  bool IpuRegisterWrite64(uint32_t address, uint64_t value) override;
  u128 IpuOutFifoRead() override;
  void IpuInFifoWrite(const u128& value) override;
  void ResetIpu() override;
};

// Installs `links` (the IPU's own when null) with the DMA controller's units, the IPU's DMA
// channels, its event handlers and its save-state sections.
void ipuInstallUnits(IpuUnitLinks* links = nullptr);
