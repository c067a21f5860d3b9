// The four EE timers (registers at 0x10000000, 0x10000800, 0x10001000, 0x10001800), the
// horizontal and vertical blanking signals that clock and gate them, and the timer event the EE's
// event test runs. Bus-clock timers are never stepped per tick: their counts follow from the
// cycles since their start; only timers clocked by the horizontal blank count once per scanline.
#pragma once

#include <cstdint>

class SaveStateBase;

// One timer; the same 32-byte image in memory and in the save state.
struct EeCounter
{
  // The guest sees the low 16 bits; it may pass 0xFFFF until the overflow step folds it back.
  uint32_t count;
  uint32_t mode;
  // The compare value in bits 0-15; kTimerTargetPending marks one that lies behind the count and
  // must not fire before the next overflow.
  uint32_t target;
  // Timers 0 and 1 only: latched by the INTC test while the sub-bus line is raised.
  uint32_t hold;
  // EE cycles per tick: 2, 32, 512, or one scanline.
  uint32_t rate;
  uint32_t interruptLine;
  // The cycle of the last tick boundary that `count` reflects.
  uint64_t startCycle;
};
static_assert(sizeof(EeCounter) == 32);

inline constexpr uint32_t kTimerTargetPending = 0x10000000;

// Mode register bits.
namespace TimerMode {
inline constexpr uint32_t ClockSelect = 0x3;
inline constexpr uint32_t ClockHBlank = 0x3;
inline constexpr uint32_t GateEnable = 1u << 2;
inline constexpr uint32_t GateVBlank = 1u << 3;
inline constexpr uint32_t GateMode = 0x30;
inline constexpr uint32_t ZeroReturn = 1u << 6;
inline constexpr uint32_t CountEnable = 1u << 7;
inline constexpr uint32_t TargetInterrupt = 1u << 8;
inline constexpr uint32_t OverflowInterrupt = 1u << 9;
inline constexpr uint32_t TargetReached = 1u << 10;
inline constexpr uint32_t Overflowed = 1u << 11;
} // namespace TimerMode

// One blanking signal: the current phase began at startCycle and ends deltaCycles later.
struct EeSyncCounter
{
  uint32_t phase;
  uint32_t padding0;
  uint64_t startCycle;
  int32_t deltaCycles;
  uint32_t padding1;
};
static_assert(sizeof(EeSyncCounter) == 24);

// Horizontal phases: render, blank. Vertical phases: render, blank, and the GS blank point (the
// vertical blank has started and the GS has not yet flagged it).
inline constexpr uint32_t kSyncRender = 0;
inline constexpr uint32_t kSyncBlank = 1;
inline constexpr uint32_t kSyncGsBlankPoint = 2;

extern EeCounter eeCounters[4];
extern EeSyncCounter eeHsyncCounter;
extern EeSyncCounter eeVsyncCounter;
// The pending timer event is due at start + delta.
extern uint64_t eeNextCounterStart;
extern int32_t eeNextCounterDelta;
// +1 at every vertical blank end.
extern uint32_t guestFrameCount;
// The FMV state the vertical blank tracks; not reset with the timers.
extern uint8_t fmvPlaying;

// The FMV detection state the IPU keeps and the vertical blank reads and clears once per field:
// the IPU sets both flags together when its decoding shows an FMV and stores the EE cycle of its
// latest such decode command.
extern uint8_t ipuFmvStartPending;
extern uint8_t ipuFmvActive;
extern uint64_t ipuFmvLastDecodeCycle;

// Part of the EE hardware reset, which then resets the GS side so that the video timing is
// computed afresh.
void eeTimersReset();
// The timer event, run by the event test when the pending timer event is due.
void eeTimersUpdate();
// Finds the next point the timers need the event test at and pulls the event test in to it.
void eeRescheduleTimers();
// Brings the timer up to date and returns the low 16 bits of its count.
uint16_t eeTimerCountNow(int timer);
// Register access for the pages 0x10000000-0x10001FFF. Other addresses of those pages read the
// register block; a write answers true when the address is no timer register (the caller stores
// the value), false when it was handled.
uint16_t eeTimerRead(uint32_t address);
bool eeTimerWrite(uint32_t address, const void* value);

// The timers' section of the save state, and their pending event in the "Cycles" section.
bool eeFreezeTimers(SaveStateBase& state);
bool eeFreezeTimerCycles(SaveStateBase& state);
