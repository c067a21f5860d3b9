// The input layer's values that the UI layer receives with host and game pad events.
#pragma once

#include <cstdint>

// A host input: bits 0-3 the source type (0 keyboard, 1 pointer), bits 12-15 the sub-type
// (0 button or key, 1 axis), bits 32-63 the data (host key code, pointer button index, or pointer
// axis: 0 X, 1 Y, 2 horizontal wheel, 3 vertical wheel).
struct InputBindingKey
{
  uint64_t bits = 0;

  uint32_t SourceType() const { return static_cast<uint32_t>(bits & 0xF); }
  uint32_t SubType() const { return static_cast<uint32_t>((bits >> 12) & 0xF); }
  uint32_t Data() const { return static_cast<uint32_t>(bits >> 32); }

  static InputBindingKey Make(uint32_t source_type, uint32_t sub_type, uint32_t data)
  {
    return {(uint64_t(data) << 32) | (uint64_t(sub_type & 0xF) << 12) | (source_type & 0xF)};
  }
};

// The inputs of a game pad as every source names them.
enum class GenericInputBinding : uint8_t
{
  Unknown = 0,
  DPadUp = 1,
  DPadRight = 2,
  DPadLeft = 3,
  DPadDown = 4,
  LeftStickUp = 5,
  LeftStickRight = 6,
  LeftStickDown = 7,
  LeftStickLeft = 8,
  L3 = 9,
  RightStickUp = 10,
  RightStickRight = 11,
  RightStickDown = 12,
  RightStickLeft = 13,
  R3 = 14,
  Triangle = 15,
  Circle = 16,
  Cross = 17,
  Square = 18,
  Select = 19,
  Start = 20,
  System = 21,
  L1 = 22,
  L2 = 23,
  R1 = 24,
  R2 = 25,
};

// The physical button layout of the pad an event came from.
enum class InputLayout : uint8_t
{
  Unknown = 0,
  Xbox = 1,
  Playstation = 2,
  Nintendo = 3,
};
