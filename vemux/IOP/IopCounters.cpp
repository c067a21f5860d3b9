#include "vemux/IOP/IopCounters.h"

#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/State/SaveState.h"

#include "common/Logger.h"

#include <cstring>

namespace {

constexpr uint64_t kTargetPassed = 1ull << 36;
constexpr uint32_t kModeGate = 1u << 0;
constexpr uint32_t kModeResetAtTarget = 1u << 3;
constexpr uint32_t kModeTargetIrq = 1u << 4;
constexpr uint32_t kModeOverflowIrq = 1u << 5;
constexpr uint32_t kModeNoRequest = 1u << 10;
constexpr uint32_t kModeTargetReached = 1u << 11;
constexpr uint32_t kModeOverflowReached = 1u << 12;
constexpr uint32_t kModeStopped = 1u << 15;
constexpr uint32_t kSpu2Rate = 768;
constexpr uint32_t kIrqMasks[6] = {0x10, 0x20, 0x40, 0x4000, 0x8000, 0x10000};

uint64_t Limit(uint32_t index)
{
  return index < 3 ? 0x10000 : 0x100000000;
}

uint32_t GateMode(const IopCounter& c)
{
  return (c.mode >> 1) & 3;
}

bool CountingAllowed(uint32_t index)
{
  const IopCounter& c = iopCounters[index];
  if (c.rate == kIopCounterHBlankRate || (c.mode & kModeStopped))
    return false;
  if (!(c.mode & kModeGate))
    return true;
  if (index == 2 || index == 4 || index == 5)
    return (c.mode & 2) != 0;
  const bool blank = index == 0 ? iopHBlank : iopVBlank;
  switch (GateMode(c))
  {
    case 0: return !blank;
    case 2: return blank;
    default: return true;
  }
}

void LatchRequestForPulse(IopCounter& c)
{
  if (c.irqRepeat == 1 && c.irqToggle == 0)
    c.mode |= kModeNoRequest;
}

void Sync(uint32_t index)
{
  IopCounter& c = iopCounters[index];
  LatchRequestForPulse(c);
  if (CountingAllowed(index))
  {
    const uint64_t n = (iopCpuRegs.cycle - c.startCycle) / c.rate;
    if (n > 0)
    {
      c.count += n;
      c.startCycle = (c.startCycle + n * c.rate) & ~static_cast<uint64_t>(c.rate - 1);
    }
  }
  else
  {
    if ((c.mode & 7) == 5)
      c.count = 0;
    c.startCycle = iopCpuRegs.cycle;
  }
}

void Reach(uint32_t index, uint32_t reached_bit, uint32_t enable_bit)
{
  IopCounter& c = iopCounters[index];
  if (c.mode & enable_bit)
  {
    const uint32_t toggled = c.irqToggle ? (c.mode ^ kModeNoRequest) & kModeNoRequest : 0;
    if (c.mode & kModeNoRequest)
    {
      if (!((c.mode & reached_bit) && c.irqRepeat == 0))
        iopRaiseIrq(__builtin_ctz(c.irqMask));
      if (c.irqRepeat || c.irqToggle)
        c.mode = (c.mode & ~kModeNoRequest) | toggled;
    }
    else if (c.irqRepeat)
    {
      c.mode = (c.mode & ~kModeNoRequest) | toggled;
    }
  }
  c.mode |= reached_bit;
}

void TestLimits(uint32_t index)
{
  IopCounter& c = iopCounters[index];
  const uint64_t limit = Limit(index);
  if (c.count > limit - 1)
  {
    Reach(index, kModeOverflowReached, kModeOverflowIrq);
    c.count -= limit;
    c.target &= limit - 1;
  }
  if (c.count >= c.target)
  {
    Reach(index, kModeTargetReached, kModeTargetIrq);
    if (c.mode & kModeResetAtTarget)
      c.count -= c.target;
    else
      c.target |= kTargetPassed;
  }
}

// The distance is taken in 64 bits: a 32-bit counter far from its overflow is 2^32 counts and
// more away, which 32 bits would wrap to "due now".
void ConsiderDelta(uint64_t distance, const IopCounter& c)
{
  const uint64_t d = distance * c.rate - static_cast<uint32_t>(iopCpuRegs.cycle - c.startCycle) +
                     (iopCpuRegs.cycle - iopCounterNextStart);
  if (d < static_cast<uint64_t>(static_cast<int64_t>(iopCounterNextDelta)))
  {
    iopCounterNextDelta = static_cast<int32_t>(d);
    iopSetNextEventFrom(iopCounterNextStart, static_cast<int32_t>(d));
  }
}

void ScheduleNext(uint32_t index)
{
  if (!CountingAllowed(index))
    return;
  const IopCounter& c = iopCounters[index];
  const uint64_t limit = Limit(index);
  if (c.count > limit || c.count > c.target)
  {
    iopCounterNextDelta = 4;
    return;
  }
  ConsiderDelta(limit - c.count, c);
  if (!(c.target & kTargetPassed))
    ConsiderDelta(c.target - c.count, c);
}

// Counters 0, 1 and 3 as their blank starts.
void GateStart(uint32_t index)
{
  IopCounter& c = iopCounters[index];
  if (!(c.mode & kModeGate))
    return;
  switch (GateMode(c))
  {
    case 0:
    {
      LatchRequestForPulse(c);
      if (CountingAllowed(index))
        c.count = (c.count + (iopCpuRegs.cycle - c.startCycle) / c.rate) & (Limit(index) - 1);
      c.startCycle = iopCpuRegs.cycle & ~static_cast<uint64_t>(c.rate - 1);
      break;
    }
    case 2:
      Sync(index);
      c.mode &= ~kModeStopped;
      LatchRequestForPulse(c);
      c.count = 0;
      c.startCycle = iopCpuRegs.cycle;
      c.target &= ~kTargetPassed;
      break;
    default: break;
  }
}

void GateEnd(uint32_t index)
{
  IopCounter& c = iopCounters[index];
  if (!(c.mode & kModeGate))
    return;
  switch (GateMode(c))
  {
    case 0: c.startCycle = iopCpuRegs.cycle & ~static_cast<uint64_t>(c.rate - 1); break;
    case 1:
    case 2:
      LatchRequestForPulse(c);
      if (c.rate == kIopCounterHBlankRate || (c.mode & kModeStopped))
        c.startCycle = iopCpuRegs.cycle;
      else
        c.startCycle += (iopCpuRegs.cycle - c.startCycle) / c.rate * c.rate;
      c.count = 0;
      c.target &= ~kTargetPassed;
      break;
    case 3:
      if (c.mode & kModeStopped)
      {
        c.startCycle = iopCpuRegs.cycle & ~static_cast<uint64_t>(c.rate - 1);
        c.mode &= ~kModeStopped;
      }
      break;
    default: break;
  }
}

void CountHBlank(uint32_t index)
{
  IopCounter& c = iopCounters[index];
  if (c.rate != kIopCounterHBlankRate || (c.mode & kModeStopped))
    return;
  if ((c.mode & kModeGate) && GateMode(c) == 0 && iopVBlank)
    return;
  if ((c.mode & kModeGate) && GateMode(c) == 2 && !iopVBlank)
    return;
  c.count++;
  TestLimits(index);
}

uint32_t RateFor(uint32_t index, uint32_t mode)
{
  switch (index)
  {
    case 0:
      if (!(mode & 0x100))
        return 1;
      LogWarning("PSX Pixel clock set to time 0, sync may be incorrect");
      return 3;
    case 1: return (mode & 0x100) ? kIopCounterHBlankRate : 1;
    case 2: return (mode & 0x200) ? 8 : 1;
    case 3: return (mode & 0x100) ? kIopCounterHBlankRate : 1;
    default:
    {
      constexpr uint32_t kPrescale[4] = {1, 8, 16, 256};
      return kPrescale[(mode >> 13) & 3];
    }
  }
}

void WriteCount(uint32_t index, uint64_t value)
{
  IopCounter& c = iopCounters[index];
  Sync(index);
  c.count = value;
  c.target &= Limit(index) - 1;
  if (c.target < c.count)
    c.target |= kTargetPassed;
  ScheduleNext(index);
}

void WriteTarget(uint32_t index, uint64_t value)
{
  IopCounter& c = iopCounters[index];
  c.target = value;
  Sync(index);
  if (c.count >= c.target)
    c.target |= kTargetPassed;
  ScheduleNext(index);
}

void WriteMode(uint32_t index, uint32_t value)
{
  IopCounter& c = iopCounters[index];
  const uint32_t old = c.mode;
  c.mode = (value & 0x63FF) | (old & 0x1C00);
  if (!((old & (kModeTargetReached | kModeOverflowReached)) && (old & (kModeTargetIrq | kModeOverflowIrq))))
  {
    c.mode = (value & 0x63FF) | kModeNoRequest;
    c.irqRepeat = (value >> 6) & 1;
    c.irqToggle = (value >> 7) & 1;
  }
  if (((c.mode >> 6) & 1) != c.irqRepeat || ((c.mode >> 7) & 1) != c.irqToggle)
    LogVerboseWarning("Write to psxCounter[%d] mode old repeat %d new %d old toggle %d new %d", index, c.irqRepeat,
                      (c.mode >> 6) & 1, c.irqToggle, (c.mode >> 7) & 1);
  c.rate = RateFor(index, c.mode);
  if ((index == 0 || index == 1 || index == 3) && (c.mode & 5) == 5)
    c.mode |= kModeStopped;
  c.count = 0;
  c.startCycle = iopCpuRegs.cycle & ~static_cast<uint64_t>(c.rate - 1);
  c.target &= ~kTargetPassed;
  ScheduleNext(index);
}

} // namespace

