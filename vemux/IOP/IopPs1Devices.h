// The IOP bus links of the PS1 devices built with the IOP: the GPU interface (ports and DMA
// channel 2), the MDEC (registers and DMA channels 0 and 1) and the GTE. The machine installs an
// instance; units built later that serve more of the bus derive from it.
#pragma once

#include "vemux/IOP/IopLinks.h"

class IopPs1DeviceLinks : public IopLinks
{
public:
  uint32_t PgifDmaRead(uint32_t address) override;
  void PgifDmaWrite(uint32_t address, uint32_t value) override;
  uint32_t PgifRead32(uint32_t address) override;
  void PgifWrite32(uint32_t address, uint32_t value) override;
  void ResetDevices() override;
  uint32_t MdecReadCommand() override;
  void MdecWriteCommand(uint32_t value) override;
  void MdecWriteControl(uint32_t value) override;
  void MdecDma(uint32_t channel) override;
  bool ExecuteCop2() override;
  bool LoadCop2(uint32_t rt, uint32_t value) override;
  bool StoreCop2(uint32_t rt, uint32_t* value) override;
};
