#include "vemux/EE/EeScheduler.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/DoNothing.h"
#include "vemux/EE/EeExceptions.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeIopLinks.h"
#include "vemux/EE/EeLinks.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeTimers.h"
#include "vemux/EE/EeUnitLinks.h"

#include "common/Logger.h"

namespace {

constexpr int32_t kEeClockHz = 294912000;
// The longest run between two event tests, and between two while the IOP is owed its next event.
constexpr int32_t kMaxEventInterval = 3072;
constexpr int32_t kIopCatchUpInterval = 48;
// An event scheduled this close lets the IOP leave its slice early.
constexpr int32_t kIopBreakDelay = 29;
// An interrupt that can be taken is taken within this many cycles.
constexpr int32_t kInterruptLatency = 4;
constexpr int32_t kTimingHackDelay = 8;
constexpr int32_t kCompareWindow = 1000;
// Every integer up to 2^24 in magnitude has an exact single-precision value.
constexpr int64_t kExactInSingle = 1 << 24;
constexpr int64_t kTwoTo31 = int64_t{1} << 31;

constexpr uint32_t kStatusIm7 = 1u << 15;
// The rarely used events, visited only when one of them is pending.
constexpr uint32_t kRareEventMask = 0xE0F19;
// DMA events are ids 0-16; of those a pass dispatches all but id 7 and the unused 12-16.
constexpr uint32_t kDmaEventMask = 0x1FFFF;
constexpr uint32_t kDispatchableDmaMask = 0xF7F;

constexpr uint32_t Bit(int32_t id)
{
  return 1u << (static_cast<uint32_t>(id) & 31);
}

// When the IOP is inside a slice, it hands control back at its next check.
void BreakIopSlice()
{
  EeIopLinks& iop = Ee::IopLinks();
  if (iop.SliceRemaining() > 0)
    iop.EndSlice();
}

void PullInForInterrupt()
{
  eeShortenNextEvent(kInterruptLatency);
  if (eeEventTestActive)
    BreakIopSlice();
}

bool DmacRunning()
{
  return (eeHwRegister32(EeReg::DmacCtrl) & 1) && !(eeHwRegister32(EeReg::DmacEnabler) & (1u << 16));
}

// A pending event that is due is dispatched; one that is not only pulls nextEventAt in.
template <int32_t Id>
inline void Visit(bool instant)
{
  constexpr uint32_t bit = Bit(Id);
  if (!(eeCpuRegs.pendingEvents & bit))
    return;
  const uint64_t start = eeCpuRegs.eventStart[Id];
  const int32_t delay = eeCpuRegs.eventDelay[Id];
  if (instant || eeCycleDistance(start, eeCpuRegs.cycle) >= delay)
  {
    eeCpuRegs.pendingEvents &= ~bit;
    eeCpuRegs.dmaStalledEvents &= ~bit;
    eeEventHandlers[Id]();
  }
  else
  {
    eeShortenNextEventFrom(start, delay);
  }
}

// The visiting order is fixed; the rarely used events are grouped behind one test.
void RunPass(bool instant)
{
  eeEventDispatchState = 1;
  Visit<kEeEventVu1ThreadBusy>(instant);
  Visit<kEeEventVif1Dma>(instant);
  Visit<kEeEventGifDma>(instant);
  Visit<kEeEventSif0Dma>(instant);
  Visit<kEeEventSif1Dma>(instant);
  if (eeCpuRegs.pendingEvents & kRareEventMask)
  {
    Visit<kEeEventVif0Dma>(instant);
    Visit<kEeEventIpuOutDma>(instant);
    Visit<kEeEventIpuInDma>(instant);
    Visit<kEeEventIpuProcess>(instant);
    Visit<kEeEventScratchpadOutDma>(instant);
    Visit<kEeEventScratchpadInDma>(instant);
    Visit<kEeEventVif1Mfifo>(instant);
    Visit<kEeEventGifMfifo>(instant);
    Visit<kEeEventVif0WaitVu>(instant);
    Visit<kEeEventVif1WaitVu>(instant);
  }
}

// Passes until no handler asks for an immediate event.
void RunPasses(bool instant)
{
  do
    RunPass(instant);
  while (eeEventDispatchState == 2);
  eeEventDispatchState = 0;
}

// Out of line, like the other work the event test seldom has: its common path then saves and
// restores almost no registers.
__attribute__((noinline)) void DispatchEvents()
{
  if (!g_emulator_config.Gamefixes.InstantDMA || !(eeCpuRegs.pendingEvents & kDmaEventMask))
  {
    RunPasses(false);
    return;
  }
  // Every pending event counts as due. Start over while DMA events a pass can dispatch are left;
  // id 7 and stalled ids never end that way, so they do not keep the loop going.
  for (;;)
  {
    RunPasses(true);
    if (!(eeCpuRegs.pendingEvents & ~eeCpuRegs.dmaStalledEvents & kDispatchableDmaMask) || !DmacRunning())
      break;
  }
}

__attribute__((noinline)) void TakePendingInterrupt(uint32_t status)
{
  const uint32_t pending = eeIntcPendingCause() | eeDmacPendingCause();
  if (pending & status)
    cpuException(pending, eeCpuRegs.inDelaySlot != 0);
}

// IE and EIE set, EXL and ERL clear, and a pending line enabled in IM. Status is tested first:
// the causes are read from the register block only while interrupts can be taken.
void DeliverPendingInterrupts()
{
  const uint32_t status = eeCpuRegs.cop0[Cop0::Status];
  if ((status & 0x10007) == 0x10001)
    TakePendingInterrupt(status);
}

void RunIop(EeIopLinks& iop)
{
  // Wrapping like the counters themselves, whatever a loaded state holds. The credit stays in a
  // local: setting the run-request flag through its pointer would otherwise reload it.
  const int32_t credit = static_cast<int32_t>(static_cast<uint32_t>(eeIopCycleCredit) +
                                              static_cast<uint32_t>(eeCpuRegs.cycle - eeIopSyncCycle));
  eeIopCycleCredit = credit;
  eeIopSyncCycle = eeCpuRegs.cycle;
  if (credit > 0 || iop.RunRequested())
  {
    iop.SetRunRequested(true);
    eeIopCycleCredit = iop.ExecuteBlock(credit);
    iop.SetRunRequested(false);
  }
  iop.RunEventTest();
}

void RunCop0Timer()
{
  uint32_t* cop0 = eeCpuRegs.cop0;
  cop0[Cop0::Count] += static_cast<uint32_t>(eeCpuRegs.cycle - eeCpuRegs.lastCountUpdateAt);
  eeCpuRegs.lastCountUpdateAt = eeCpuRegs.cycle;
  const uint32_t count = cop0[Cop0::Count];
  const uint32_t compare = cop0[Cop0::Compare];
  // IE and EXL do not gate this interrupt.
  if ((cop0[Cop0::Status] & kStatusIm7) && compare <= count && count < compare + kCompareWindow)
  {
    LogInfoColoured(5, "timr intr: %x, %x", count, compare);
    cpuException(kEeInterruptTimer, eeCpuRegs.inDelaySlot != 0);
  }
}

// EE cycles per IOP cycle at the IOP's clock rate in single precision, the same as an integer
// where it is one (0 otherwise), the largest IOP cycle count whose product with that integer is
// exact in single precision (0 where there is none: a count of 0 gives 0 either way), and the
// largest count whose product is not known to saturate at INT32_MAX (a count of 2^31 or more
// converts to at least 2^31, and times a whole ratio, at least 1, stays there in every rounding
// mode; without a whole ratio no count is known to). Kept for the last rate asked for: the event
// test asks at every run, and the rate seldom changes.
struct IopCycleRatio
{
  uint32_t iop_hz = 0;
  float ratio = 0;
  int32_t whole = 0;
  uint32_t exact_count = 0;
  int64_t saturates_above = INT64_MAX;
};

IopCycleRatio s_ratio;

// Only when the rate changes (or stays 0).
__attribute__((noinline)) void WorkOutIopCycleRatio(uint32_t iop_hz)
{
  s_ratio.iop_hz = iop_hz;
  s_ratio.ratio = static_cast<float>(kEeClockHz) / static_cast<float>(iop_hz);
  const bool whole = s_ratio.ratio >= 1 && s_ratio.ratio <= kExactInSingle &&
                     s_ratio.ratio == static_cast<float>(static_cast<int32_t>(s_ratio.ratio));
  s_ratio.whole = whole ? static_cast<int32_t>(s_ratio.ratio) : 0;
  s_ratio.exact_count = whole ? static_cast<uint32_t>(kExactInSingle / s_ratio.whole) : 0;
  s_ratio.saturates_above = whole ? kTwoTo31 - 1 : INT64_MAX;
}

const IopCycleRatio& EeCyclesPerIopCycle(uint32_t iop_hz)
{
  if (iop_hz != s_ratio.iop_hz || iop_hz == 0)
    WorkOutIopCycleRatio(iop_hz);
  return s_ratio;
}

// Whether the single-precision product of the ratio and an IOP cycle count saturates at INT32_MAX.
bool ProductSaturates(const IopCycleRatio& ratio, int64_t iop_cycles)
{
  return iop_cycles > ratio.saturates_above;
}

// The single-precision product of the ratio and an IOP cycle count, truncated, for a count whose
// product does not saturate. Where the ratio is a whole number and the count and the product are
// exact in single precision, the rounding of the product changes nothing and integers give the
// same; the product is exact exactly when the count's magnitude is at most exact_count.
int32_t EeCyclesFor(const IopCycleRatio& ratio, int64_t iop_cycles)
{
  const uint64_t bound = ratio.exact_count;
  if (static_cast<uint64_t>(iop_cycles) + bound <= 2 * bound)
    return static_cast<int32_t>(iop_cycles * ratio.whole);
  return eeTruncateCycles(ratio.ratio * static_cast<float>(iop_cycles));
}

// Integers of at most 2^23 in magnitude are exact in single precision, and so is the difference
// of two of them.
bool DifferenceExactInSingle(int32_t value)
{
  constexpr uint32_t kHalf = static_cast<uint32_t>(kExactInSingle / 2);
  return static_cast<uint32_t>(value) + kHalf <= 2 * kHalf;
}

// The single-precision difference of two cycle counts, truncated: the integer difference where
// the counts and so the difference are exact in single precision.
int32_t SingleDifference(int32_t a, int32_t b)
{
  if (DifferenceExactInSingle(a) && DifferenceExactInSingle(b))
    return a - b;
  return eeTruncateCycles(static_cast<float>(a) - static_cast<float>(b));
}

// Whether the single-precision difference of two cycle counts whose exact difference a - b is at
// least 2^24 leaves nextEventAt where it is: each count rounds by less than 128 (both lie below
// 2^31), so in every rounding mode the difference stays above 2^23, and the next event test
// comes no later than that. An IOP with no event in sight then costs no arithmetic in single
// precision. The first test is written b <= a - 2^24 so that a constant a makes it one compare.
bool DifferenceBeyondNextEvent(int32_t a, int32_t b)
{
  return int64_t{b} <= int64_t{a} - kExactInSingle &&
         eeCycleDistance(eeCpuRegs.cycle, eeCpuRegs.nextEventAt) <= kExactInSingle / 2;
}

// The EE cycles until the IOP's next event, less what it is already owed; without such a wait
// the EE comes back soon to let the IOP run. A difference beyond the next event test is asked
// first: it holds only for a credit below the deadline, where it is the test that ends the work.
inline void PullInForIopEvent(int32_t until_event)
{
  const int32_t credit = eeIopCycleCredit;
  if (DifferenceBeyondNextEvent(until_event, credit))
    return;
  if (credit >= until_event)
    eeShortenNextEvent(kIopCatchUpInterval);
  else
    eeShortenNextEvent(SingleDifference(until_event, credit));
}

// A saturated product (an IOP with nothing scheduled) takes its own copy of the pull-in, where the
// deadline is a constant and the tests fold to two compares. A count whose product saturates is
// beyond exact_count (at most 2^24), so testing it first leaves the product's choice as it was.
void PullInForIop(EeIopLinks& iop)
{
  const IopCycleRatio& ratio = EeCyclesPerIopCycle(iop.ClockRate());
  const int64_t iop_cycles = static_cast<int64_t>(iop.NextEventCycle() - iop.Cycle());
  if (ProductSaturates(ratio, iop_cycles))
    PullInForIopEvent(INT32_MAX);
  else
    PullInForIopEvent(EeCyclesFor(ratio, iop_cycles));
}

} // namespace