IopCounter iopCounters[8];
int32_t iopCounterNextDelta = 0;
uint64_t iopCounterNextStart = 0;
bool iopHBlank = false;
bool iopVBlank = false;

void iopCountersReset()
{
  std::memset(iopCounters, 0, sizeof(iopCounters));
  for (uint32_t i = 0; i < 6; i++)
  {
    iopCounters[i].rate = 1;
    iopCounters[i].mode = kModeNoRequest;
    iopCounters[i].target = kTargetPassed;
    iopCounters[i].irqMask = kIrqMasks[i];
  }
  iopCounters[6].rate = kSpu2Rate;
  iopCounters[6].cycleBudget = kSpu2Rate;
  iopCounters[6].mode = 8;
  iopCounters[7].rate = iopClockRate / 1000;
  iopCounters[7].cycleBudget = static_cast<int32_t>(iopClockRate / 1000);
  iopCounters[7].mode = 8;
  for (IopCounter& c : iopCounters)
    c.startCycle = iopCpuRegs.cycle;
  iopCounterNextDelta = 1;
  iopCounterNextStart = iopCpuRegs.cycle;
}

void iopCountersUpdate()
{
  const uint64_t cycle = iopCpuRegs.cycle;
  iopCounterNextDelta = 0x7FFFFFFF;
  iopCounterNextStart = cycle;
  for (uint32_t i = 0; i < 6; i++)
  {
    Sync(i);
    if (CountingAllowed(i))
      TestLimits(i);
  }

  IopLinks& links = Iop::Links();
  IopCounter& spu2 = iopCounters[6];
  spu2.startCycle = cycle - (cycle - links.Spu2LastCycle()) % kSpu2Rate;
  spu2.cycleBudget = static_cast<int32_t>(spu2.rate);
  links.Spu2CatchUp();
  iopCounterNextDelta = spu2.cycleBudget;
  links.Dev9CatchUp();

  IopCounter& clock = iopCounters[7];
  const uint32_t elapsed = static_cast<uint32_t>(cycle - clock.startCycle);
  int32_t candidate = clock.cycleBudget - static_cast<int32_t>(elapsed);
  if (candidate <= 0)
  {
    links.UsbAdvanceClock(elapsed);
    clock.startCycle += elapsed - elapsed % clock.rate;
    clock.cycleBudget = static_cast<int32_t>(clock.rate);
    candidate = clock.cycleBudget;
  }
  if (candidate < iopCounterNextDelta)
    iopCounterNextDelta = candidate;

  for (uint32_t i = 0; i < 6; i++)
    ScheduleNext(i);
}

