// The host memory of one machine: the data area, one shared-memory object mapped whole into a
// reserved range, so that the recompiler's fast-memory views can show its pages a second time;
// and the virtual TLB's page map, plain memory of its own. The machine start reserves both, the
// machine's end releases them; nothing else does, so they stay unreserved in a process that never
// starts a machine.
#pragma once

#include <cstdint>

class Error;

// Offsets inside the data area.
inline constexpr uint32_t kDataAreaEeOffset = 0;
inline constexpr uint32_t kDataAreaIopOffset = 0x8F00000;
inline constexpr uint32_t kDataAreaIopSize = 0x8000000;
inline constexpr uint32_t kDataAreaVuOffset = 0x11000000;
inline constexpr uint32_t kDataAreaVuSize = 0x100000;
inline constexpr uint32_t kDataAreaPageMapOffset = 0x11900000;
inline constexpr uint32_t kDataAreaPageMapSize = 0x400000;
inline constexpr uint32_t kDataAreaSize = kDataAreaPageMapOffset + kDataAreaPageMapSize;

// The name the shared-memory object shows in process listings.
inline constexpr const char* kDataAreaName = "vemux-data-area";

// The host address of an offset in the data area; null while none is reserved.
uint8_t* dataAreaAddress(uint32_t offset);
// The descriptor of the shared-memory object, or -1.
int dataAreaMappingHandle();
// The recompilers' code area (reserved on first use) plus the offset; null when it cannot be had.
uint8_t* codeAreaAddress(uint32_t offset);

// Reserves the data area and the virtual TLB's page map, and points eeMemBase and vtlbVirtualMap
// at them. True at once when they exist; false with the reason when the system refuses.
bool eeReserveMachineMemory(Error* error);
// Releases both and clears the pointers. Nothing may run on them any more.
void eeReleaseMachineMemory();
// Zeroes whole pages of the data area, handing their memory back to the system.
void dataAreaZero(uint32_t offset, uint32_t size);
