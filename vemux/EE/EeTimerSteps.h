// The steps of the timers that the register accessors and the blanking signals share. The timer
// event runs the first ones for every timer, so they are inline.
#pragma once

#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeTimers.h"

#include <bit>

// Count enable is set, and the gate is off, resets rather than holds, or its signal is drawing.
inline bool timerCountsNow(const EeCounter& timer)
{
  using namespace TimerMode;
  if (!(timer.mode & CountEnable))
    return false;
  if (!(timer.mode & GateEnable) || (timer.mode & GateMode))
    return true;
  // Gate mode 0 counts only while its signal draws.
  const EeSyncCounter& gate = (timer.mode & GateVBlank) ? eeVsyncCounter : eeHsyncCounter;
  return gate.phase == kSyncRender;
}

// The four timers' mode registers ORed: one test tells whether any timer has a mode bit, which
// the timer event asks before each pass over the timers.
inline uint32_t eeTimerModes()
{
  return eeCounters[0].mode | eeCounters[1].mode | eeCounters[2].mode | eeCounters[3].mode;
}

namespace EeTimerSteps {

// The two's complement mask of a rate, which clears the cycles below a tick at the bus-clock rates.
inline uint64_t TickMask(uint32_t rate)
{
  return 0 - static_cast<uint64_t>(rate);
}

// Rounds a cycle down by the rate (exact for the bus-clock rates).
inline uint64_t AlignDown(uint64_t cycle, uint32_t rate)
{
  return cycle & TickMask(rate);
}

// The whole ticks in `cycles` at `rate`; the bus-clock rates are powers of two, whose division is a
// shift.
inline uint32_t TicksIn(uint64_t cycles, uint32_t rate)
{
  const bool power_of_two = rate != 0 && (rate & (rate - 1)) == 0;
  return static_cast<uint32_t>(power_of_two ? cycles >> std::countr_zero(rate) : cycles / rate);
}

// The cycles the whole ticks in `cycles` take at a bus-clock rate, within 32 bits as their count
// is. A bus-clock timer's rate is 2, 32 or 512 wherever it is set (reset, mode write, state load),
// a power of two, so the count's shift down and the product's shift back up only clear low bits.
// The mask is AlignDown's, so that a start moved on by these cycles and rounded down negates
// the rate once.
inline uint64_t WholeTickCycles(uint64_t cycles, uint32_t rate)
{
  return static_cast<uint32_t>(cycles) & TickMask(rate);
}

// A bus-clock timer's start moves on by the cycles of its whole ticks in `elapsed`.
inline void MoveStartOn(EeCounter& timer, uint64_t elapsed)
{
  timer.startCycle = AlignDown(timer.startCycle + WholeTickCycles(elapsed, timer.rate), timer.rate);
}

// Derives the ticks since startCycle (a clock-select-3 timer only moves its start); with
// `add_ticks` false the start moves on without counting.
inline void Update(EeCounter& timer, bool add_ticks = true)
{
  if ((timer.mode & TimerMode::ClockSelect) == TimerMode::ClockHBlank)
  {
    timer.startCycle = eeCpuRegs.cycle;
    return;
  }
  const uint64_t elapsed = eeCpuRegs.cycle - timer.startCycle;
  MoveStartOn(timer, elapsed);
  if (add_ticks && timerCountsNow(timer))
    timer.count += TicksIn(elapsed, timer.rate);
}

// The timers' part of the timer event, after the blanking steps: every timer brought up to date,
// then the next timer event found. A call of its own whose common path calls nothing, so that
// neither it nor the steps before it keep values in saved registers.
void UpdateTimers();

// After the count grew: the overflow fold and the target compare with their interrupts.
void CheckTargetAndOverflow(EeCounter& timer);
// What a gated timer does when its gate signal's blank starts or ends; `new_start` is the
// signal's startCycle just updated.
void GateBlankStart(EeCounter& timer, uint64_t new_start);
void GateBlankEnd(EeCounter& timer, uint64_t new_start);

} // namespace EeTimerSteps
