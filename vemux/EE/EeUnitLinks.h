// What the EE's hardware registers and event test reach of the on-chip units built after this
// layer: the DMA controller with the GIF, VIF0, VIF1 and SIF transfers and their FIFOs, the IPU,
// and the VU units. The default answers as units that hold nothing: register reads give 0, writes
// are stored by the caller, FIFOs give zeros and swallow what they get. Tests install their own.
// The units' event handlers are the table eeEventHandlers of the scheduler.
#pragma once

#include "common/U128.h"

#include <cstdint>

class EeUnitLinks
{
public:
  virtual ~EeUnitLinks();

  // The GIF registers of page 0x10003000, and the side effects of a write to a DMA channel
  // register, DMAC_CTRL, DMAC_STAT (also at 0x1000E100) or DMAC_ENABLEW. A write answers true when
  // the value, which it may change, is to be stored by the caller.
  virtual uint32_t DmacRegisterRead(uint32_t address);
  virtual bool DmacRegisterWrite(uint32_t address, uint32_t* value);
  virtual uint32_t Vif0RegisterRead(uint32_t address);
  virtual bool Vif0RegisterWrite(uint32_t address, uint32_t value);
  virtual uint32_t Vif1RegisterRead(uint32_t address);
  virtual bool Vif1RegisterWrite(uint32_t address, uint32_t value);

  // The FIFO ports: one quadword out of VIF1 (a GS download), one into VIF0, VIF1 or the GIF, and
  // whether the GIF FIFO holds data.
  virtual u128 Vif1FifoRead();
  virtual void Vif0FifoWrite(const u128& value);
  virtual void Vif1FifoWrite(const u128& value);
  virtual void GifFifoWrite(const u128& value);
  virtual bool GifFifoHasData();

  // Moves the next word of the SIF2 FIFO into the word at 0x1000F3E0 of eeHwRegs.
  virtual void Sif2ReadWord();

  // Drains the GIF paths into the GS again after a SIGNAL held them (the GIF unit's path run
  // with its resume arguments).
  virtual void ResumeGifPaths();

  // The IPU registers 0x10002000-0x10002030 (a write answers true when the caller stores the
  // value) and its FIFO ports.
  virtual uint32_t IpuRegisterRead(uint32_t address);
  virtual uint64_t IpuRegisterRead64(uint32_t address);
  virtual bool IpuRegisterWrite(uint32_t address, uint32_t value);
  virtual bool IpuRegisterWrite64(uint32_t address, uint64_t value);
  virtual u128 IpuOutFifoRead();
  virtual void IpuInFifoWrite(const u128& value);

  // The units' parts of the hardware reset.
  virtual void ResetSif();
  virtual void ResetIpu();
  virtual void ResetVif0();
  virtual void ResetVif1();
  virtual void ResetGifFifo();

  // Lets VU0 and then VU1 catch up with the EE's cycle counter.
  virtual void RunVuUnits();

  // The VU memories as the EE memory map serves them: a write that changes micro memory makes
  // the active micro-CPU of `unit` (0 or 1) forget the code it translated from those bytes; with
  // VU1 on its own thread, EE reads of VU1 memory first wait until the thread has consumed every
  // queued command, and EE writes are queued to it in order (without a thread the default stores
  // at once).
  virtual void DiscardVuMicroCode(uint32_t unit, uint32_t offset, uint32_t size);
  virtual void WaitVu1ThreadIdle();
  virtual void QueueVu1MicroWrite(uint32_t offset, const void* data, uint32_t size);
  virtual void QueueVu1DataWrite(uint32_t offset, const void* data, uint32_t size);
  // The register part of both VU register files back to its reset values.
  virtual void ResetVuRegisterFiles();

  // What a DMA into or out of VU memory settles first: VPU-STAT, whether VU1 runs on its own
  // thread, VU0's running program run to its end, VU1 run for up to `cycles` cycles, VU1's cycle
  // counter, and unit `unit` (0 or 1) catching up with the EE.
  virtual uint32_t VpuStat();
  virtual bool Vu1ThreadInUse();
  virtual void FinishVu0Program();
  virtual void RunVu1Cycles(uint32_t cycles);
  virtual uint64_t Vu1Cycle();
  virtual void CatchUpVu(uint32_t unit);

  // The COP2 instructions the EE hands to VU0, with the instruction word in eeCpuRegs.code: the
  // macro-mode instructions and branches, and the quadword load and store.
  virtual void ExecuteCop2();
  virtual void LoadQuadwordCop2();
  virtual void StoreQuadwordCop2();
};

namespace Ee {

// Null restores the default links.
void SetUnitLinks(EeUnitLinks* links);
// The installed links, never null; read inline, since the event test reaches them at every run.
extern EeUnitLinks* installedUnitLinks;
inline EeUnitLinks& UnitLinks()
{
  return *installedUnitLinks;
}

} // namespace Ee
