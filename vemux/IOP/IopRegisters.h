// The IOP processor's register file with its event bookkeeping, the IOP clock and the flags
// between the EE's event test and the IOP's. Save states store the register file as raw bytes,
// so its layout, offsets included, is part of the save-state format.
#pragma once

#include <cstddef>
#include <cstdint>

class SaveStateBase;

// IOP COP0 register numbers and the Status and Cause bits the core uses.
namespace IopCop0 {
inline constexpr int Status = 12;
inline constexpr int Cause = 13;
inline constexpr int EPC = 14;
inline constexpr int PRid = 15;

inline constexpr uint32_t kStatusBev = 1u << 22;
inline constexpr uint32_t kStatusIsolateCache = 1u << 16;
inline constexpr uint32_t kCauseBranchDelay = 1u << 31;
} // namespace IopCop0

// A timed IOP event: its bit number in pendingEvents.
enum IopEventId : int32_t
{
  kIopEventSif2Dma = 0,
  kIopEventCdvdCommand = 1,
  kIopEventSif0Dma = 2,
  kIopEventSif1Dma = 3,
  kIopEventSio2InDma = 4,
  kIopEventSio2OutDma = 5,
  kIopEventSio0 = 6,
  kIopEventCdromInterrupt = 7,
  kIopEventCdromRead = 8,
  kIopEventCdvdRead = 9,
  kIopEventCdvdSectorReady = 10,
  kIopEventDev9 = 11,
  kIopEventUsb = 12,
};
inline constexpr int32_t kIopEventCount = 13;

struct IopCpuRegisters
{
  // Register 0 always reads 0: no instruction stores into it.
  uint32_t gpr[32];
  uint32_t hi;
  uint32_t lo;
  uint32_t cop0[32];
  uint32_t gteData[32];
  uint32_t gteControl[32];
  // The next instruction to fetch; while an instruction runs it already points past it.
  uint32_t pc;
  uint32_t code;
  // +1 per executed instruction.
  uint64_t cycle;
  uint32_t pendingEvents;
  uint32_t recBranchSlot;
  uint64_t nextEventCycle;
  // EE cycles the EE side took away from a running slice, and those the slice may still use.
  int32_t breakCycles;
  int32_t eeCycleBudget;
  // What is left over of the PS1-mode conversion of IOP to EE cycles, 0 to 146.
  uint32_t ps1CycleRemainder;
  uint32_t reserved;
  uint64_t eventStart[32];
  int32_t eventDelay[32];
};
static_assert(sizeof(IopCpuRegisters) == 952);
static_assert(offsetof(IopCpuRegisters, cop0) == 136 && offsetof(IopCpuRegisters, pc) == 520);
static_assert(offsetof(IopCpuRegisters, cycle) == 528 && offsetof(IopCpuRegisters, nextEventCycle) == 544);
static_assert(offsetof(IopCpuRegisters, eventStart) == 568 && offsetof(IopCpuRegisters, eventDelay) == 824);

extern IopCpuRegisters iopCpuRegs;

// The IOP clock in Hz: 36864000, or 33868800 in PS1 mode.
inline constexpr uint32_t kIopClockHz = 36864000;
inline constexpr uint32_t kIopPs1ClockHz = 33868800;
extern uint32_t iopClockRate;

// Set when the IOP must run at the EE's next event test even when it is owed no cycles.
extern bool iopRunRequested;
// True while iopRunEventTest dispatches events.
extern bool iopEventTestActive;

// Full reset of the processor, its hardware and its clock.
void iopResetCpu();

// The "cpuRegs" entry of the IOP: the register file, whole.
bool iopFreezeCpuRegisters(SaveStateBase& state);
