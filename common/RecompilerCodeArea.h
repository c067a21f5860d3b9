#pragma once

#include <cstddef>
#include <cstdint>

class Error;

// The one block of executable memory the recompilers write their code into. It is reserved on
// the first request, never before, and lies within 2 GiB of the whole module that holds this
// code, so that generated code reaches the module's functions and data with 32-bit displacements.
// Each part ends in an inaccessible guard page, so a recompiler that writes past its part faults
// instead of overwriting its neighbour's code.
namespace RecompilerCodeArea {

// The parts, as offsets from the base.
inline constexpr size_t kEeOffset = 0;
inline constexpr size_t kEeSize = 0x4000000;
inline constexpr size_t kIopOffset = 0x4000000;
inline constexpr size_t kIopSize = 0x2000000;
inline constexpr size_t kVif0Offset = 0x6000000;
inline constexpr size_t kVif1Offset = 0x6800000;
inline constexpr size_t kVifSize = 0x7C0000;
// One part per VU micro unit; each ends in its guard page.
inline constexpr size_t kMicroVu0Offset = 0x7000000;
inline constexpr size_t kMicroVu0Size = 0x1000000;
inline constexpr size_t kMicroVu1Offset = 0x8000000;
inline constexpr size_t kMicroVu1Size = 0x2000000;
inline constexpr size_t kTotalSize = 0xA000000;
inline constexpr size_t kGuardSize = 0x1000;

// The guard page of each part: the last page of the EE and IOP parts (whose recompilers stop
// starting blocks 64 KiB before their end), the page after each VIF part, the last page of each
// VU micro part.
inline constexpr size_t kGuardOffsets[] = {
  kEeOffset + kEeSize - kGuardSize,
  kIopOffset + kIopSize - kGuardSize,
  kVif0Offset + kVifSize,
  kVif1Offset + kVifSize,
  kMicroVu0Offset + kMicroVu0Size - kGuardSize,
  kMicroVu1Offset + kMicroVu1Size - kGuardSize,
};

// The base of the area, reserved on the first call (from any thread). Null when no place near
// the module could be reserved; `error` then says why, on this and every later call.
uint8_t* Base(Error* error = nullptr);

} // namespace RecompilerCodeArea
