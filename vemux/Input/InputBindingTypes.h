// The input layer's values that the UI layer receives with host and game pad events.
#pragma once

#include <cstdint>

// A host input: bits 0-3 the source type (0 keyboard, 1 pointer, others a game pad source),
// bits 4-11 the source's device index, bits 12-14 the sub-type (0 button or key, 1 axis), bits
// 15-16 the axis modifier (0 positive half or plain, 1 negative half, 2 full axis), bit 17 invert,
// bits 32-63 the data (host key code, pointer button index, pointer axis: 0 X, 1 Y, 2 horizontal
// wheel, 3 vertical wheel, or the source's own button or axis number).
struct InputBindingKey
{
  enum : uint32_t
  {
    ModifierNone = 0,
    ModifierNegative = 1,
    ModifierFullAxis = 2,
  };
  static constexpr uint64_t kModifierMask = uint64_t(0xF) << 15; // modifier, invert and bit 18

  uint64_t bits = 0;

  uint32_t SourceType() const { return static_cast<uint32_t>(bits & 0xF); }
  uint32_t SourceIndex() const { return static_cast<uint32_t>((bits >> 4) & 0xFF); }
  uint32_t SubType() const { return static_cast<uint32_t>((bits >> 12) & 0x7); }
  uint32_t Modifier() const { return static_cast<uint32_t>((bits >> 15) & 0x3); }
  bool Invert() const { return ((bits >> 17) & 1) != 0; }
  uint32_t Data() const { return static_cast<uint32_t>(bits >> 32); }

  void SetModifier(uint32_t modifier) { bits = (bits & ~(uint64_t(0x3) << 15)) | (uint64_t(modifier & 0x3) << 15); }
  void SetInvert(bool invert) { bits = (bits & ~(uint64_t(1) << 17)) | (uint64_t(invert) << 17); }
  // The same input, whatever the modifier and invert bits say.
  InputBindingKey Input() const { return {bits & ~kModifierMask}; }

  static InputBindingKey Make(uint32_t source_type, uint32_t sub_type, uint32_t data, uint32_t source_index = 0)
  {
    return {(uint64_t(data) << 32) | (uint64_t(sub_type & 0x7) << 12) | (uint64_t(source_index & 0xFF) << 4) |
            (source_type & 0xF)};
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
  LargeMotor = 26,
  SmallMotor = 27,
};

// One bindable input of a controller or USB device type. A null name marks a placeholder.
struct InputBindingInfo
{
  enum class Type : uint8_t
  {
    Unknown = 0,
    Button = 1,
    Axis = 2,
    HalfAxis = 3,
    Motor = 4,
    Pointer = 5,
    Device = 7,
    Macro = 8,
  };

  const char* name;
  const char* display_name;
  const char* icon_name;
  Type bind_type;
  GenericInputBinding generic_mapping;
};

// The physical button layout of the pad an event came from.
enum class InputLayout : uint8_t
{
  Unknown = 0,
  Xbox = 1,
  Playstation = 2,
  Nintendo = 3,
};
