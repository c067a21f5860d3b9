// The IOP memory map: the IOP memory block (main RAM, the parallel-port area, the IOP's SIF
// register area), the read and write page tables of 64 KiB pages, and the bus functions through
// which the interpreter, DMA, the BIOS hooks and the debugger reach IOP addresses. The top three
// address bits are ignored.
#pragma once

#include "common/emitter/JitCall.h"

#include <cstdint>
#include <string>

class Error;

inline constexpr uint32_t kIopRamMaxSize = 0x800000;
inline constexpr uint32_t kIopParallelPortOffset = 0x8000000;
inline constexpr uint32_t kIopSifAreaOffset = 0x8010000;
inline constexpr uint32_t kIopSifAreaSize = 0x100;
inline constexpr uint32_t kIopMemorySize = kIopSifAreaOffset + kIopSifAreaSize;
inline constexpr uint32_t kIopPageCount = 0x2000;

// The IOP memory block; null until iopReserveMemory.
extern uint8_t* iopMemBase;
// Exported from the bridge library to give outside tools the block's address; nothing in the
// library writes or reads it, so it holds null.
extern "C" __attribute__((visibility("default"))) uint8_t* IOPmem;
// The write table (entries 0-8191), then the read table; null until iopReserveMemory.
extern uint8_t** iopMemPageTables;
inline uint8_t** iopMemWriteTable()
{
  return iopMemPageTables;
}
inline uint8_t** iopMemReadTable()
{
  return iopMemPageTables + kIopPageCount;
}

// Reserves the IOP memory block and the page tables once per process; false with the reason when
// the system refuses.
bool iopReserveMemory(Error* error);
// Rebuilds both page tables for the current iopRamSize and zeroes the IOP memory block.
void iopResetMemory();

VEMUX_JIT_CALL uint8_t iopReadMem8(uint32_t address);
VEMUX_JIT_CALL uint16_t iopReadMem16(uint32_t address);
VEMUX_JIT_CALL uint32_t iopReadMem32(uint32_t address);
VEMUX_JIT_CALL void iopWriteMem8(uint32_t address, uint8_t value);
VEMUX_JIT_CALL void iopWriteMem16(uint32_t address, uint16_t value);
VEMUX_JIT_CALL void iopWriteMem32(uint32_t address, uint32_t value);

// Bytes up to a zero byte or maxLength characters.
std::string iopReadString(uint32_t address, uint32_t maxLength);

// Plain memory only, through the tables, without side effects: false (or -1 for the compare) at
// the first unmapped page, after copying what came before it. A write drops compiled code over
// what it wrote, as a store does.
bool iopMemSafeReadBytes(uint32_t address, void* destination, uint32_t size);
bool iopMemSafeWriteBytes(uint32_t address, const void* source, uint32_t size);
int iopMemSafeCmpBytes(uint32_t address, const void* data, uint32_t size);
