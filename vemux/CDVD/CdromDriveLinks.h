// What the PS1 CD-ROM controller uses of the CDVD drive's state: its speed factor, the disc type
// a CD-DA mode sets, and the state of a PS2-mode transfer waiting on DMA channel 3. The drive
// installs its own; the default answers as a single-speed drive with nothing waiting.
#pragma once

#include <cstdint>

class CdromDriveLinks
{
public:
  virtual ~CdromDriveLinks();

  virtual uint32_t SpeedFactor();
  virtual void SetDiscType(uint8_t type);
  virtual bool WaitingForDma();
  virtual uint32_t BlockSize();
};

namespace Cdrom {

// Null restores the default links.
void SetDriveLinks(CdromDriveLinks* links);
CdromDriveLinks& DriveLinks();

} // namespace Cdrom
