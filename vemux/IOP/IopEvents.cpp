#include "vemux/IOP/IopEvents.h"

#include "vemux/EE/DoNothing.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/IOP/IopCounters.h"
#include "vemux/IOP/IopDma.h"
#include "vemux/IOP/IopHwRegisters.h"

namespace {

// The ids in the order one event test visits them.
constexpr IopEventId kVisitOrder[] = {
  kIopEventSif0Dma, kIopEventSif1Dma, kIopEventSif2Dma, kIopEventSio0, kIopEventCdvdSectorReady,
  kIopEventCdvdRead, kIopEventCdvdCommand, kIopEventSio2InDma, kIopEventSio2OutDma, kIopEventCdromInterrupt,
  kIopEventCdromRead, kIopEventDev9, kIopEventUsb,
};

constexpr uint32_t kEventTestInterval = 384;
// A raised interrupt reaches the IOP within this many cycles of its own clock, and the EE side
// within this many of its.
constexpr int32_t kIrqLatency = 2;
constexpr int32_t kEeIrqLatency = 16;

constexpr uint32_t kExceptionVector = 0x80000080;
constexpr uint32_t kBootExceptionVector = 0xBFC00180;

// Pushes the interrupt-enable / kernel-user stack and enters the exception vector.
void EnterVector()
{
  uint32_t& status = iopCpuRegs.cop0[IopCop0::Status];
  iopCpuRegs.pc = (status & IopCop0::kStatusBev) ? kBootExceptionVector : kExceptionVector;
  status = (status & ~0x3Fu) | ((status & 0xF) << 2);
}

bool InterruptPending()
{
  return iopHwRead32(IopHw::ICtrl) != 0 && (iopHwRead32(IopHw::IStat) & iopHwRead32(IopHw::IMask)) != 0;
}

void RunCounters()
{
  const uint64_t start = iopCounterNextStart;
  const int32_t delta = iopCounterNextDelta;
  if (iopCycleDistance(start, iopCpuRegs.cycle) >= delta)
  {
    iopCountersUpdate();
    iopRunRequested = true;
  }
  else if (delta < iopCycleDistance(start, iopCpuRegs.nextEventCycle))
  {
    iopCpuRegs.nextEventCycle = start + static_cast<int64_t>(delta);
  }
}

void DispatchEvents()
{
  iopEventTestActive = true;
  for (const IopEventId id : kVisitOrder)
  {
    const uint32_t bit = 1u << id;
    if (!(iopCpuRegs.pendingEvents & bit))
      continue;
    const uint64_t start = iopCpuRegs.eventStart[id];
    const int32_t delay = iopCpuRegs.eventDelay[id];
    if (iopCycleDistance(start, iopCpuRegs.cycle) >= delay)
    {
      iopCpuRegs.pendingEvents &= ~bit;
      iopEventHandlers[id]();
    }
    else if (delay < iopCycleDistance(start, iopCpuRegs.nextEventCycle))
    {
      iopCpuRegs.nextEventCycle = start + static_cast<int64_t>(delay);
    }
  }
  iopEventTestActive = false;
}

void TakeInterrupt()
{
  uint32_t& cause = iopCpuRegs.cop0[IopCop0::Cause];
  const uint32_t status = iopCpuRegs.cop0[IopCop0::Status];
  // Compared as one number: a mask bit above 10 alone, or mask bit 10 with IEc, lets it through.
  if (!InterruptPending() || (status & 0xFE01) < 0x401)
    return;
  cause &= ~0x7Fu;
  iopCpuRegs.cop0[IopCop0::EPC] = iopCpuRegs.pc;
  EnterVector();
  iopRunRequested = true;
}

} // namespace

IopEventHandler iopEventHandlers[kIopEventCount] = {
  DoNothing, DoNothing, DoNothing, DoNothing, iopSio2InDmaDone, iopSio2OutDmaDone, DoNothing,
  DoNothing, DoNothing, DoNothing, DoNothing, DoNothing, DoNothing,
};

void iopScheduleEvent(IopEventId id, int32_t delay)
{
  iopCpuRegs.pendingEvents |= 1u << id;
  iopCpuRegs.eventStart[id] = iopCpuRegs.cycle;
  iopCpuRegs.eventDelay[id] = delay;

  int32_t until_next = iopCycleDistance(iopCpuRegs.cycle, iopCpuRegs.nextEventCycle);
  if (delay < until_next)
  {
    iopCpuRegs.nextEventCycle = iopCpuRegs.cycle + static_cast<int64_t>(delay);
    until_next = delay;
  }
  // A deadline already behind does not move the EE.
  if (until_next < 0)
    return;
  const float ee_per_iop_cycle = 294912000.0f / static_cast<float>(iopClockRate);
  const int32_t ee_cycles = eeTruncateCycles(ee_per_iop_cycle * static_cast<float>(until_next));
  const int32_t beyond_budget = ee_cycles - iopCpuRegs.eeCycleBudget;
  if (beyond_budget > 0)
    eeShortenNextEvent(beyond_budget);
}

void iopShortenNextEvent(int32_t delta)
{
  if (delta < iopCycleDistance(iopCpuRegs.cycle, iopCpuRegs.nextEventCycle))
    iopCpuRegs.nextEventCycle = iopCpuRegs.cycle + static_cast<int64_t>(delta);
}

void iopSetNextEventFrom(uint64_t start, int32_t delta)
{
  if (delta < iopCycleDistance(start, iopCpuRegs.nextEventCycle))
    iopCpuRegs.nextEventCycle = start + static_cast<int64_t>(delta);
}

int32_t iopEventCyclesLeft(IopEventId id)
{
  if (!(iopCpuRegs.pendingEvents & (1u << id)))
    return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(iopCpuRegs.eventStart[id]) +
                              static_cast<uint32_t>(iopCpuRegs.eventDelay[id]) -
                              static_cast<uint32_t>(iopCpuRegs.cycle));
}

VEMUX_JIT_CALL void iopRunEventTest()
{
  iopCpuRegs.nextEventCycle = iopCpuRegs.cycle + kEventTestInterval;
  RunCounters();
  if (iopCpuRegs.pendingEvents)
    DispatchEvents();
  TakeInterrupt();
}

VEMUX_JIT_CALL void iopCheckPendingIrq()
{
  if (!InterruptPending())
    return;
  if (!eeEventTestActive)
  {
    eeShortenNextEvent(kEeIrqLatency);
    iopRunRequested = true;
  }
  else if (!iopEventTestActive && iopCycleDistance(iopCpuRegs.cycle, iopCpuRegs.nextEventCycle) > kIrqLatency)
  {
    iopCpuRegs.nextEventCycle = iopCpuRegs.cycle + kIrqLatency;
  }
}

VEMUX_JIT_CALL void iopRaiseException(uint32_t cause, bool inDelaySlot)
{
  uint32_t& cause_reg = iopCpuRegs.cop0[IopCop0::Cause];
  cause_reg = (cause_reg & ~0x7Fu) | cause;
  if (inDelaySlot)
    cause_reg |= IopCop0::kCauseBranchDelay;
  iopCpuRegs.cop0[IopCop0::EPC] = inDelaySlot ? iopCpuRegs.pc - 4 : iopCpuRegs.pc;
  EnterVector();
}
