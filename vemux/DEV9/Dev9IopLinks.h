// What DEV9 needs of the IOP, which is built after it: ending DMA channel 8 and scheduling the
// IOP event that checks the DEV9 interrupt. The IOP installs its links when it starts; until then
// the defaults do nothing. Tests install their own.
#pragma once

#include <cstdint>

class Dev9IopLinks
{
public:
  virtual ~Dev9IopLinks();
  // Clears channel 8's busy bit and raises its DMA interrupt when it was busy.
  virtual void DmaDone();
  // Schedules IOP event 11 after `cycles` IOP cycles; when it fires the IOP asks DEV9IrqPending
  // and raises interrupt line 13 on true.
  virtual void ScheduleEvent(uint32_t cycles);
};

namespace Dev9 {

// Null restores the defaults.
void SetIopLinks(Dev9IopLinks* links);

// Through the installed links; named apart from the IOP's own channel functions so that both
// libraries link into one machine.
void SignalIopDmaDone();
void ScheduleIopEvent(uint32_t cycles);

} // namespace Dev9
