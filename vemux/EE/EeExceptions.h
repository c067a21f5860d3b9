// Guest exceptions: COP0 Cause, Status and EPC change and `pc` moves to the vector; the handler is
// guest code. Callers pass eeCpuRegs.inDelaySlot, with `pc` already past the faulting
// instruction: bodies that raise an exception step it back first, and the TLB misses do so here.
#pragma once

#include <cstdint>

// Exception codes as Cause holds them (the exception field shifted left by 2); interrupts carry
// their pending lines instead.
inline constexpr uint32_t kEeExceptionTlbLoad = 8;
inline constexpr uint32_t kEeExceptionTlbStore = 12;
inline constexpr uint32_t kEeExceptionSyscall = 0x20;
inline constexpr uint32_t kEeExceptionBreak = 0x24;
inline constexpr uint32_t kEeExceptionOverflow = 0x30;
inline constexpr uint32_t kEeExceptionTrap = 0x34;
inline constexpr uint32_t kEeInterruptIntc = 0x400;
inline constexpr uint32_t kEeInterruptDmac = 0x800;
inline constexpr uint32_t kEeInterruptTimer = 0x8000;
// Cause's flag of an exception in the delay slot of a taken branch, whose address EPC then holds.
inline constexpr uint32_t kEeCauseBd = 1u << 31;

void cpuException(uint32_t code, bool inDelaySlot);
// Records the faulting address in BadVAddr, Context and EntryHi, steps `pc` back to the faulting
// instruction and raises the exception.
void cpuTlbMiss(uint32_t address, bool inDelaySlot, uint32_t code);
void cpuTlbMissOnLoad(uint32_t address, bool inDelaySlot);
void cpuTlbMissOnStore(uint32_t address, bool inDelaySlot);