EeEventHandler eeEventHandlers[32] = {
  DoNothing, DoNothing, DoNothing, DoNothing, DoNothing, DoNothing, DoNothing, DoNothing,
  DoNothing, DoNothing, DoNothing, DoNothing, DoNothing, DoNothing, DoNothing, DoNothing,
  DoNothing, DoNothing, DoNothing, DoNothing, DoNothing, DoNothing, DoNothing, DoNothing,
  DoNothing, DoNothing, DoNothing, DoNothing, DoNothing, DoNothing, DoNothing, DoNothing,
};

bool eeEventTestActive = false;
int eeEventDispatchState = 0;

int32_t eeTruncateCycles(float value)
{
  if (value >= 2147483648.0f)
    return INT32_MAX;
  if (value > -2147483648.0f)
    return static_cast<int32_t>(value);
  return value != value ? 0 : INT32_MIN;
}

void eeScheduleEvent(int32_t id, int32_t delay)
{
  const uint32_t bit = Bit(id);
  // From a handler: the dispatch loop runs once more and finds the event due.
  if (delay <= 3 && !(eeCpuRegs.dmaStalledEvents & bit) && eeEventDispatchState != 0)
  {
    eeCpuRegs.pendingEvents |= bit;
    eeCpuRegs.eventStart[id] = eeCpuRegs.cycle;
    eeCpuRegs.eventDelay[id] = 0;
    eeEventDispatchState = 2;
    return;
  }

  if (g_emulator_config.Gamefixes.EETiming && id < kEeEventVif0WaitVu)
    delay = kTimingHackDelay;
  eeCpuRegs.pendingEvents |= bit;
  eeCpuRegs.eventStart[id] = eeCpuRegs.cycle;
  eeCpuRegs.eventDelay[id] = delay;
  if (delay < kIopBreakDelay)
    BreakIopSlice();
  eeShortenNextEvent(delay);
}

