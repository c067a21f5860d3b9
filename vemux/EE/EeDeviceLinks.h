// What the EE memory map's device windows reach of the units behind them: the IOP's bus (its RAM,
// ROM and devices as the IOP sees them), the IOP hardware register pages, the sound processor, the
// CDVD drive and the expansion bay (DEV9), and the IOP memory's reset. Those are built after this
// layer; the default answers as units that hold nothing: reads give 0 and writes are dropped,
// except the IOP hardware register memory, which is plain memory. Tests install their own.
#pragma once

#include <cstdint>

class EeDeviceLinks
{
public:
  virtual ~EeDeviceLinks();

  // The IOP bus by IOP address.
  virtual uint8_t IopRead8(uint32_t address);
  virtual uint16_t IopRead16(uint32_t address);
  virtual uint32_t IopRead32(uint32_t address);
  virtual void IopWrite8(uint32_t address, uint8_t value);
  virtual void IopWrite16(uint32_t address, uint16_t value);
  virtual void IopWrite32(uint32_t address, uint32_t value);

  // The 64 KiB of IOP hardware register memory, and the register pages 0x1F801000, 0x1F803000 and
  // 0x1F808000 (`page` 1, 3 or 8) by full address.
  virtual uint8_t* IopHardwareMemory();
  virtual uint32_t IopHardwarePageRead(uint32_t page, uint32_t address, uint32_t width);
  virtual void IopHardwarePageWrite(uint32_t page, uint32_t address, uint32_t width, uint32_t value);

  // The sound processor's 16-bit registers by full address, the CDVD drive's registers by their
  // key (the low 8 bits of the address), and the expansion bay's registers by DEV9 address.
  virtual uint16_t Spu2Read(uint32_t address);
  virtual void Spu2Write(uint32_t address, uint16_t value);
  virtual uint8_t CdvdRead(uint8_t key);
  virtual void CdvdWrite(uint8_t key, uint8_t value);
  virtual uint32_t Dev9Read(uint32_t address, uint32_t width);
  virtual void Dev9Write(uint32_t address, uint32_t width, uint32_t value);

  // Clears IOP memory and rebuilds the IOP's page tables.
  virtual void ResetIopMemory();
};

namespace Ee {

// Null restores the default links.
void SetDeviceLinks(EeDeviceLinks* links);
EeDeviceLinks& DeviceLinks();

} // namespace Ee
