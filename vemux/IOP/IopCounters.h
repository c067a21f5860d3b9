// The IOP's six root counters (0-2 16-bit, 3-5 32-bit) with their gates on the blanks, targets,
// overflows and interrupts, and two clocks of the same kind (the SPU2 sample clock, a 1 ms clock
// for DEV9 and USB). Counters are brought up to date lazily from the elapsed IOP cycles; the
// update tells the scheduler when it must run next.
#pragma once

#include <cstdint>

class SaveStateBase;

struct IopCounter
{
  uint64_t count;
  // Bit 36 set: the target has been passed and raises nothing until rewritten.
  uint64_t target;
  // IOP cycles per count; kIopCounterHBlankRate counts horizontal blanks instead.
  uint32_t rate;
  uint32_t irqMask;
  uint64_t startCycle;
  int32_t cycleBudget;
  uint32_t mode;
  uint8_t irqRepeat;
  uint8_t irqToggle;
  uint8_t reserved[6];
};
static_assert(sizeof(IopCounter) == 48);

inline constexpr uint32_t kIopCounterHBlankRate = 0x2001;

extern IopCounter iopCounters[8];
extern int32_t iopCounterNextDelta;
extern uint64_t iopCounterNextStart;
extern bool iopHBlank;
extern bool iopVBlank;

void iopCountersReset();
void iopCountersUpdate();
void iopCountersOnHBlankStart();
void iopCountersOnHBlankEnd();
void iopCountersOnVBlankStart();
void iopCountersOnVBlankEnd();

uint16_t iopCounterReadCount16(uint32_t index);
uint32_t iopCounterReadCount32(uint32_t index);
void iopCounterModeRead(uint32_t index);
void iopCounterWriteCount16(uint32_t index, uint16_t value);
void iopCounterWriteCount32(uint32_t index, uint32_t value);
void iopCounterWriteMode16(uint32_t index, uint32_t value);
void iopCounterWriteMode32(uint32_t index, uint32_t value);
void iopCounterWriteTarget16(uint32_t index, uint16_t value);
void iopCounterWriteTarget32(uint32_t index, uint32_t value);

// The "iopCounters" section; runs the update after a load.
bool iopFreezeCounters(SaveStateBase& state);
// The timers' next event, start then delta, raw in the "Cycles" section.
bool iopFreezeCounterNextEvent(SaveStateBase& state);