void eeCancelEvent(int32_t id)
{
  eeCpuRegs.pendingEvents &= ~Bit(id);
  eeCpuRegs.dmaStalledEvents &= ~Bit(id);
}

void eeSetEventDmaStall(int32_t id, bool stalled)
{
  if (stalled)
    eeCpuRegs.dmaStalledEvents |= Bit(id);
  else
    eeCpuRegs.dmaStalledEvents &= ~Bit(id);
}

void eeShortenNextEvent(int32_t delta)
{
  eeShortenNextEventFrom(eeCpuRegs.cycle, delta);
}

void eeRequestEventTest()
{
  eeCpuRegs.nextEventAt = eeCpuRegs.cycle;
}

int32_t eeEventCyclesLeft(int32_t id)
{
  if (id == kEeEventVu1ThreadBusy)
  {
    // Only a VU1 thread of its own keeps the busy event in the future.
    const VemuxConfig& config = g_emulator_config;
    if (!config.Cpu.Recompiler.EnableVU1 || !config.Speedhacks.vuThread || config.Speedhacks.vu1Instant)
      return 1;
  }
  const int32_t left = eeCycleDistance(eeCpuRegs.cycle, eeCpuRegs.eventStart[id] + static_cast<int64_t>(eeCpuRegs.eventDelay[id]));
  return left >= 2 ? left : 1;
}

