// What the drive reaches of the units built after it: the loaded BIOS image (version, region,
// whether it is the small kind, its path), the virtual machine manager's fast-boot request and the
// current disc serial, the memory cards' once-per-second tick and whether an input recording runs.
// The default answers as a machine with no BIOS loaded, no fast boot requested, no disc serial, no memory
// cards and no recording. The machine installs the real ones; tests install their own.
#pragma once

#include <cstdint>
#include <string>

class CdvdLinks
{
public:
  virtual ~CdvdLinks();

  // (major << 8) | minor of the BIOS image's version record; the BIOS reader's region index.
  virtual uint32_t BiosVersion();
  virtual uint32_t BiosRegion();
  virtual bool BiosIsSmallImage();
  // The BIOS image file; the NVRAM and controller-version files lie beside it.
  virtual std::string BiosPath();

  virtual bool FastBootRequested();
  virtual std::string CurrentDiscSerial();

  virtual void MemcardSecondTick();
  virtual bool InputRecordingActive();
};

namespace Cdvd {

// Null restores the default links.
void SetLinks(CdvdLinks* links);
CdvdLinks& Links();

} // namespace Cdvd
