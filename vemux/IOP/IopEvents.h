// The IOP's event scheduler, interrupt and exception entry. Devices schedule delayed work with
// iopScheduleEvent; iopRunEventTest, run after every block, dispatches due events in a fixed order
// and takes a pending interrupt. Deadlines compare signed 32-bit differences of cycle values.
#pragma once

#include "vemux/IOP/IopRegisters.h"

#include "common/emitter/JitCall.h"

#include <cstdint>

// The handler of each event id, called with no arguments when the event is due; the devices
// install their own, the rest do nothing.
using IopEventHandler = void (*)();
extern IopEventHandler iopEventHandlers[kIopEventCount];

// The signed 32-bit distance from one cycle value to another.
inline int32_t iopCycleDistance(uint64_t from, uint64_t to)
{
  return static_cast<int32_t>(static_cast<uint32_t>(to - from));
}

// Schedules (or restarts) event `id` to fire `delay` IOP cycles from now.
void iopScheduleEvent(IopEventId id, int32_t delay);
// Pulls nextEventCycle in to `delta` cycles after cycle (or after `start`) when that is sooner.
void iopShortenNextEvent(int32_t delta);
void iopSetNextEventFrom(uint64_t start, int32_t delta);
// IOP cycles until the event is due (negative when overdue); 0 when it is not pending.
int32_t iopEventCyclesLeft(IopEventId id);

VEMUX_JIT_CALL void iopRunEventTest();
// Called after every change of I_STAT, I_MASK or I_CTRL.
VEMUX_JIT_CALL void iopCheckPendingIrq();
// `cause` holds the exception code already in bits 2-6; pc already names the faulting instruction.
VEMUX_JIT_CALL void iopRaiseException(uint32_t cause, bool inDelaySlot);

// Exception codes in Cause bits 2-6.
inline constexpr uint32_t kIopExceptionSyscall = 0x20;
inline constexpr uint32_t kIopExceptionBreak = 0x24;