void eeTestIntcInterrupt()
{
  // IE, EIE and IM2 set, EXL and ERL clear.
  if ((eeCpuRegs.cop0[Cop0::Status] & 0x10407) == 0x10401 && eeIntcLineEnabled())
    PullInForInterrupt();
}

void eeTestDmacInterrupt()
{
  // IE, EIE and IM3 set, EXL and ERL clear.
  if ((eeCpuRegs.cop0[Cop0::Status] & 0x10807) == 0x10801 && eeDmacCauseEnabled())
    PullInForInterrupt();
}

void eeEventTest()
{
  // The links are installed with the machine, never while the EE runs.
  EeIopLinks& iop = Ee::IopLinks();
  eeEventTestActive = true;
  eeCpuRegs.nextEventAt = eeCpuRegs.cycle + kMaxEventInterval;
  eeCpuRegs.lastEventTestAt = eeCpuRegs.cycle;

  DeliverPendingInterrupts();
  RunIop(iop);

  if (eeCycleDistance(eeNextCounterStart, eeCpuRegs.cycle) >= eeNextCounterDelta)
  {
    eeTimersUpdate();
    Ee::Links().UpdatePerformanceCounters();
  }
  RunCop0Timer();

  // Every event waits while the DMA controller is off or suspended, the VU ones included.
  if (eeCpuRegs.pendingEvents && DmacRunning())
    DispatchEvents();

  Ee::UnitLinks().RunVuUnits();

  PullInForIop(iop);
  eeShortenNextEventFrom(eeNextCounterStart, eeNextCounterDelta);

  eeEventTestActive = false;
}
