// The EE event scheduler. Every time-driven piece of work on the EE side happens in eeEventTest:
// pending interrupts, the IOP catching up, the timers, the COP0 timer and the handlers of due
// device events, in a fixed order. The interpreter runs it after every branch, the recompiler
// when `cycle` reaches `nextEventAt`. Deadlines compare signed 32-bit differences of cycle values,
// so they survive the wrap of the counter's low half.
#pragma once

#include "vemux/EE/EeRegisters.h"

#include <cstdint>

// A scheduled EE event: its bit number in pendingEvents. Ids 12-16 are never used.
enum EeEventId : int32_t
{
  kEeEventVif0Dma = 0,
  kEeEventVif1Dma = 1,
  kEeEventGifDma = 2,
  kEeEventIpuOutDma = 3,
  kEeEventIpuInDma = 4,
  kEeEventSif0Dma = 5,
  kEeEventSif1Dma = 6,
  // Scheduled by the SIF2 transfer but never dispatched.
  kEeEventSif2Dma = 7,
  kEeEventScratchpadOutDma = 8,
  kEeEventScratchpadInDma = 9,
  kEeEventVif1Mfifo = 10,
  kEeEventGifMfifo = 11,
  kEeEventVif0WaitVu = 17,
  kEeEventVif1WaitVu = 18,
  kEeEventIpuProcess = 19,
  kEeEventVu1ThreadBusy = 20,
};

// The signed 32-bit distance from one cycle value to another: the form every deadline compares.
inline int32_t eeCycleDistance(uint64_t from, uint64_t to)
{
  return static_cast<int32_t>(static_cast<uint32_t>(to - from));
}

// A single-precision cycle count truncated towards zero, held within 32 bits (NaN gives 0).
int32_t eeTruncateCycles(float value);

// The handler the event test calls for a due event, by id; each unit installs its own, the rest
// stay DoNothing.
using EeEventHandler = void (*)();
extern EeEventHandler eeEventHandlers[32];

// True from the start to the end of eeEventTest.
extern bool eeEventTestActive;
// 0 outside the dispatch loop, 1 while handlers run, 2 once a handler asked for an immediate
// event, which runs the loop again.
extern int eeEventDispatchState;

// Schedules event `id` `delay` cycles from now; scheduling a pending id replaces its start and
// delay.
void eeScheduleEvent(int32_t id, int32_t delay);
void eeCancelEvent(int32_t id);
// A stalled event may not take the immediate path of eeScheduleEvent.
void eeSetEventDmaStall(int32_t id, bool stalled);
// Pulls nextEventAt in to `delta` cycles after `start` (or after `cycle`) when that is sooner.
// A select rather than a branch: the event test pulls in several times, and whether a pull
// shortens changes from one test to the next, past what a branch predictor can follow.
inline void eeShortenNextEventFrom(uint64_t start, int32_t delta)
{
  const uint64_t at = eeCpuRegs.nextEventAt;
  const uint64_t sooner = start + static_cast<int64_t>(delta);
  eeCpuRegs.nextEventAt = delta < eeCycleDistance(start, at) ? sooner : at;
}
void eeShortenNextEvent(int32_t delta);
void eeRequestEventTest();
// Cycles until the event is due; never less than 1.
int32_t eeEventCyclesLeft(int32_t id);
// Whether `delta` cycles have passed since `start` (low 32 bits of cycle values).
inline bool eeCycleReached(uint32_t start, int32_t delta)
{
  return delta <= static_cast<int32_t>(static_cast<uint32_t>(eeCpuRegs.cycle) - start);
}

// Called when an INTC line is raised, or a DMAC status or mask bit changes: when the interrupt can
// be taken, the next event test comes within 4 cycles and the IOP leaves its slice.
void eeTestIntcInterrupt();
void eeTestDmacInterrupt();

// The interpreter calls it after every branch, the recompiler's event check when `cycle` reaches
// nextEventAt.
void eeEventTest();
