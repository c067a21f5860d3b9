// What the IOP core reaches of the units built after it: the device resets, the BIOS services
// (host files, import stubs, the module list), the debugger's breakpoint and memory-check lists,
// the GTE and the devices on the IOP bus (CDVD drive, sound processor, expansion bay, SIO0, SIO2,
// PS1 CD-ROM, GPU interface and MDEC, USB). The default answers as units that hold nothing: reads
// give 0, writes are dropped, no breakpoint or check is set. The machine installs the real ones as
// they land; tests install their own.
#pragma once

#include <cstdint>

class IopLinks
{
public:
  virtual ~IopLinks();

  // What the root counters drive: the SPU2's catch-up with the last cycle it processed, DEV9's,
  // the USB clock, the CDVD drive's per-frame tick.
  virtual uint64_t Spu2LastCycle();
  virtual void Spu2CatchUp();
  virtual void Dev9CatchUp();
  virtual void UsbAdvanceClock(uint32_t cycles);
  virtual void CdvdOnVBlank();

  // The resets that come with the processor reset: the devices of the hardware block (MDEC, PS1
  // CD-ROM, CDVD drive, in this order, before the root counters), the host-file handles.
  virtual void ResetDevices();
  virtual void CloseHostHandles();

  // The BIOS hooks: the import stub hook of a J whose delay slot holds `stubWord` (non-zero when
  // the host completed the call and set pc), and the branch to SYSMEM that forgets the loaded
  // modules.
  virtual uint32_t RunImportHook(uint32_t pc, uint32_t stubWord);
  virtual void ClearIrxModules();
  // The path of the extra IOP module to inject during boot, empty when none.
  virtual const char* InjectedModulePath();

  // The debugger: whether an IOP breakpoint is set at an address, and whether any memory check
  // is set.
  virtual bool HasBreakpointAt(uint32_t address);
  virtual bool HasMemoryChecks();
  // The run-time side of compiled breakpoint and memory-check code: whether the breakpoint at `pc`
  // (or in its delay slot) stops the machine now, after the debugger's skip-first state and
  // conditions (marking the hit when it does); whether an access of `size` bytes at `address` by
  // the instruction at `pc` hits a memory check that stops the machine (logging what its checks
  // log); and the debugger's forgetting of a passed skip-first address.
  virtual bool BreakpointStopsAt(uint32_t pc);
  virtual bool MemoryCheckStops(uint32_t pc, uint32_t address, uint32_t size, bool store);
  virtual void ClearBreakpointSkip();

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

  // SIO0: the data byte, and the status (0x44), mode (0x48), control (0x4A) and baud (0x4E)
  // registers by offset in page 1.
  virtual uint8_t Sio0ReadData();
  virtual void Sio0SetTxData(uint8_t value);
  virtual uint16_t Sio0Read(uint32_t offset);
  virtual void Sio0Write(uint32_t offset, uint16_t value);
  // The PS1 CD-ROM registers 0-3, the PS1 GPU interface and the MDEC (with its DMA channels 0
  // and 1), the USB controller's registers.
  virtual uint8_t CdromRead(uint32_t index);
  virtual void CdromWrite(uint32_t index, uint8_t value);
  virtual uint32_t PgifDmaRead(uint32_t address);
  virtual void PgifDmaWrite(uint32_t address, uint32_t value);
  virtual uint32_t PgifRead32(uint32_t address);
  virtual void PgifWrite32(uint32_t address, uint32_t value);
  virtual uint32_t MdecReadCommand();
  virtual void MdecWriteCommand(uint32_t value);
  virtual void MdecWriteControl(uint32_t value);
  virtual void MdecDma(uint32_t channel);
  virtual uint32_t UsbRead(uint32_t address);
  virtual void UsbWrite(uint32_t address, uint32_t value);

  // The DMA sides of the devices: SPU2 core 0 or 1 reading into or writing from IOP RAM
  // (`halfwords` 16-bit units) and told its transfer ended; DEV9 likewise in bytes; the IOP side of
  // SIF channel 9 or 10 set busy and run; the PS1 CD-ROM's channel 3; the SIO2 DMA block size.
  virtual void Spu2DmaRead(uint32_t core, uint16_t* destination, uint32_t halfwords);
  virtual void Spu2DmaWrite(uint32_t core, const uint16_t* source, uint32_t halfwords);
  virtual void Spu2DmaDone(uint32_t core);
  virtual void Dev9DmaRead(uint8_t* destination, uint32_t bytes);
  virtual void Dev9DmaWrite(const uint8_t* source, uint32_t bytes);
  virtual void SifDmaStart(uint32_t channel);
  virtual void CdromDma(uint32_t madr, uint32_t bcr, uint32_t chcr);
  virtual void Sio2SetDmaBlockSize(uint32_t bytes);

  // SIO2: its byte FIFO, and its words at offsets 0x200-0x280 of page 8.
  virtual uint8_t Sio2Read8();
  virtual void Sio2Write8(uint8_t value);
  virtual uint32_t Sio2Read32(uint32_t offset);
  virtual void Sio2Write32(uint32_t offset, uint32_t value);
};

namespace Iop {

// Null restores the default links.
void SetLinks(IopLinks* links);
IopLinks& Links();

} // namespace Iop
