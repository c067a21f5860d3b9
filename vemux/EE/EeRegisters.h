// The EE processor's state: integer registers with COP0, the FPU registers and the TLB. Every
// EE-side component reads and writes these records directly. Save states store them as raw
// bytes, so their layouts, offsets included, are part of the save-state format.
#pragma once

#include "common/U128.h"

#include <cstddef>
#include <cstdint>

class SaveStateBase;

// COP0 register numbers, as indices into EeCpuRegisters::cop0.
namespace Cop0 {
inline constexpr int Index = 0;
inline constexpr int Random = 1;
inline constexpr int EntryLo0 = 2;
inline constexpr int EntryLo1 = 3;
inline constexpr int Context = 4;
inline constexpr int PageMask = 5;
inline constexpr int BadVAddr = 8;
inline constexpr int Count = 9;
inline constexpr int EntryHi = 10;
inline constexpr int Compare = 11;
inline constexpr int Status = 12;
inline constexpr int Cause = 13;
inline constexpr int EPC = 14;
inline constexpr int PRId = 15;
inline constexpr int Config = 16;
inline constexpr int TagLo = 28;
inline constexpr int ErrorEPC = 30;
} // namespace Cop0

// Bits of COP0 Status.
namespace Cop0Status {
inline constexpr uint32_t Exl = 1u << 1;
inline constexpr uint32_t Erl = 1u << 2;
inline constexpr uint32_t Eie = 1u << 16;
inline constexpr uint32_t Edi = 1u << 17;
} // namespace Cop0Status

struct EeCpuRegisters
{
  // Register 0 always reads 0: no writer stores into it.
  u128 gpr[32];
  // The low doubleword belongs to pipeline 0, the high one to pipeline 1.
  u128 hi;
  u128 lo;
  uint32_t cop0[32];
  uint32_t shiftAmount;
  uint32_t reserved0;
  // The next instruction to fetch; while a body runs it already points past that instruction.
  uint32_t pc;
  uint32_t code;
  uint32_t perfControl;
  uint32_t perfCounter0;
  uint32_t perfCounter1;
  uint32_t reserved1;
  // Per event id: due `eventDelay` cycles after `eventStart`.
  int32_t eventDelay[32];
  uint64_t eventStart[32];
  uint64_t cycle;
  uint32_t pendingEvents;
  // 1 while the delay slot of a taken branch executes.
  uint32_t inDelaySlot;
  uint32_t reserved2;
  uint32_t reserved3;
  uint32_t dmaStalledEvents;
  uint32_t jumpTargetScratch;
  uint64_t nextEventAt;
  uint64_t lastEventTestAt;
  uint64_t lastCountUpdateAt;
  uint64_t lastPerfUpdateAt[2];
};
static_assert(sizeof(EeCpuRegisters) == 1160);
static_assert(offsetof(EeCpuRegisters, hi) == 0x200 && offsetof(EeCpuRegisters, cop0) == 0x220);
static_assert(offsetof(EeCpuRegisters, pc) == 0x2A8 && offsetof(EeCpuRegisters, eventDelay) == 0x2C0);
static_assert(offsetof(EeCpuRegisters, cycle) == 0x440 && offsetof(EeCpuRegisters, dmaStalledEvents) == 0x458);
static_assert(offsetof(EeCpuRegisters, lastPerfUpdateAt) == 0x478);

struct EeFpuRegisters
{
  // Single-precision bit patterns.
  uint32_t fpr[32];
  // FCR0 is the revision, FCR31 the control and status word.
  uint32_t fcr[32];
  uint32_t acc;
  // The FPU recompiler's own word.
  uint32_t recompilerScratch;
};
static_assert(sizeof(EeFpuRegisters) == 264 && offsetof(EeFpuRegisters, fcr) == 0x80 &&
              offsetof(EeFpuRegisters, acc) == 0x100);

struct EeTlbEntry
{
  uint32_t pageMask;
  uint32_t entryHi;
  uint32_t entryLo0;
  uint32_t entryLo1;
};
static_assert(sizeof(EeTlbEntry) == 16);

inline constexpr int kEeTlbEntries = 48;

extern EeCpuRegisters eeCpuRegs;
extern EeFpuRegisters eeFpuRegs;
extern EeTlbEntry eeTlb[kEeTlbEntries];

// EE cycles the IOP is owed (positive) or has run ahead (negative), and `cycle` at the last
// EE/IOP synchronisation.
extern int32_t eeIopCycleCredit;
extern uint64_t eeIopSyncCycle;
// The BIOS answers the OSD configuration system calls itself (75; 110 and 111).
extern bool osdConfigParamSettled;
extern bool osdConfigParam2Settled;
extern bool osdConfigFromNvmRead;
// Found in the BIOS loader while it boots.
extern uint32_t eeloadMainAddress;
extern uint32_t eeloadExecAddress;
extern uint32_t osdsysArgAddress;

// Power-on state of the records above and their neighbours. Not while the EE executes.
void eeResetCpu();

// The EE's pieces of the save state's register and cycle sections; eeInstallFreezes installs them
// into the save-state freeze slots with the timers', the GS registers', the memory size's and the
// DECI2 sections.
bool eeFreezeCpuRegisters(SaveStateBase& state);
bool eeFreezeFpuTlbAndOsdFlags(SaveStateBase& state);
bool eeFreezeIopCycles(SaveStateBase& state);
void eeInstallFreezes();
