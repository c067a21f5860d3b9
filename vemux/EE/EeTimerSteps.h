// The steps of one timer that the register accessors and the blanking signals share.
#pragma once

#include "vemux/EE/EeTimers.h"

// Count enable is set, and the gate is off, resets rather than holds, or its signal is drawing.
bool timerCountsNow(const EeCounter& timer);

namespace EeTimerSteps {

// Derives the ticks since startCycle (a clock-select-3 timer only moves its start); with
// `add_ticks` false the start moves on without counting.
void Update(EeCounter& timer, bool add_ticks = true);
// After the count grew: the overflow fold and the target compare with their interrupts.
void CheckTargetAndOverflow(EeCounter& timer);
// What a gated timer does when its gate signal's blank starts or ends; `new_start` is the
// signal's startCycle just updated.
void GateBlankStart(EeCounter& timer, uint64_t new_start);
void GateBlankEnd(EeCounter& timer, uint64_t new_start);

} // namespace EeTimerSteps
