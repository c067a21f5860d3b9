// The drive on the IOP bus: its register page, its DMA channel, its reset with the IOP hardware
// and its per-frame tick, as IopLinks the machine installs (a machine that links more devices
// derives from this), its handlers of IOP events 1, 9 and 10 and its save-state section. The
// links also carry the PS1 devices: those built with the IOP and the PS1 CD-ROM controller, which
// shares DMA channel 3 with the drive.
#pragma once

#include "vemux/IOP/IopPs1Devices.h"

class CdvdIopLinks : public IopPs1DeviceLinks
{
public:
  uint8_t CdromRead(uint32_t index) override;
  void CdromWrite(uint32_t index, uint8_t value) override;
  uint8_t CdvdRead(uint32_t address) override;
  void CdvdWrite(uint32_t address, uint8_t value) override;
  void CdvdOnVBlank() override;
  void ResetDevices() override;
  void CdromDma(uint32_t madr, uint32_t bcr, uint32_t chcr) override;
};

// Installs the drive's event handlers, a CdvdIopLinks as the IOP's links and the drive's
// save-state section.
void cdvdInstall();
