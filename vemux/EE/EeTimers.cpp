#include "vemux/EE/EeTimers.h"

#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/EeTimerSteps.h"
#include "vemux/EE/EeVideoTiming.h"
#include "vemux/State/SaveState.h"
#include "vemux/VM/VMManagerLinks.h"

#include <algorithm>
#include <cstring>

EeCounter eeCounters[4];
EeSyncCounter eeHsyncCounter;
EeSyncCounter eeVsyncCounter;
uint64_t eeNextCounterStart = 0;
int32_t eeNextCounterDelta = 0;
uint32_t guestFrameCount = 0;
uint8_t fmvPlaying = 0;
uint8_t ipuFmvStartPending = 0;
uint8_t ipuFmvActive = 0;
uint64_t ipuFmvLastDecodeCycle = 0;

namespace {

using namespace TimerMode;
using EeTimerSteps::AlignDown;
using EeTimerSteps::TicksIn;

constexpr uint32_t kBusClockRates[3] = {2, 32, 512};
constexpr uint32_t kFirstTimerLine = 9;
constexpr uint32_t kOverflowCount = 0x10000;
// The pending timer event of a timer already past its compare point.
constexpr int32_t kOverdueDelta = 4;

uint32_t ClockSourceOf(const EeCounter& timer)
{
  return timer.mode & TimerMode::ClockSelect;
}

uint32_t RateFor(uint32_t clock_select)
{
  if (clock_select == ClockHBlank)
    return eeVideoTiming.hRenderCycles + eeVideoTiming.hBlankCycles;
  return kBusClockRates[clock_select];
}

// The cycles from the pending timer event's start until the timer reaches `count_to`.
int32_t CyclesUntil(const EeCounter& timer, uint32_t count_to)
{
  const uint32_t cycles = (count_to - timer.count) * timer.rate;
  return static_cast<int32_t>(cycles + static_cast<uint32_t>(timer.startCycle) -
                              static_cast<uint32_t>(eeNextCounterStart));
}

void PullInTimerEvent(int32_t delta)
{
  if (delta < eeNextCounterDelta)
  {
    eeNextCounterDelta = delta;
    eeShortenNextEventFrom(eeNextCounterStart, delta);
  }
}

// Only a counting bus-clock timer that can interrupt or zero-return needs the event test at its
// next overflow or target. Tested inline: the timer event asks for every timer, and most have
// none of the mode bits.
inline bool NeedsTimerEvent(const EeCounter& timer)
{
  return (timer.mode & (ZeroReturn | TargetInterrupt | OverflowInterrupt)) && ClockSourceOf(timer) != ClockHBlank &&
         timerCountsNow(timer);
}

void PullInForTimer(const EeCounter& timer)
{
  if (timer.count > kOverflowCount || timer.count > timer.target)
  {
    eeNextCounterDelta = kOverdueDelta;
    return;
  }
  PullInTimerEvent(CyclesUntil(timer, kOverflowCount));
  if (!(timer.target & kTimerTargetPending))
    PullInTimerEvent(CyclesUntil(timer, timer.target));
}

inline void RescheduleTimer(const EeCounter& timer)
{
  if (NeedsTimerEvent(timer))
    PullInForTimer(timer);
}

EeCounter& TimerAt(uint32_t address)
{
  return eeCounters[(address >> 11) & 3];
}

void ResetCount(EeCounter& timer, uint64_t new_start)
{
  timer.count = 0;
  timer.target &= 0xFFFF;
  timer.startCycle = AlignDown(new_start, timer.rate);
}

} // namespace

void EeTimerSteps::CheckTargetAndOverflow(EeCounter& timer)
{
  if (timer.count >= kOverflowCount)
  {
    if ((timer.mode & OverflowInterrupt) && !(timer.mode & Overflowed))
    {
      timer.mode |= Overflowed;
      eeRaiseIntcIrq(timer.interruptLine);
    }
    timer.count -= kOverflowCount;
    timer.target &= 0xFFFF;
  }
  // A pending target lies above every count.
  if (timer.count < timer.target)
    return;
  if ((timer.mode & TargetInterrupt) && !(timer.mode & TargetReached))
  {
    timer.mode |= TargetReached;
    eeRaiseIntcIrq(timer.interruptLine);
  }
  if (timer.mode & ZeroReturn)
    timer.count -= timer.target;
  else
    timer.target |= kTimerTargetPending;
}