void iopCountersOnHBlankStart()
{
  CountHBlank(1);
  CountHBlank(3);
  GateStart(0);
  iopHBlank = true;
  ScheduleNext(0);
}

void iopCountersOnHBlankEnd()
{
  GateEnd(0);
  iopHBlank = false;
  ScheduleNext(0);
}

void iopCountersOnVBlankStart()
{
  Iop::Links().CdvdOnVBlank();
  iopRaiseIrq(0);
  GateStart(1);
  GateStart(3);
  iopVBlank = true;
  ScheduleNext(1);
  ScheduleNext(3);
}

void iopCountersOnVBlankEnd()
{
  iopRaiseIrq(11);
  GateEnd(1);
  GateEnd(3);
  iopVBlank = false;
  ScheduleNext(1);
  ScheduleNext(3);
}

uint16_t iopCounterReadCount16(uint32_t index)
{
  Sync(index);
  return static_cast<uint16_t>(iopCounters[index].count);
}

uint32_t iopCounterReadCount32(uint32_t index)
{
  Sync(index);
  return static_cast<uint32_t>(iopCounters[index].count);
}

void iopCounterModeRead(uint32_t index)
{
  IopCounter& c = iopCounters[index];
  const uint32_t old = c.mode;
  c.mode = (c.mode & ~0x1C00u) | kModeNoRequest;
  c.irqRepeat = (old >> 6) & 1;
  c.irqToggle = (old >> 7) & 1;
}

void iopCounterWriteCount16(uint32_t index, uint16_t value)
{
  WriteCount(index, value);
}

void iopCounterWriteCount32(uint32_t index, uint32_t value)
{
  WriteCount(index, value);
}

void iopCounterWriteMode16(uint32_t index, uint32_t value)
{
  WriteMode(index, value);
}

void iopCounterWriteMode32(uint32_t index, uint32_t value)
{
  WriteMode(index, value);
}

void iopCounterWriteTarget16(uint32_t index, uint16_t value)
{
  WriteTarget(index, value);
}

void iopCounterWriteTarget32(uint32_t index, uint32_t value)
{
  WriteTarget(index, value);
}

bool iopFreezeCounterNextEvent(SaveStateBase& state)
{
  // States written before these fields were kept go on to the next section here: the timers' own
  // section further on holds the same event.
  if (state.SectionTagIsNext("EE-Subsystems"))
    return true;
  state.Transfer(iopCounterNextStart);
  state.Transfer(iopCounterNextDelta);
  return !state.HasError();
}

bool iopFreezeCounters(SaveStateBase& state)
{
  if (!state.CheckSectionTag("iopCounters"))
    return false;
  state.Transfer(iopCounters);
  state.Transfer(iopCounterNextDelta);
  state.Transfer(iopCounterNextStart);
  state.Transfer(iopHBlank);
  state.Transfer(iopVBlank);
  if (state.HasError())
    return false;
  if (state.IsLoading())
    iopCountersUpdate();
  return true;
}
