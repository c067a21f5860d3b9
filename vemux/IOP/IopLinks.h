// What the IOP core reaches of the units built after it: the root counters' next event and
// update, the hardware reset, the BIOS services (host files, import stubs, the module list), the
// GTE and the devices on the IOP bus (CDVD drive, sound processor, expansion bay, the hardware
// register pages 1, 3 and 8, SIO2 and FireWire). The default answers as units that hold nothing:
// reads give 0, writes are dropped, the hardware pages are plain memory of iopHwRegs. The machine
// installs the real ones as they land; tests install their own.
#pragma once

#include <cstdint>

class IopLinks
{
public:
  virtual ~IopLinks();

  // The root counters: the start cycle and delta of their next event, and their update.
  virtual uint64_t CounterEventStart();
  virtual int32_t CounterEventDelta();
  virtual void UpdateCounters();

  // The resets that come with the processor reset: the hardware register block and its devices,
  // the host-file handles.
  virtual void ResetHardware();
  virtual void CloseHostHandles();

  // The BIOS hooks: the import stub hook of a J whose delay slot holds `stubWord` (non-zero when
  // the host completed the call and set pc), and the branch to SYSMEM that forgets the loaded
  // modules.
  virtual uint32_t RunImportHook(uint32_t pc, uint32_t stubWord);
  virtual void ClearIrxModules();
  // The path of the extra IOP module to inject during boot, empty when none.
  virtual const char* InjectedModulePath();

  // The GTE: a COP2 instruction (the word is in iopCpuRegs.code); false when it is not one.
  virtual bool ExecuteCop2();
  virtual bool LoadCop2(uint32_t rt, uint32_t value);
  virtual bool StoreCop2(uint32_t rt, uint32_t* value);

  // The devices by physical address.
  virtual uint8_t CdvdRead(uint32_t address);
  virtual void CdvdWrite(uint32_t address, uint8_t value);
  virtual uint16_t Spu2Read(uint32_t address);
  virtual void Spu2Write(uint32_t address, uint16_t value);
  virtual uint32_t Dev9Read(uint32_t address, uint32_t width);
  virtual void Dev9Write(uint32_t address, uint32_t width, uint32_t value);
  // The hardware register pages 1, 3 and 8 (bits 12-15 of the address), by width in bits.
  virtual uint32_t HwPageRead(uint32_t page, uint32_t address, uint32_t width);
  virtual void HwPageWrite(uint32_t page, uint32_t address, uint32_t width, uint32_t value);
};

namespace Iop {

// Null restores the default links.
void SetLinks(IopLinks* links);
IopLinks& Links();

} // namespace Iop
