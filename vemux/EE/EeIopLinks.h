// What the EE's event test, timers and hardware registers reach of the IOP side: the IOP
// processor with its cycle counters, hardware registers and root counters, the PS1 graphics
// interface window, and the sound, CD-ROM and USB units on its bus. The IOP is built after this
// layer; the default answers as an idle IOP whose processor has nothing scheduled and simply uses
// the cycles it is given. Tests install their own.
#pragma once

#include "common/U128.h"

#include <cstdint>

// Where an IOP keeps the values the EE's event test reads and writes at every run: the flag the IOP
// side sets when it must run at the next test, its cycle counter and the cycle of its next event
// in IOP cycles, and its clock in Hz. The test reaches them without a call.
struct EeIopCounters
{
  bool* runRequested;
  uint64_t* cycle;
  uint64_t* nextEventCycle;
  uint32_t* clockRate;
};

class EeIopLinks
{
public:
  // The idle IOP's counters.
  EeIopLinks();
  virtual ~EeIopLinks();
  EeIopLinks(const EeIopLinks&) = delete;
  EeIopLinks& operator=(const EeIopLinks&) = delete;

  // The processor as the EE's event test drives it: the run-request flag (the event test holds it
  // set while the IOP runs), one execution slice for `credit` EE cycles (returns what is left,
  // negative when it ran ahead), and its own event test.
  bool RunRequested() const { return *m_counters.runRequested; }
  void SetRunRequested(bool requested) { *m_counters.runRequested = requested; }
  virtual int32_t ExecuteBlock(int32_t credit);
  virtual void RunEventTest();

  uint64_t Cycle() const { return *m_counters.cycle; }
  virtual void SetCycle(uint64_t cycle);
  uint64_t NextEventCycle() const { return *m_counters.nextEventCycle; }
  uint32_t ClockRate() const { return *m_counters.clockRate; }
  virtual void SetClockRate(uint32_t hz);

  // The slice ExecuteBlock is running: the cycles left of it (positive only inside a slice), and
  // handing them to the break counter so that the IOP returns to the EE at its next check.
  virtual int32_t SliceRemaining();
  virtual void EndSlice();

  // Power-on reset of the processor alone, and raising one of its interrupt lines.
  virtual void ResetCpu();
  virtual void RaiseIrq(uint32_t line);

  // A word of the IOP hardware register block by IOP address.
  virtual uint32_t HwRegister(uint32_t address);
  virtual void SetHwRegister(uint32_t address, uint32_t value);

  // The root counters' work at the edges of the blanking signals.
  virtual void CountersOnVBlankStart();
  virtual void CountersOnVBlankEnd();
  virtual void CountersOnHBlankStart();
  virtual void CountersOnHBlankEnd();

  // The EE side of the PS1 graphics interface window 0x1000F300-0x1000F3FF.
  virtual uint32_t PgifRead32(uint32_t address);
  virtual void PgifWrite32(uint32_t address, uint32_t value);
  virtual u128 PgifRead128(uint32_t address);
  virtual void PgifWrite128(uint32_t address, const u128& value);

  // The units on the IOP bus that the EE side resets or re-times: the sound processor (in PS1
  // mode or not), the PS1 CD-ROM's sector period for the drive's current speed, the USB host.
  virtual void ResetSpu2(bool ps1_mode);
  virtual void SetCdromSectorPeriod();
  virtual void ResetUsbHost();

  // The IOP side of the SIF: IOP RAM (iopRamSize bytes, null when there is none), the completion
  // flag of an IOP DMA channel through ICR (channel 0-6) or ICR2 (index = channel - 7), an IOP
  // event `delay` IOP cycles ahead, and dropping translated IOP code over `words` words at
  // `address` after the SIF wrote them.
  virtual uint8_t* Ram();
  virtual void RaiseDmaIcrIrq(uint32_t channel);
  virtual void RaiseDmaIcr2Irq(uint32_t index);
  virtual void ScheduleEvent(int32_t id, int32_t delay);
  virtual void ClearTranslatedCode(uint32_t address, uint32_t words);

protected:
  // An IOP that keeps its counters at `counters`, which live as long as the links; it overrides
  // every operation that changes them.
  explicit EeIopLinks(const EeIopCounters& counters) : m_counters(counters) {}

private:
  EeIopCounters m_counters;
};

namespace Ee {

// Null restores the default links.
void SetIopLinks(EeIopLinks* links);
// The installed links, never null; read inline, since the event test reaches them at every run.
extern EeIopLinks* installedIopLinks;
inline EeIopLinks& IopLinks()
{
  return *installedIopLinks;
}

} // namespace Ee