void EeTimerSteps::GateBlankStart(EeCounter& timer, uint64_t new_start)
{
  switch ((timer.mode & GateMode) >> 4)
  {
    case 0:
      // Counting stops for the blank: take the ticks so far, then restart at the blank.
      if (ClockSourceOf(timer) != ClockHBlank)
      {
        const uint32_t ticks = TicksIn(eeCpuRegs.cycle - timer.startCycle, timer.rate);
        if (timer.mode & CountEnable)
          timer.count += ticks;
      }
      timer.startCycle = AlignDown(new_start, timer.rate);
      break;
    case 1:
    case 3: ResetCount(timer, new_start); break;
    default: break;
  }
}

void EeTimerSteps::GateBlankEnd(EeCounter& timer, uint64_t new_start)
{
  switch ((timer.mode & GateMode) >> 4)
  {
    case 0: timer.startCycle = AlignDown(new_start, timer.rate); break;
    case 2:
    case 3: ResetCount(timer, new_start); break;
    default: break;
  }
}

namespace {

// The cycles from `now` to the nearer step of the blanking signals.
int32_t CyclesToBlankingStep(uint64_t now)
{
  return std::min(eeCycleDistance(now, eeHsyncCounter.startCycle + static_cast<int64_t>(eeHsyncCounter.deltaCycles)),
                  eeCycleDistance(now, eeVsyncCounter.startCycle + static_cast<int64_t>(eeVsyncCounter.deltaCycles)));
}

__attribute__((noinline)) void RescheduleWithTimers()
{
  const uint64_t now = eeCpuRegs.cycle;
  eeNextCounterStart = now;
  eeNextCounterDelta = CyclesToBlankingStep(now);
  for (const EeCounter& timer : eeCounters)
    RescheduleTimer(timer);
  eeNextCounterDelta = std::max(eeNextCounterDelta, 0);
  eeShortenNextEventFrom(eeNextCounterStart, eeNextCounterDelta);
}

// eeRescheduleTimers with the timers' modes as eeTimerModes gives them now. Without one of the
// interrupt or zero-return bits no timer needs an event of its own, and the timer event is due
// at the nearer blanking step. Inline in the timer event, which needs it at every run.
[[gnu::always_inline]] inline void RescheduleTimers(uint32_t modes)
{
  if (modes & (ZeroReturn | TargetInterrupt | OverflowInterrupt)) [[unlikely]]
  {
    RescheduleWithTimers();
    return;
  }
  const uint64_t now = eeCpuRegs.cycle;
  eeNextCounterStart = now;
  eeNextCounterDelta = std::max(CyclesToBlankingStep(now), 0);
  eeShortenNextEventFrom(now, eeNextCounterDelta);
}

__attribute__((noinline)) void UpdateCountingTimers()
{
  for (EeCounter& timer : eeCounters)
  {
    EeTimerSteps::Update(timer);
    if (timerCountsNow(timer) && ClockSourceOf(timer) != ClockHBlank)
      EeTimerSteps::CheckTargetAndOverflow(timer);
  }
  eeRescheduleTimers();
}

// No timer counts: every start moves on, and nothing reaches a target or overflows. A timer on
// the scanline clock has both clock-select bits set; where the ORed modes lack one, every timer
// is on a bus clock and its start moves on without the test.
void MoveStartsOn(uint32_t modes)
{
  if ((modes & ClockSelect) == ClockHBlank) [[unlikely]]
  {
    for (EeCounter& timer : eeCounters)
      EeTimerSteps::Update(timer, false);
    return;
  }
  const uint64_t now = eeCpuRegs.cycle;
#pragma GCC unroll 4
  for (EeCounter& timer : eeCounters)
    EeTimerSteps::MoveStartOn(timer, now - timer.startCycle);
}

} // namespace

void EeTimerSteps::UpdateTimers()
{
  const uint32_t modes = eeTimerModes();
  if (modes & CountEnable) [[unlikely]]
  {
    UpdateCountingTimers();
    return;
  }
  MoveStartsOn(modes);
  RescheduleTimers(modes);
}

void eeRescheduleTimers()
{
  RescheduleTimers(eeTimerModes());
}

uint16_t eeTimerCountNow(int timer)
{
  EeCounter& counter = eeCounters[timer & 3];
  EeTimerSteps::Update(counter);
  return static_cast<uint16_t>(counter.count);
}

uint16_t eeTimerRead(uint32_t address)
{
  const EeCounter& timer = TimerAt(address);
  switch (address & 0x7FF)
  {
    case 0x00: return eeTimerCountNow(static_cast<int>((address >> 11) & 3));
    case 0x10: return static_cast<uint16_t>(timer.mode);
    case 0x20: return static_cast<uint16_t>(timer.target);
    case 0x30:
      if (&timer < &eeCounters[2])
        return static_cast<uint16_t>(timer.hold);
      break;
    default: break;
  }
  uint16_t stored;
  std::memcpy(&stored, eeHwRegs + (address & 0xFFFF), sizeof(stored));
  return stored;
}

bool eeTimerWrite(uint32_t address, const void* value)
{
  EeCounter& timer = TimerAt(address);
  uint32_t word;
  std::memcpy(&word, value, sizeof(word));
  const uint32_t half = word & 0xFFFF;
  switch (address & 0x7FF)
  {
    case 0x00:
      EeTimerSteps::Update(timer, false);
      timer.count = half;
      timer.target &= 0xFFFF;
      if (timer.count >= timer.target)
        timer.target |= kTimerTargetPending;
      break;
    case 0x10:
      EeTimerSteps::Update(timer);
      // The two flags clear where the write holds 1; bits 12 and above are dropped.
      timer.mode = (word & 0x3FF) | (timer.mode & (TargetReached | Overflowed) & ~word);
      timer.rate = RateFor(word & TimerMode::ClockSelect);
      timer.startCycle = AlignDown(eeCpuRegs.cycle, timer.rate);
      break;
    case 0x20:
      timer.target = half;
      EeTimerSteps::Update(timer);
      if (timer.target <= timer.count)
        timer.target |= kTimerTargetPending;
      break;
    case 0x30:
      if (&timer >= &eeCounters[2])
        return true;
      timer.hold = word;
      return false;
    default: return true;
  }
  if (timer.mode & CountEnable)
    RescheduleTimer(timer);
  return false;
}

void eeTimersReset()
{
  const uint64_t now = eeCpuRegs.cycle;
  guestFrameCount = 0;
  for (uint32_t n = 0; n < 4; n++)
  {
    eeCounters[n] = EeCounter{};
    eeCounters[n].rate = kBusClockRates[0];
    eeCounters[n].interruptLine = kFirstTimerLine + n;
    eeCounters[n].target = 0xFFFF;
    eeCounters[n].startCycle = now;
  }
  eeVideoTiming = VideoTiming{};
  gsVideoMode = 0;
  gsCrtcInterlaced = VMManager::Internal::Links().InFastBootPhase() ? 1 : 0;
  eeHsyncCounter = EeSyncCounter{};
  eeHsyncCounter.startCycle = now;
  eeHsyncCounter.deltaCycles = static_cast<int32_t>(eeVideoTiming.hRenderCycles);
  eeVsyncCounter = EeSyncCounter{};
  eeVsyncCounter.startCycle = now;
  eeVsyncCounter.deltaCycles = static_cast<int32_t>(eeVideoTiming.renderCycles);
  eeRescheduleTimers();
}

bool eeFreezeTimers(SaveStateBase& state)
{
  state.Transfer(eeCounters);
  state.Transfer(eeHsyncCounter);
  state.Transfer(eeVsyncCounter);
  state.Transfer(eeNextCounterDelta);
  state.Transfer(eeNextCounterStart);
  state.Transfer(eeVideoTiming);
  state.Transfer(gsVideoMode);
  state.Transfer(gsCrtcInterlaced);
  if (state.IsLoading() && !state.HasError())
  {
    // A bus-clock timer's rate follows from its clock select, so a damaged state cannot make the
    // tick division divide by zero.
    for (EeCounter& timer : eeCounters)
    {
      if (ClockSourceOf(timer) != ClockHBlank)
        timer.rate = kBusClockRates[ClockSourceOf(timer)];
    }
    eeRescheduleTimers();
  }
  return !state.HasError();
}

bool eeFreezeTimerCycles(SaveStateBase& state)
{
  state.Transfer(eeNextCounterDelta);
  state.Transfer(eeNextCounterStart);
  return !state.HasError();
}
